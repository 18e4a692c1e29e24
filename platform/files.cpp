/*
 * Reads help files in two ways: as a stream of decimal numbers taken front to back, and as
 * fixed-length records fetched by position. FileTable ties a file number to one of these readers,
 * and each later call looks the number up and checks that it was opened for that use. Both readers
 * get their descriptor from OpenRegularFileForReading and own it from then on, so erasing the
 * table entry closes the file. Numbers are parsed with one byte of look-ahead, which is why the
 * streams separate Peek from Next.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/failure.h"
#include "platform/io.h"

namespace kv::platform {

namespace {
constexpr int kEndOfText = 26;
constexpr std::int16_t kFileAlreadyOpen = 55;

bool IsBlank(int c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Owns the descriptor and closes it on destruction; copying is barred because two copies would
// close it twice.
class FileByteStream : public ByteStream {
 public:
  FileByteStream(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~FileByteStream() override { ::close(fd_); }
  FileByteStream(const FileByteStream&) = delete;
  FileByteStream& operator=(const FileByteStream&) = delete;

  int Peek() override {
    // The buffer is refilled only when every byte in it has been taken. At the end of the file
    // Fill leaves both positions at 0, so a further Peek tries the read again and gives -1 again.
    if (position_ == filled_ && !Fill()) return -1;
    // Without the cast a byte of 255 could come out as -1 and be taken for the end.
    return static_cast<unsigned char>(buffer_[position_]);
  }
  int Next() override {
    int c = Peek();
    if (c >= 0) ++position_;
    return c;
  }

 private:
  bool Fill() {
    ssize_t got = ReadOnce(fd_, buffer_.data(), buffer_.size());
    if (got < 0) FailWithErrno(errno, "reading " + name_);
    position_ = 0;
    filled_ = static_cast<std::size_t>(got);
    return got > 0;
  }
  int fd_;
  std::string name_;
  std::array<char, 4096> buffer_{};
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
};
}  // namespace

int StringByteStream::Peek() {
  return position_ < text_.size() ? static_cast<unsigned char>(text_[position_]) : -1;
}

int StringByteStream::Next() {
  int c = Peek();
  if (c >= 0) ++position_;
  return c;
}

void NumberReader::SkipBlanks() {
  while (IsBlank(stream_->Peek())) stream_->Next();
}

// Consumes the blanks it passes, which is harmless because ReadNumber begins with this same call.
bool NumberReader::AtEnd() {
  SkipBlanks();
  int c = stream_->Peek();
  return c < 0 || c == kEndOfText;
}

// Takes an optional sign, the digits and the separator, leaving the stream at the next field. From
// "12 , 7" the first call consumes "12 ," and returns 12, and the next returns 7. In "5,,6" the
// second call meets a comma where a digit is needed and fails as malformed.
std::int16_t NumberReader::ReadNumber() {
  if (AtEnd()) throw RunFailure(error_code::kInputPastEnd, "index read past its end");
  bool negative = false;
  int c = stream_->Peek();
  if (c == '-' || c == '+') {
    negative = c == '-';
    stream_->Next();
  }
  std::int32_t magnitude = 0;
  bool any_digit = false;
  bool too_large = false;
  while ((c = stream_->Peek()) >= '0' && c <= '9') {
    stream_->Next();
    any_digit = true;
    magnitude = magnitude * 10 + (c - '0');
    // Clamping keeps the next multiplication within 32 bits however many digits follow. The loop
    // goes on so that the whole number is consumed and a bad character after it is still reported
    // as malformed rather than as overflow.
    if (magnitude > 32768) {
      too_large = true;
      magnitude = 32768;
    }
  }
  c = stream_->Peek();
  bool ends_well = c < 0 || c == kEndOfText || c == ',' || IsBlank(c);
  if (!any_digit || !ends_well) {
    throw RunFailure(error_code::kMalformedNumber, "index holds text that is not a number");
  }
  // The negative side reaches one further: -32768 is accepted, 32768 is not.
  if (too_large || magnitude > (negative ? 32768 : 32767)) {
    throw RunFailure(error_code::kOverflow, "index number outside the 16-bit range");
  }
  while ((c = stream_->Peek()) == ' ' || c == '\t') stream_->Next();
  // Only one comma is taken, so a second one shows up as an empty field on the next read.
  if (c == ',') stream_->Next();
  return static_cast<std::int16_t>(negative ? -magnitude : magnitude);
}

int OpenRegularFileForReading(const std::filesystem::path& path) {
  // Non-blocking so that a FIFO or device in place of a help file cannot hang the open.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) FailWithErrno(errno, "opening " + path.string());
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved first, because close may overwrite errno.
    int error = errno;
    ::close(fd);
    FailWithErrno(error, "examining " + path.string());
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    throw RunFailure(error_code::kAccessDenied, path.string() + " is not a regular file");
  }
  int flags = ::fcntl(fd, F_GETFL);
  // Non-blocking mode was wanted for the open alone; the descriptor is handed on without it.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::unique_ptr<ByteStream> MakeFileByteStream(int fd, std::string name) {
  return std::make_unique<FileByteStream>(fd, std::move(name));
}

// record_length must be above zero, since the record count is found by dividing by it. The
// destructor does not run when a constructor throws, so the failure path closes the descriptor
// itself.
RecordFile::RecordFile(const std::filesystem::path& path, int record_length)
    : fd_(OpenRegularFileForReading(path)), record_length_(record_length), name_(path.string()) {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    int error = errno;
    ::close(fd_);
    FailWithErrno(error, "examining " + name_);
  }
  // Rounds up so that a short last record counts: 200 bytes in records of 80 give (200 + 79) / 80
  // = 3. The count is fixed here and does not follow a file that grows later.
  record_count_ = (static_cast<std::int64_t>(info.st_size) + record_length_ - 1) / record_length_;
}

RecordFile::~RecordFile() {
  ::close(fd_);
}

std::string RecordFile::ReadRecord(std::int64_t record) const {
  if (record < 1 || record > record_count_) {
    throw RunFailure(error_code::kBadRecordNumber,
                     "record " + std::to_string(record) + " is outside " + name_);
  }
  std::string bytes(static_cast<std::size_t>(record_length_), ' ');
  // Records count from 1 and bytes from 0: with a length of 80, record 3 starts at byte 160.
  off_t offset = static_cast<off_t>((record - 1) * record_length_);
  // A short last record keeps its blank padding.
  if (PreadFully(fd_, bytes.data(), bytes.size(), offset) < 0) {
    FailWithErrno(errno, "reading " + name_);
  }
  return bytes;
}

std::string RecordFile::ReadRecords(std::int64_t first, std::int64_t count) const {
  // An empty request succeeds whatever `first` is, as the range is not checked for it.
  if (count <= 0) return {};
  const std::int64_t last = first + count - 1;
  if (first < 1 || last > record_count_) {
    throw RunFailure(error_code::kBadRecordNumber, "records " + std::to_string(first) + " to " +
                                                       std::to_string(last) + " are outside " +
                                                       name_);
  }
  std::string bytes(static_cast<std::size_t>(count * record_length_), ' ');
  off_t offset = static_cast<off_t>((first - 1) * record_length_);
  if (PreadFully(fd_, bytes.data(), bytes.size(), offset) < 0) {
    FailWithErrno(errno, "reading " + name_);
  }
  return bytes;
}

// Finds the open file and checks that it holds the wanted reader, so asking for a number from a
// file opened for records fails just as an unopened number does.
template <typename T>
T& FileTable::Get(int number) {
  auto found = open_.find(number);
  if (found == open_.end() || !std::holds_alternative<std::unique_ptr<T>>(found->second)) {
    throw RunFailure(error_code::kBadFileNumber,
                     "file " + std::to_string(number) + " is not open for this use");
  }
  return *std::get<std::unique_ptr<T>>(found->second);
}

void FileTable::OpenSequential(int number, std::string_view dos_name) {
  // Checked before the name is resolved, so a number in use is reported even when the name is bad
  // too.
  if (IsOpen(number)) throw RunFailure(kFileAlreadyOpen, "file number already open");
  std::filesystem::path path = drives_.Resolve(dos_name);
  int fd = OpenRegularFileForReading(path);
  open_.emplace(number, std::make_unique<NumberReader>(MakeFileByteStream(fd, path.string())));
}

void FileTable::OpenRecords(int number, std::string_view dos_name, int record_length) {
  if (IsOpen(number)) throw RunFailure(kFileAlreadyOpen, "file number already open");
  open_.emplace(number, std::make_unique<RecordFile>(drives_.Resolve(dos_name), record_length));
}

bool FileTable::AtEnd(int number) {
  return Get<NumberReader>(number).AtEnd();
}

std::int16_t FileTable::ReadNumber(int number) {
  return Get<NumberReader>(number).ReadNumber();
}

std::string FileTable::ReadRecord(int number, std::int64_t record) {
  return Get<RecordFile>(number).ReadRecord(record);
}

}  // namespace kv::platform
