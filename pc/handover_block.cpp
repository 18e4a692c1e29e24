/*
 * Reads a fixed-size block of little-endian 16-bit words from a file or from memory, checks it,
 * and can write one word, ReturnFlag, back. Load and InMemory both pass their bytes through
 * Refusal before a block exists; ReadOnly returns raw bytes without that check. Load keeps its
 * descriptor open in the block, and WriteReturnFlag later writes through that descriptor once
 * WriteRefusal has confirmed that the path still leads to the same file. Failures to open, check,
 * read or write are thrown as HandoverError.
 */
#include "pc/handover_block.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "system/io.h"

namespace kv::pc {

namespace {

std::string Why(const std::filesystem::path& path, const std::string& reason) {
  return "handover block " + path.string() + ": " + reason;
}

// Low byte first, whatever the host's byte order: 258 is stored as 02 01. Going through the
// unsigned type keeps the shift well defined for negatives, so -2 is stored as FE FF.
void PutWord(std::uint8_t* at, std::int16_t value) {
  auto bits = static_cast<std::uint16_t>(value);
  at[0] = static_cast<std::uint8_t>(bits & 0xFF);
  at[1] = static_cast<std::uint8_t>(bits >> 8);
}

// Why a block that cannot be opened for writing is refused: it may be there and readable, and
// the user should hear that the write is what fails.
std::string OpenRefusal(const std::filesystem::path& path, int error) {
  // `error` is the errno of the failed open for writing, passed by value because the trial open
  // below may overwrite errno.
  if (error == EISDIR) return "not a regular file";
  system::UniqueFd readable(system::Retrying(
      [&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
  if (!readable) return std::strerror(error);
  return std::string(
             "can be read but not written, and ReturnFlag is written into it on "
             "leaving: ") +
         std::strerror(error);
}

}  // namespace

HandoverBlock HandoverBlock::Load(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open from waiting on a pipe, and O_NOCTTY keeps a terminal from becoming
  // the controlling one; the fstat check then refuses both.
  system::UniqueFd fd(system::Retrying(
      [&] { return ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
  if (!fd) throw HandoverError(Why(path, OpenRefusal(path, errno)));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    throw HandoverError(Why(path, "not a regular file"));
  }
  std::array<std::uint8_t, handover::kMinimumSize> bytes{};
  ssize_t got = system::PreadFully(fd.get(), bytes.data(), bytes.size(), 0);
  if (got < 0) throw HandoverError(Why(path, std::strerror(errno)));
  auto done = static_cast<std::size_t>(got);
  // Only the bytes actually read are shown to Refusal, so a short file is reported by its length
  // and not by the zeros that fill the rest of the array.
  if (std::optional<std::string> refusal = Refusal(std::span(bytes.data(), done))) {
    throw HandoverError(Why(path, *refusal));
  }
  HandoverBlock block(path, bytes);
  // Held by shared pointer, so copies of the block share one descriptor, which closes with the
  // last of them.
  block.file_ = std::make_shared<const system::UniqueFd>(std::move(fd));
  return block;
}

HandoverBlock::FileBytes HandoverBlock::ReadOnly(const std::filesystem::path& path) {
  system::UniqueFd fd(system::Retrying(
      [&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
  if (!fd) throw HandoverError(Why(path, std::strerror(errno)));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    throw HandoverError(Why(path, "not a regular file"));
  }
  // `file_size` is the whole file's size from fstat, while `bytes` holds at most kMinimumSize
  // bytes and is cut below to what was read.
  FileBytes read{.bytes = std::vector<std::uint8_t>(handover::kMinimumSize),
                 .file_size = static_cast<std::uintmax_t>(info.st_size)};
  ssize_t got = system::ReadFully(fd.get(), read.bytes.data(), read.bytes.size());
  if (got < 0) throw HandoverError(Why(path, std::strerror(errno)));
  read.bytes.resize(static_cast<std::size_t>(got));
  return read;
}

HandoverBlock HandoverBlock::InMemory(std::span<const std::uint8_t> bytes) {
  if (std::optional<std::string> refusal = Refusal(bytes)) {
    throw HandoverError("handover block: " + *refusal);
  }
  std::array<std::uint8_t, handover::kMinimumSize> kept{};
  // Refusal has ensured there are enough bytes to copy; any beyond kMinimumSize are dropped.
  std::copy_n(bytes.begin(), kept.size(), kept.begin());
  return HandoverBlock({}, kept);
}

std::optional<std::string> HandoverBlock::Refusal(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < handover::kMinimumSize) {
    return "holds " + std::to_string(bytes.size()) + " bytes, at least " +
           std::to_string(handover::kMinimumSize) + " are needed";
  }
  // Nine consecutive words must hold 0 to 8 in order: the word for 3 lies 6 bytes after
  // kConstantWords and reads 03 00. The length check above must come first, as it keeps these
  // reads in range.
  for (int value = 0; value <= 8; ++value) {
    std::size_t offset = handover::kConstantWords + 2 * static_cast<std::size_t>(value);
    auto word = static_cast<std::int16_t>(bytes[offset] | (bytes[offset + 1] << 8));
    if (word != value) {
      return "the constant word at byte " + std::to_string(offset) + " holds " +
             std::to_string(word) + " instead of " + std::to_string(value);
    }
  }
  return std::nullopt;
}

// Writes the same constant words that Refusal looks for; everything else but the two arguments
// stays zero.
std::vector<std::uint8_t> HandoverBlock::Compose(std::int16_t group, std::int16_t drive_selector) {
  std::vector<std::uint8_t> bytes(handover::kMinimumSize, 0);
  for (int value = 0; value <= 8; ++value) {
    PutWord(&bytes[handover::kConstantWords + 2 * static_cast<std::size_t>(value)],
            static_cast<std::int16_t>(value));
  }
  PutWord(&bytes[handover::kCommandGroup], group);
  PutWord(&bytes[handover::kDriveSelector], drive_selector);
  return bytes;
}

std::int16_t HandoverBlock::Word(std::size_t offset) const {
  return static_cast<std::int16_t>(UnsignedWord(offset));
}

std::uint16_t HandoverBlock::UnsignedWord(std::size_t offset) const {
  // Both bytes must lie inside the block: with N bytes, offset N - 2 is the last that reads, and N
  // - 1 gives 0.
  if (offset + 1 >= bytes_.size()) return 0;
  return static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
}

std::optional<std::string> HandoverBlock::WriteRefusal() const {
  struct stat open_file {};
  if (::fstat(file_->get(), &open_file) != 0) return std::strerror(errno);
  struct stat at_path {};
  if (open_file.st_nlink == 0 || ::stat(path_.c_str(), &at_path) != 0) {
    // The link count is tested again because errno means something only when stat ran and failed.
    if (open_file.st_nlink == 0 || errno == ENOENT) return "the file was removed during the run";
    return std::strerror(errno);
  }
  // Device and inode together identify a file, so a new file renamed onto the path is noticed even
  // if its contents are equal.
  if (at_path.st_dev != open_file.st_dev || at_path.st_ino != open_file.st_ino) {
    return "another file took its place during the run; neither is changed";
  }
  constexpr auto kNeeded = static_cast<off_t>(handover::kReturnFlag + 2);
  if (open_file.st_size < kNeeded) {
    // Writing now would lengthen the file with zeros up to ReturnFlag.
    return "the file now holds " + std::to_string(open_file.st_size) + " bytes, fewer than the " +
           std::to_string(kNeeded) + " that reach ReturnFlag; it is left as it is";
  }
  return std::nullopt;
}

void HandoverBlock::WriteReturnFlag(std::int16_t value) {
  if (in_memory()) {
    PutWord(&bytes_[handover::kReturnFlag], value);
    return;
  }
  const std::string cannot = "cannot write ReturnFlag: ";
  if (std::optional<std::string> refusal = WriteRefusal()) {
    throw HandoverError(Why(path_, cannot + *refusal));
  }
  // Only a change in the microseconds between this check and the write can still slip by:
  // Linux offers no write that refuses to lengthen a file.
  std::uint8_t word[2];
  PutWord(word, value);
  const int fd = file_->get();
  int error = system::PwriteFully(fd, word, sizeof word, static_cast<off_t>(handover::kReturnFlag))
                  ? 0
                  : errno;
  // EINVAL is tolerated because fsync gives it for files that do not support syncing.
  if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL) error = errno;
  if (error != 0) throw HandoverError(Why(path_, cannot + std::strerror(error)));
  // Updated only after the write and sync succeed, so after a throw the block in memory still
  // holds the old flag.
  PutWord(&bytes_[handover::kReturnFlag], value);
}

}  // namespace kv::pc
