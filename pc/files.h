// Files as the viewer numbers them: a sequential number reader for the help index and a
// record file of 80-byte records for the help text. Both read from a ByteSource, a file opened
// for reading, so one reader of each kind serves every kind of drive (pc/drives.h): a
// file on disk (opened read-only, never created, regular files only) or bytes held in memory.
// Every failure raises RunFailure.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "pc/drives.h"
#include "pc/index_steps.h"
#include "system/io.h"

namespace kv::pc {

// A file opened for reading: its size when it was opened, and reads at an offset.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The file's name for messages.
  virtual const std::string& name() const = 0;
  virtual std::int64_t size() const = 0;
  // Reads up to `size` bytes from `offset` into `buffer`; fewer only where the file ends.
  virtual std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size) const = 0;
};

// A file on disk through its open descriptor, which it owns.
class DescriptorSource : public ByteSource {
 public:
  DescriptorSource(system::UniqueFd fd, std::string name);  // takes the size from the descriptor
  // The same for a descriptor whose size its opener has just read.
  DescriptorSource(system::UniqueFd fd, std::string name, std::int64_t size);
  const std::string& name() const override { return name_; }
  std::int64_t size() const override { return size_; }
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size) const override;

 private:
  system::UniqueFd fd_;
  std::string name_;
  std::int64_t size_ = 0;
};

// Bytes held in memory, shared with whoever holds them too.
class MemorySource : public ByteSource {
 public:
  MemorySource(std::shared_ptr<const std::string> bytes, std::string name)
      : bytes_(std::move(bytes)), name_(std::move(name)) {}
  const std::string& name() const override { return name_; }
  std::int64_t size() const override { return static_cast<std::int64_t>(bytes_->size()); }
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size) const override;

 private:
  std::shared_ptr<const std::string> bytes_;
  std::string name_;
};

// A file opened again under a name of its own: the file, which many opens share, read through.
class SharedSource : public ByteSource {
 public:
  SharedSource(std::shared_ptr<const ByteSource> file, std::string name)
      : file_(std::move(file)), name_(std::move(name)) {}
  const std::string& name() const override { return name_; }
  std::int64_t size() const override { return file_->size(); }
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size) const override {
    return file_->ReadAt(offset, buffer, size);
  }

 private:
  std::shared_ptr<const ByteSource> file_;
  std::string name_;
};

// A source of bytes read front to back; Peek and Next give -1 at the end. The bytes at hand
// are a window the stream's kind fills: reading a byte is a look into it, and only an empty
// window calls the kind's Refill.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  int Peek() {
    if (next_ == end_ && !Refill()) return -1;
    return static_cast<unsigned char>(*next_);
  }
  int Next() {
    int c = Peek();
    if (c >= 0) ++next_;
    return c;
  }
  // Steps past the byte that Peek has just given (not -1).
  void Advance() { ++next_; }
  // The bytes at hand, without refilling (possibly none), and stepping past `count` of them:
  // for a reader that takes what the window holds in one go and reads byte by byte only
  // where a window ends.
  const char* window_begin() const { return next_; }
  const char* window_end() const { return end_; }
  void Consume(std::size_t count) { next_ += count; }

  // The stream's window copied into locals for a run of reads, so that the compiler keeps it
  // in registers; written back when the cursor goes (an exception included).
  class Cursor {
   public:
    explicit Cursor(ByteStream& stream) : stream_(stream), next_(stream.next_), end_(stream.end_) {}
    ~Cursor() { stream_.next_ = next_; }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;
    int Peek() {
      if (next_ == end_ && !Refill()) return -1;
      return static_cast<unsigned char>(*next_);
    }
    // Steps past the byte that Peek has just given (not -1).
    void Advance() { ++next_; }

   private:
    bool Refill() {
      stream_.next_ = next_;
      const bool more = stream_.Refill();
      next_ = stream_.next_;
      end_ = stream_.end_;
      return more;
    }
    ByteStream& stream_;
    const char* next_;
    const char* end_;
  };

 protected:
  // Points the window at more bytes (SetWindow), or returns false at the end.
  virtual bool Refill() = 0;
  void SetWindow(const char* begin, const char* end) {
    next_ = begin;
    end_ = end;
  }

 private:
  const char* next_ = nullptr;
  const char* end_ = nullptr;
};

class StringByteStream : public ByteStream {
 public:
  explicit StringByteStream(std::string text) : text_(std::move(text)) {}

 private:
  bool Refill() override;
  std::string text_;
  bool given_ = false;
};

