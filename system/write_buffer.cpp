/*
 * Collects bytes in a fixed buffer and sends them to the descriptor through Put, the one place
 * that writes and records an error. The overrides reach it by way of Flush, and ProduceInto wraps
 * the buffer in a stream for a producer.
 */
#include "system/write_buffer.h"

#include <cerrno>
#include <cstring>

#include "system/failure.h"
#include "system/io.h"

namespace kv::system {

DescriptorWriteBuffer::DescriptorWriteBuffer(int fd, std::string failure)
    : fd_(fd), failure_(std::move(failure)) {
  setp(buffer_, buffer_ + sizeof buffer_);
}

void DescriptorWriteBuffer::Put(const char* data, std::size_t size) {
  // The first error stays: later calls write nothing and throw the same reason again.
  if (error_ == 0 && !WriteFully(fd_, data, size)) error_ = errno;
  if (error_ != 0) throw FileError(failure_ + ": " + std::strerror(error_));
}

bool DescriptorWriteBuffer::TryFlush() {
  try {
    Flush();
  } catch (const FileError&) {
    return false;  // error_ holds the reason
  }
  return true;
}

void DescriptorWriteBuffer::Flush() {
  const auto pending = static_cast<std::size_t>(pptr() - pbase());
  // Emptied before the write, so that bytes of a failed write are not sent a second time.
  setp(buffer_, buffer_ + sizeof buffer_);
  Put(buffer_, pending);
}

DescriptorWriteBuffer::int_type DescriptorWriteBuffer::overflow(int_type c) {
  Flush();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize DescriptorWriteBuffer::xsputn(const char* data, std::streamsize size) {
  const auto count = static_cast<std::size_t>(size);
  // An exact fit is still copied. Anything larger goes straight out, after the flush that keeps
  // the bytes in order.
  if (count <= static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), data, count);
    pbump(static_cast<int>(count));
    return size;
  }
  Flush();
  Put(data, count);
  return size;
}

int DescriptorWriteBuffer::sync() {
  Flush();
  return 0;
}

void ProduceInto(DescriptorWriteBuffer& buffer, const std::function<void(std::ostream&)>& produce) {
  std::ostream stream(&buffer);
  // With badbit raising, the stream passes on the buffer's own FileError instead of swallowing it.
  stream.exceptions(std::ios::badbit);
  produce(stream);
  buffer.Flush();  // throws the failure of a write that the stream kept to itself
  // A producer that turned the stream's exceptions off and failed it some other way.
  if (stream.bad()) throw FileError("the output could not be made whole");
}

}  // namespace kv::system
