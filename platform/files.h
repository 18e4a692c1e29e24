// Files as the viewer numbers them: a sequential number reader for the help index and a
// record file of 80-byte records for the help text. Files are opened read-only (opening never
// creates a file) and only regular files are accepted. Every failure raises RunFailure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "platform/drives.h"

namespace kv::platform {

// A source of bytes read front to back; Peek and Next give -1 at the end.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  virtual int Peek() = 0;
  virtual int Next() = 0;
};

class StringByteStream : public ByteStream {
 public:
  explicit StringByteStream(std::string text) : text_(std::move(text)) {}
  int Peek() override;
  int Next() override;

 private:
  std::string text_;
  std::size_t position_ = 0;
};

// Reads decimal integers as the help index holds them. A number may have a sign; blanks, tabs
// and line ends before it are skipped; it ends at a comma, a blank or a line end, and one comma
// after it (blanks allowed before the comma) is its separator. Character 26 ends the file.
// A value outside 16 bits fails with code 6, reading past the end with 62, and text that is
// not such a number (a fraction, a letter, a quote, an empty field) with 13.
class NumberReader {
 public:
  explicit NumberReader(std::unique_ptr<ByteStream> stream) : stream_(std::move(stream)) {}
  // True once nothing but blanks and line ends is left.
  bool AtEnd();
  std::int16_t ReadNumber();

 private:
  void SkipBlanks();
  std::unique_ptr<ByteStream> stream_;
};

// A read-only file of fixed-length records numbered from 1; a short last record reads padded
// with blanks. A record number outside the file fails with code 63.
class RecordFile {
 public:
  RecordFile(const std::filesystem::path& path, int record_length);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  std::string ReadRecord(std::int64_t record) const;
  // Records `first` to `first` + `count` - 1 in one read, one after another (a short last
  // record padded with blanks); fails as ReadRecord does when any of them is outside the file.
  std::string ReadRecords(std::int64_t first, std::int64_t count) const;
  std::int64_t record_count() const { return record_count_; }

 private:
  int fd_ = -1;
  int record_length_;
  std::int64_t record_count_ = 0;
  std::string name_;
};

// Opens `path` read-only as a regular file and returns its descriptor (close-on-exec).
int OpenRegularFileForReading(const std::filesystem::path& path);
// A ByteStream over an open descriptor, which it takes over and closes.
std::unique_ptr<ByteStream> MakeFileByteStream(int fd, std::string name);

// The numbered files of a run. Opening a number that is in use fails with code 55, using one
// that is not open with 52; closing a number that is not open does nothing.
class FileTable {
 public:
  explicit FileTable(const Drives& drives) : drives_(drives) {}

  void OpenSequential(int number, std::string_view dos_name);
  void OpenRecords(int number, std::string_view dos_name, int record_length);
  void Close(int number) { open_.erase(number); }
  bool IsOpen(int number) const { return open_.contains(number); }

  bool AtEnd(int number);
  std::int16_t ReadNumber(int number);
  std::string ReadRecord(int number, std::int64_t record);

 private:
  using OpenFile = std::variant<std::unique_ptr<NumberReader>, std::unique_ptr<RecordFile>>;
  template <typename T>
  T& Get(int number);

  const Drives& drives_;
  std::map<int, OpenFile> open_;
};

}  // namespace kv::platform