// A ByteSource read front to back, a block at a time.
class SourceByteStream : public ByteStream {
 public:
  explicit SourceByteStream(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}

 private:
  bool Refill() override;
  std::unique_ptr<ByteSource> source_;
  std::string buffer_;
  std::int64_t offset_ = 0;
  bool ended_ = false;  // a read has met the file's end
};

// Reads decimal integers as the help index holds them. A number may have a sign; blanks, tabs
// and line ends before it are skipped; it ends at a comma, a blank or a line end, and one comma
// after it (blanks allowed before the comma) is its separator. Character 26 ends the file.
// A value outside 16 bits fails with code 6, reading past the end with 62, and text that is
// not such a number (a fraction, a letter, a quote, an empty field) with 13.
//
// An index is read a number at a time, hundreds of thousands of them for a large one, so the
// common case is taken straight from the stream's window, inline: a number that, with the
// blanks before it and the separator after it, ends inside the bytes at hand and is well
// formed. Anything else (a window that ends first, a sign alone, more than five digits, a value
// outside 16 bits, a bad end) is left to the reading across windows, which applies the whole
// rule and reports every failure, so both give the same numbers and the same failures.
class NumberReader {
 public:
  static constexpr int kEndOfText = 26;

  explicit NumberReader(std::unique_ptr<ByteStream> stream) : stream_(std::move(stream)) {}
  // True once nothing but blanks and line ends is left.
  bool AtEnd() {
    const char* next = stream_->window_begin();
    const char* const end = stream_->window_end();
    while (next != end && Is(*next, kBlank)) ++next;
    if (next == end) return AtEndAcrossWindows();
    stream_->Consume(static_cast<std::size_t>(next - stream_->window_begin()));
    return *next == kEndOfText;
  }
  std::int16_t ReadNumber() {
    constexpr int kMostDigits = 5;  // 32768 has five
    const char* const begin = stream_->window_begin();
    const char* const end = stream_->window_end();
    const char* next = begin;
    while (next != end && Is(*next, kBlank)) ++next;
    if (next == end) return ReadNumberAcrossWindows();
    const bool negative = *next == '-';
    if (negative || *next == '+') ++next;
    const char* const digits = next;
    std::int32_t magnitude = 0;
    while (next != end && next - digits < kMostDigits && Is(*next, kDigit)) {
      magnitude = magnitude * 10 + (*next - '0');
      ++next;
    }
    if (next == digits || next == end || !Is(*next, kEndsNumber) ||
        magnitude > (negative ? 32768 : 32767)) {
      return ReadNumberAcrossWindows();
    }
    while (next != end && Is(*next, kSpaceOrTab)) ++next;
    if (next == end) return ReadNumberAcrossWindows();  // a comma may follow in the next window
    if (*next == ',') ++next;
    stream_->Consume(static_cast<std::size_t>(next - begin));
    return static_cast<std::int16_t>(negative ? -magnitude : magnitude);
  }

  // Steps over whole groups of `count` numbers (an index entry is a group of four) while each
  // lies plainly in the bytes at hand and its first number is not `first`: what AtEnd and
  // `count` calls of ReadNumber would take, group after group, at a few instructions a byte.
  // Plainly: every number unsigned, of one to five digits and at most 32767, each followed by
  // blanks, tabs and line ends with at most one comma among them, before any line end; the
  // group ends where the next group's first digit is seen in the window. It stops before the
  // first group that is not so, or whose first number is `first`, leaving it whole to AtEnd and
  // ReadNumber, which read it by the whole rule and fail where it fails; how many groups it
  // stepped over. Only groups of four are stepped over (0 for any other `count`).
  int SkipGroupsNotStartingWith(std::int16_t first, int count);

  /// Steps over plain groups with `step_over` in place of the widest this processor runs.
  void UseSteps(index_steps::StepOver step_over) { step_over_ = step_over; }

 private:
  // What a byte is to the number syntax, as bits of a table indexed by the byte.
  enum ByteClass : std::uint8_t {
    kBlank = 1,       // blank, tab, carriage return, line feed: skipped before a number
    kDigit = 2,       // 0 to 9
    kEndsNumber = 4,  // what may follow a number's digits: a blank, a comma, character 26
    kSpaceOrTab = 8,  // skipped between a number and its comma
  };
  static constexpr std::array<std::uint8_t, 256> kByteClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (unsigned char c : {' ', '\t'}) {
      classes[c] |= kBlank | kEndsNumber | kSpaceOrTab;
    }
    for (unsigned char c : {'\r', '\n'}) classes[c] |= kBlank | kEndsNumber;
    for (unsigned char c = '0'; c <= '9'; ++c) classes[c] |= kDigit;
    classes[static_cast<unsigned char>(',')] |= kEndsNumber;
    classes[kEndOfText] |= kEndsNumber;
    return classes;
  }();
  static bool Is(char c, ByteClass which) {
    return (kByteClasses[static_cast<unsigned char>(c)] & which) != 0;
  }

  // Byte by byte through the stream, refilling as needed: the whole rule, every failure.
  bool AtEndAcrossWindows();
  std::int16_t ReadNumberAcrossWindows();
  std::unique_ptr<ByteStream> stream_;
  index_steps::StepOver step_over_ = index_steps::Widest();  // for SkipGroupsNotStartingWith
};

