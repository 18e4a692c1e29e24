#include "pc/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>
#include <utility>

#include "pc/drives.h"
#include "system/failure.h"
#include "system/io.h"

namespace kv::pc {

namespace {
constexpr std::int16_t kFileAlreadyOpen = 55;
// A stream reads its file a block at a time: the first of 4 KiB (an index of a few hundred
// entries in one read), every next one of 64 KiB, so that a large index costs few reads and its
// buffer grows once.
constexpr std::size_t kFirstStreamBlock = 4096;
constexpr std::size_t kLargestStreamBlock = 65536;

bool IsBlank(int c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
}  // namespace

DescriptorSource::DescriptorSource(system::UniqueFd fd, std::string name)
    : fd_(std::move(fd)), name_(std::move(name)) {
  struct stat info {};
  if (::fstat(fd_.get(), &info) != 0) system::FailWithErrno(errno, "examining " + name_);
  size_ = static_cast<std::int64_t>(info.st_size);
}

DescriptorSource::DescriptorSource(system::UniqueFd fd, std::string name, std::int64_t size)
    : fd_(std::move(fd)), name_(std::move(name)), size_(size) {}

std::size_t DescriptorSource::ReadAt(std::int64_t offset, char* buffer, std::size_t size) const {
  // A read that reaches the size the file had when it was opened has met its end.
  ssize_t got = system::PreadFully(fd_.get(), buffer, size, static_cast<off_t>(offset),
                                   static_cast<off_t>(size_));
  if (got < 0) system::FailWithErrno(errno, "reading " + name_);
  return static_cast<std::size_t>(got);
}

std::size_t MemorySource::ReadAt(std::int64_t offset, char* buffer, std::size_t size) const {
  if (offset < 0 || offset >= this->size()) return 0;
  std::size_t from = static_cast<std::size_t>(offset);
  std::size_t count = std::min(size, bytes_->size() - from);
  std::copy_n(bytes_->data() + from, count, buffer);
  return count;
}

bool StringByteStream::Refill() {
  if (given_ || text_.empty()) return false;
  given_ = true;
  SetWindow(text_.data(), text_.data() + text_.size());
  return true;
}

bool SourceByteStream::Refill() {
  // A read that came back short met the file's end (ReadAt gives fewer bytes only there): no
  // read more is asked to find it again.
  if (ended_) return false;
  buffer_.resize(buffer_.empty() ? kFirstStreamBlock : kLargestStreamBlock);
  std::size_t got = source_->ReadAt(offset_, buffer_.data(), buffer_.size());
  offset_ += static_cast<std::int64_t>(got);
  ended_ = got < buffer_.size();
  SetWindow(buffer_.data(), buffer_.data() + got);
  return got > 0;
}

namespace {
// Skips blanks, tabs and line ends; the byte after them, -1 at the end.
int SkipBlanks(ByteStream::Cursor& in) {
  int c = in.Peek();
  for (; IsBlank(c); c = in.Peek()) in.Advance();
  return c;
}
}  // namespace

namespace {

// The plain groups of four numbers that SkipGroupsNotStartingWith steps over, as a machine of
// states read a byte at a time: for each of the four numbers, its digits so far (one to five)
// and the separator after it, before a comma or line end (a comma still allowed) or after
// one. Each byte moves it by the byte's class; a state numbered kFirstMarked or above asks
// for a look (a group's first digit, a fifth digit), kStop ends the steps.
namespace plain_groups {
enum ByteKind : std::uint8_t { kOtherByte, kDigitByte, kSpaceByte, kLineEndByte, kCommaByte };
constexpr std::array<std::uint8_t, 256> kKindOf = [] {
  std::array<std::uint8_t, 256> kinds{};
  for (unsigned char c = '0'; c <= '9'; ++c) kinds[c] = kDigitByte;
  kinds[static_cast<unsigned char>(' ')] = kSpaceByte;
  kinds[static_cast<unsigned char>('\t')] = kSpaceByte;
  kinds[static_cast<unsigned char>('\r')] = kLineEndByte;
  kinds[static_cast<unsigned char>('\n')] = kLineEndByte;
  kinds[static_cast<unsigned char>(',')] = kCommaByte;
  return kinds;
}();
constexpr int kNumbers = 4;
constexpr int kMostDigits = 5;  // 32767 has five
// States: for number n, Digits(n, k) (k of 1 to 4 digits seen), SeparatorOpen(n),
// SeparatorClosed(n); then the marked ones: the first digit of a group, Digits(n, 5); kStop.
constexpr std::uint8_t Digits(int n, int k) {
  return static_cast<std::uint8_t>(n * 6 + k - 1);
}
constexpr std::uint8_t SeparatorOpen(int n) {
  return static_cast<std::uint8_t>(n * 6 + 4);
}
constexpr std::uint8_t SeparatorClosed(int n) {
  return static_cast<std::uint8_t>(n * 6 + 5);
}
constexpr std::uint8_t kFirstMarked = kNumbers * 6;
constexpr std::uint8_t kGroupBegins = kFirstMarked;  // the first digit of a group's first number
constexpr std::uint8_t FifthDigit(int n) {
  return static_cast<std::uint8_t>(kFirstMarked + 1 + n);
}
constexpr std::uint8_t kStop = kFirstMarked + 1 + kNumbers;
constexpr int kStates = kStop + 1;
// Where the steps begin: before a group, as after a separator's comma.
constexpr std::uint8_t kBeforeGroup = SeparatorClosed(kNumbers - 1);
constexpr std::array<std::uint8_t, kStates* 8> kNext = [] {
  std::array<std::uint8_t, kStates * 8> next{};
  next.fill(kStop);
  auto set = [&](std::uint8_t from, ByteKind kind, std::uint8_t to) {
    next[static_cast<std::size_t>(from) * 8 + kind] = to;
  };
  for (int n = 0; n < kNumbers; ++n) {
    const std::uint8_t next_number = n + 1 < kNumbers ? Digits(n + 1, 1) : kGroupBegins;
    for (int k = 1; k <= kMostDigits; ++k) {
      const std::uint8_t here = k == 1 && n == 0   ? kGroupBegins
                                : k == kMostDigits ? FifthDigit(n)
                                                   : Digits(n, k);
      if (k < kMostDigits)
        set(here, kDigitByte, k + 1 == kMostDigits ? FifthDigit(n) : Digits(n, k + 1));
      set(here, kSpaceByte, SeparatorOpen(n));
      set(here, kLineEndByte, SeparatorClosed(n));
      set(here, kCommaByte, SeparatorClosed(n));
    }
    set(SeparatorOpen(n), kSpaceByte, SeparatorOpen(n));
    set(SeparatorOpen(n), kLineEndByte, SeparatorClosed(n));
    set(SeparatorOpen(n), kCommaByte, SeparatorClosed(n));
    set(SeparatorOpen(n), kDigitByte, next_number);
    set(SeparatorClosed(n), kSpaceByte, SeparatorClosed(n));
    set(SeparatorClosed(n), kLineEndByte, SeparatorClosed(n));
    set(SeparatorClosed(n), kDigitByte, next_number);
  }
  return next;
}();

// The value of the digits from `at` on (up to one more than a plain number has), as the
// first number of a group is compared with the group wanted.
std::int32_t FirstNumberAt(const char* at, const char* end) {
  std::int32_t value = 0;
  for (const char* digit = at; digit != end && digit - at <= kMostDigits &&
                               kKindOf[static_cast<unsigned char>(*digit)] == kDigitByte;
       ++digit) {
    value = value * 10 + (*digit - '0');
  }
  return value;
}

}  // namespace plain_groups

}  // namespace

int NumberReader::SkipGroupsNotStartingWith(std::int16_t first, int count) {
  using namespace plain_groups;
  if (count != kNumbers) return 0;
  const char* const begin = stream_->window_begin();
  const char* const end = stream_->window_end();
  // Where the last group stepped over ends: the first digit of the next.
  const char* stepped_to = begin;
  bool in_group = false;
  int skipped = 0;
  std::uint8_t state = kBeforeGroup;
  for (const char* at = begin; at != end; ++at) {
    state = kNext[static_cast<std::size_t>(state) * 8 + kKindOf[static_cast<unsigned char>(*at)]];
    if (state < kFirstMarked) continue;
    if (state == kStop) break;
    if (state == kGroupBegins) {
      // The group before is whole: stepped over. This one's first number, read ahead, must not
      // be `first` (a negative `first` is never met); one cut by the window's end is never
      // whole, so its group is not stepped over either.
      if (in_group) ++skipped;
      in_group = true;
      stepped_to = at;
      if (FirstNumberAt(at, end) == first) break;
      // The plainest groups that follow are stepped over many bytes at a time; the machine
      // goes on from the first digit of the group where that stops, as from this one.
      if (const char* reached = step_over_(at, end, first, skipped); reached != at) {
        at = stepped_to = reached;
        if (FirstNumberAt(at, end) == first) break;
      }
    } else if (std::memcmp(at - (kMostDigits - 1), "32767", kMostDigits) > 0) {
      break;  // a fifth digit: the number must fit in 16 bits
    }
  }
  stream_->Consume(static_cast<std::size_t>(stepped_to - begin));
  return skipped;
}

bool NumberReader::AtEndAcrossWindows() {
  ByteStream::Cursor in(*stream_);
  int c = SkipBlanks(in);
  return c < 0 || c == kEndOfText;
}

std::int16_t NumberReader::ReadNumberAcrossWindows() {
  ByteStream::Cursor in(*stream_);
  int c = SkipBlanks(in);
  if (c < 0 || c == kEndOfText) {
    throw system::RunFailure(system::error_code::kInputPastEnd, "index read past its end");
  }
  bool negative = false;
  if (c == '-' || c == '+') {
    negative = c == '-';
    in.Advance();
    c = in.Peek();
  }
  std::int32_t magnitude = 0;
  bool any_digit = false;
  bool too_large = false;
  for (; c >= '0' && c <= '9'; c = in.Peek()) {
    in.Advance();
    any_digit = true;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > 32768) {
      too_large = true;
      magnitude = 32768;
    }
  }
  bool ends_well = c < 0 || c == kEndOfText || c == ',' || IsBlank(c);
  if (!any_digit || !ends_well) {
    throw system::RunFailure(system::error_code::kMalformedNumber,
                             "index holds text that is not a number");
  }
  if (too_large || magnitude > (negative ? 32768 : 32767)) {
    throw system::RunFailure(system::error_code::kOverflow,
                             "index number outside the 16-bit range");
  }
  for (; c == ' ' || c == '\t'; c = in.Peek()) in.Advance();
  if (c == ',') in.Advance();
  return static_cast<std::int16_t>(negative ? -magnitude : magnitude);
}

system::UniqueFd OpenForReadingAt(int directory_fd, const std::string& name) {
  // Non-blocking so that a FIFO or device in place of a help file cannot hang the open.
  return system::UniqueFd(system::Retrying([&] {
    return ::openat(directory_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  }));
}

std::int64_t RequireRegularFile(const system::UniqueFd& fd, const std::string& shown) {
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) system::FailWithErrno(errno, "examining " + shown);
  if (!S_ISREG(info.st_mode)) {
    throw system::RunFailure(system::error_code::kAccessDenied, shown + " is not a regular file");
  }
  // O_NONBLOCK, set for the open, stays: it has no effect on a regular file's reads (open(2)),
  // so clearing it would cost a system call for nothing, as for the handover block.
  return static_cast<std::int64_t>(info.st_size);
}

system::UniqueFd OpenRegularFileAt(int directory_fd, const std::string& name,
                                   const std::string& shown, std::int64_t* size) {
  system::UniqueFd fd = OpenForReadingAt(directory_fd, name);
  if (!fd) system::FailWithErrno(errno, "opening " + shown);
  const std::int64_t found_size = RequireRegularFile(fd, shown);
  if (size != nullptr) *size = found_size;
  return fd;
}

int OpenRegularFileForReading(const std::filesystem::path& path) {
  return OpenRegularFileAt(AT_FDCWD, path.string(), path.string()).Release();
}

std::unique_ptr<ByteStream> MakeFileByteStream(int fd, std::string name) {
  return std::make_unique<SourceByteStream>(
      std::make_unique<DescriptorSource>(system::UniqueFd(fd), std::move(name)));
}

RecordFile::RecordFile(std::unique_ptr<ByteSource> source, int record_length)
    : source_(std::move(source)), record_length_(record_length) {
  record_count_ = (source_->size() + record_length_ - 1) / record_length_;
}

RecordFile::RecordFile(const std::filesystem::path& path, int record_length)
    : RecordFile(OpenRegularSource(AT_FDCWD, path.string(), path.string()), record_length) {}

std::unique_ptr<ByteSource> OpenRegularSource(int directory_fd, const std::string& name,
                                              const std::string& shown) {
  std::int64_t size = 0;
  system::UniqueFd fd = OpenRegularFileAt(directory_fd, name, shown, &size);
  return std::make_unique<DescriptorSource>(std::move(fd), shown, size);
}

std::string RecordFile::ReadRecord(std::int64_t record) const {
  if (record < 1 || record > record_count_) {
    throw system::RunFailure(system::error_code::kBadRecordNumber,
                             "record " + std::to_string(record) + " is outside " + source_->name());
  }
  if (record < ahead_first_ || record >= ahead_first_ + ahead_count_) {
    ahead_count_ = std::min<std::int64_t>(kRecordsReadAhead, record_count_ - record + 1);
    ahead_ = ReadRecords(record, ahead_count_);
    ahead_first_ = record;
  }
  return ahead_.substr(static_cast<std::size_t>((record - ahead_first_) * record_length_),
                       static_cast<std::size_t>(record_length_));
}

std::string RecordFile::ReadRecords(std::int64_t first, std::int64_t count) const {
  if (count <= 0) return {};
  const std::int64_t last = first + count - 1;
  if (first < 1 || last > record_count_) {
    throw system::RunFailure(system::error_code::kBadRecordNumber,
                             "records " + std::to_string(first) + " to " + std::to_string(last) +
                                 " are outside " + source_->name());
  }
  // A short last record keeps its blank padding.
  std::string bytes(static_cast<std::size_t>(count * record_length_), ' ');
  source_->ReadAt((first - 1) * record_length_, bytes.data(), bytes.size());
  return bytes;
}

template <typename T>
T& FileTable::Get(int number) {
  auto found = open_.find(number);
  if constexpr (std::is_same_v<T, NumberReader>) {
    // The first read of a sequential file makes its reader.
    Unread* unread = found == open_.end() ? nullptr : std::get_if<Unread>(&found->second);
    if (unread != nullptr) {
      found->second = std::make_unique<NumberReader>(
          std::make_unique<SourceByteStream>(std::move(unread->source)));
    }
  }
  if (found == open_.end() || !std::holds_alternative<std::unique_ptr<T>>(found->second)) {
    throw system::RunFailure(system::error_code::kBadFileNumber,
                             "file " + std::to_string(number) + " is not open for this use");
  }
  return *std::get<std::unique_ptr<T>>(found->second);
}

std::unique_ptr<ByteSource> FileTable::Take(std::string_view dos_name) {
  std::optional<Unread> aside = std::exchange(set_aside_, std::nullopt);
  if (aside && aside->dos_name == dos_name) return std::move(aside->source);
  return drives_.Open(dos_name);
}

void FileTable::OpenSequential(int number, std::string_view dos_name) {
  if (IsOpen(number)) throw system::RunFailure(kFileAlreadyOpen, "file number already open");
  open_.emplace(number, Unread{.dos_name = std::string(dos_name), .source = Take(dos_name)});
}

void FileTable::OpenRecords(int number, std::string_view dos_name, int record_length) {
  if (IsOpen(number)) throw system::RunFailure(kFileAlreadyOpen, "file number already open");
  open_.emplace(number, std::make_unique<RecordFile>(Take(dos_name), record_length));
}

void FileTable::Close(int number) {
  auto found = open_.find(number);
  if (found == open_.end()) return;
  if (Unread* unread = std::get_if<Unread>(&found->second)) set_aside_ = std::move(*unread);
  open_.erase(found);
}

bool FileTable::AtEnd(int number) {
  return Get<NumberReader>(number).AtEnd();
}

std::int16_t FileTable::ReadNumber(int number) {
  return Get<NumberReader>(number).ReadNumber();
}

NumberReader& FileTable::Sequential(int number) {
  return Get<NumberReader>(number);
}

std::string FileTable::ReadRecord(int number, std::int64_t record) {
  return Get<RecordFile>(number).ReadRecord(record);
}

}  // namespace kv::pc
