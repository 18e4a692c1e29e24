/*
 * Loads, checks, composes and updates a small fixed-size block of 16-bit words, stored low byte
 * first. Load and InMemory both pass their bytes through Refusal before a block is made, so the
 * later word reads work on a block of full size whose constant words were right. Only the first
 * kMinimumSize bytes are kept, and anything after them is ignored. WriteReturnFlag is the one
 * change made here to an existing block, and it touches a single word in the file.
 */
#include "platform/handover_block.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/io.h"

namespace kv::platform {

namespace {
std::string Why(const std::filesystem::path& path, const std::string& reason) {
  return "handover block " + path.string() + ": " + reason;
}

// Low byte first: 258 is stored as 2, 1 and -1 as 255, 255. Going through the unsigned type keeps
// the shift free of sign bits.
void PutWord(std::uint8_t* at, std::int16_t value) {
  auto bits = static_cast<std::uint16_t>(value);
  at[0] = static_cast<std::uint8_t>(bits & 0xFF);
  at[1] = static_cast<std::uint8_t>(bits >> 8);
}
}  // namespace

HandoverBlock HandoverBlock::Load(const std::filesystem::path& path) {
  // O_NONBLOCK keeps a FIFO at this path from hanging the open before the file type is checked.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) throw HandoverError(Why(path, std::strerror(errno)));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw HandoverError(Why(path, "not a regular file"));
  }
  std::array<std::uint8_t, handover::kMinimumSize> bytes{};
  ssize_t got = ReadFully(fd, bytes.data(), bytes.size());
  // Kept before close, which may change errno.
  int error = errno;
  ::close(fd);
  if (got < 0) throw HandoverError(Why(path, std::strerror(error)));
  auto done = static_cast<std::size_t>(got);
  // Only the bytes read are passed on, so a file that is too short is refused by its real size
  // rather than accepted with zero padding.
  if (std::optional<std::string> refusal = Refusal(std::span(bytes.data(), done))) {
    throw HandoverError(Why(path, *refusal));
  }
  return HandoverBlock(path, bytes);
}

HandoverBlock HandoverBlock::InMemory(std::span<const std::uint8_t> bytes) {
  if (std::optional<std::string> refusal = Refusal(bytes)) {
    throw HandoverError("handover block: " + *refusal);
  }
  std::array<std::uint8_t, handover::kMinimumSize> kept{};
  std::copy_n(bytes.begin(), kept.size(), kept.begin());
  return HandoverBlock({}, kept);
}

std::optional<std::string> HandoverBlock::Refusal(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < handover::kMinimumSize) {
    return "holds " + std::to_string(bytes.size()) + " bytes, at least " +
           std::to_string(handover::kMinimumSize) + " are needed";
  }
  // Nine consecutive words must hold 0 to 8, each at twice its value past kConstantWords: the word
  // for 3 lies 6 bytes in. The size check above must come first, as these reads are not
  // bounds-checked.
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

// Starts from zeros and writes the same nine constant words that Refusal looks for, then the two
// values given.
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
  // A word that does not fit wholly inside the block reads as 0 instead of failing.
  if (offset + 1 >= bytes_.size()) return 0;
  return static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
}

void HandoverBlock::WriteReturnFlag(std::int16_t value) {
  std::uint8_t word[2];
  PutWord(word, value);
  if (in_memory()) {
    PutWord(&bytes_[handover::kReturnFlag], value);
    return;
  }
  int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    throw HandoverError(
        Why(path_, std::string("cannot write ReturnFlag: ") + std::strerror(errno)));
  int error =
      PwriteFully(fd, word, sizeof word, static_cast<off_t>(handover::kReturnFlag)) ? 0 : errno;
  // EINVAL means that this kind of file cannot be synced, which does not make the write a failure.
  if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL) error = errno;
  ::close(fd);
  if (error != 0) {
    throw HandoverError(
        Why(path_, std::string("cannot write ReturnFlag: ") + std::strerror(error)));
  }
  // The copy in memory changes only after the file has taken the word, so a failed write leaves
  // the old value here.
  PutWord(&bytes_[handover::kReturnFlag], value);
}

}  // namespace kv::platform