// A read-only file of fixed-length records numbered from 1; a short last record reads padded
// with blanks. A record number outside the file fails with code 63. ReadRecord reads a few
// records ahead in one read, as a file system's buffers would, so that a page of help costs one
// read rather than one a line: a record comes as the file stood when it was read ahead.
class RecordFile {
 public:
  RecordFile(std::unique_ptr<ByteSource> source, int record_length);
  // The file on disk at `path`.
  RecordFile(const std::filesystem::path& path, int record_length);

  std::string ReadRecord(std::int64_t record) const;
  // Records `first` to `first` + `count` - 1 in one read, one after another (a short last
  // record padded with blanks); fails as ReadRecord does when any of them is outside the file.
  std::string ReadRecords(std::int64_t first, std::int64_t count) const;
  std::int64_t record_count() const { return record_count_; }

 private:
  static constexpr std::int64_t kRecordsReadAhead = 32;  // more than a page of help
  std::unique_ptr<ByteSource> source_;
  int record_length_;
  std::int64_t record_count_ = 0;
  // The records last read ahead: `ahead_count_` of them from `ahead_first_`.
  mutable std::string ahead_;
  mutable std::int64_t ahead_first_ = 0;
  mutable std::int64_t ahead_count_ = 0;
};

// Opens `path` read-only as a regular file and returns its descriptor (close-on-exec).
int OpenRegularFileForReading(const std::filesystem::path& path);
// The same for `name` in the directory open as `directory_fd` (or AT_FDCWD), so that the
// length of the directory's own path does not matter.
// `size`, when given, receives the file's size.
system::UniqueFd OpenRegularFileAt(int directory_fd, const std::string& name,
                                   const std::string& shown, std::int64_t* size = nullptr);
// The two halves of it: `name` opened for reading (the descriptor empty and errno set where it
// could not be), and the check that what was opened is a regular file, which gives its size.
system::UniqueFd OpenForReadingAt(int directory_fd, const std::string& name);
std::int64_t RequireRegularFile(const system::UniqueFd& fd, const std::string& shown);
// OpenRegularFileAt as a ByteSource.
std::unique_ptr<ByteSource> OpenRegularSource(int directory_fd, const std::string& name,
                                              const std::string& shown);
// A ByteStream over an open descriptor, which it takes over and closes.
std::unique_ptr<ByteStream> MakeFileByteStream(int fd, std::string name);

// The numbered files of a run. Opening a number that is in use fails with code 55, using one
// that is not open with 52; closing a number that is not open does nothing. A file opened for
// reading numbers and closed again before anything was read from it (a test that it is there)
// stays open until the next open, which takes it when it names the same file, so that a file
// is opened once for the test and its reading.
class FileTable {
 public:
  explicit FileTable(const DriveSet& drives) : drives_(drives) {}

  void OpenSequential(int number, std::string_view dos_name);
  void OpenRecords(int number, std::string_view dos_name, int record_length);
  void Close(int number);
  bool IsOpen(int number) const { return open_.contains(number); }

  bool AtEnd(int number);
  std::int16_t ReadNumber(int number);
  // The reader of sequential file `number`, for as long as it stays open.
  NumberReader& Sequential(int number);
  std::string ReadRecord(int number, std::int64_t record);

 private:
  // A file opened for reading numbers, nothing read yet.
  struct Unread {
    std::string dos_name;
    std::unique_ptr<ByteSource> source;
  };
  using OpenFile = std::variant<Unread, std::unique_ptr<NumberReader>, std::unique_ptr<RecordFile>>;
  template <typename T>
  T& Get(int number);
  // `dos_name` opened, or the file set aside for it.
  std::unique_ptr<ByteSource> Take(std::string_view dos_name);

  const DriveSet& drives_;
  std::map<int, OpenFile> open_;
  std::optional<Unread> set_aside_;
};

}  // namespace kv::pc
