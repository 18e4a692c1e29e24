// A stream buffer over an open descriptor, every write checked, so that a producer can write a
// large file (or standard output) as a stream without holding it whole and a failed write stops
// it with the reason.
#pragma once

#include <functional>
#include <ostream>
#include <streambuf>
#include <string>

namespace kv::system {

/// A stream buffer over a descriptor it does not own; the first failed write throws FileError.
// The message is "FAILURE: REASON", so that a stream set to raise on badbit stops its writer
// with it. Flush writes out what is buffered (throwing the same way).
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
  /// Writes what is buffered without throwing; false (the reason in error()) when it fails.
  bool TryFlush();
  void SetError(int error) { error_ = error; }

 private:
  void Put(const char* data, std::size_t size);
  int fd_;
  std::string failure_;
  int error_ = 0;
  char buffer_[65536];
};

/// Runs `produce` over a stream on `buffer` set to raise on a failed write, then flushes it.
// Throws what the producer throws, or FileError.
void ProduceInto(DescriptorWriteBuffer& buffer, const std::function<void(std::ostream&)>& produce);

}  // namespace kv::system
