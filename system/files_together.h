// Writing files of one directory so that either all of them appear complete or none changes,
// as nearly as Linux allows: temporaries beside their places, flushed to the disk, renamed in
// with the signals held back, under a lock on the directory. kvhc writes the help pair and
// every file a user names with -o through it. A file's bytes are given whole, or written by a
// producer into a stream over its temporary (DescriptorWriteBuffer), so that a large file
// need not be held in memory.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <streambuf>
#include <string>
#include <vector>

#include "system/failure.h"

namespace kv::system {

struct FileToWrite {
  std::filesystem::path path;
  std::string contents;
  // When set, writes the file's bytes into the stream it is given (set to throw on a failed
  // write) instead of `contents`. A producer that throws fails the write with its exception.
  std::function<void(std::ostream&)> produce;
  // Put in place only where no file is yet: a file that appeared at `path` meanwhile is left as
  // it is and the write fails.
  bool only_if_new = false;
};

// A stream buffer over an open descriptor that it does not own, every write checked: the first
// failure throws FileError ("FAILURE: REASON"), so that a stream set to raise on badbit stops
// its writer with that message. Flush writes out what is buffered (throwing the same way).
class DescriptorWriteBuffer : public std::streambuf {
 public:
  DescriptorWriteBuffer(int fd, std::string failure);
  DescriptorWriteBuffer(const DescriptorWriteBuffer&) = delete;
  DescriptorWriteBuffer& operator=(const DescriptorWriteBuffer&) = delete;

  void Flush();
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int sync() override;
  int fd() const { return fd_; }
  // Writes what is buffered without throwing; false (the reason in error()) when it fails.
  bool TryFlush();
  void SetError(int error) { error_ = error; }

 private:
  void Put(const char* data, std::size_t size);
  int fd_;
  std::string failure_;
  int error_ = 0;
  char buffer_[65536];
};

// Runs `produce` over a stream on `buffer` set to raise on a failed write, then flushes the
// buffer. Throws what the producer throws, or FileError.
void ProduceInto(DescriptorWriteBuffer& buffer, const std::function<void(std::ostream&)>& produce);

// Replaces files of one directory as nearly together as Linux allows. Each file is written in
// full to a temporary file beside it (".NAME.XXXXXX") and flushed to the disk; only then are
// the temporaries renamed into place, in the order given, with every signal that can be held
// back held back from the first rename to the last, and the directory flushed to the disk
// between them and after them. A file that stands at its place is exchanged with its
// temporary (RENAME_EXCHANGE), so that when a later rename fails the files already in place
// are put back as they were. So a failure or a kill while the files are written changes
// nothing, and only a kill that cannot be caught (SIGKILL) or a power loss between two renames
// can leave the directory part replaced: the files before that point new, the rest old, with
// the new contents of the rest still in their temporaries (and the old contents of the first
// in theirs). A file that is replaced keeps its
// permissions (and its owner and group where this process may give them); a new one gets
// 0666 less the umask. The directory is locked against another kvhc writing it meanwhile
// (FileError when one is), and when all files are in place the temporaries that an earlier,
// killed write left for these names are removed. Throws FileError; a failure leaves no
// temporary file of its own behind.
void WriteFilesTogether(std::span<const FileToWrite> files);

// The temporaries that a killed write of `names` left in `directory` (in name order); none
// while another kvhc is writing that directory, whose temporaries they may be.
std::vector<std::string> LeftoverTemporaries(const std::filesystem::path& directory,
                                             std::span<const std::string> names);

}  // namespace kv::system
