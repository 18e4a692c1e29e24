// Descriptor I/O that finishes what it starts: every call here is repeated when a signal
// interrupts it and, where it moves a size, goes on after a short transfer until all is moved,
// the file ends, or a failure comes (then -1 or false, with errno set). UniqueFd owns one open
// descriptor and closes it when it goes.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <utility>

namespace kv::system {

// One open descriptor (or none, -1), closed by its owner; it moves, it is never copied.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives the descriptor up to the caller, who closes it from now on.
  int Release() { return std::exchange(fd_, -1); }
  void Reset();

 private:
  int fd_ = -1;
};

// One read(2) of up to `size` bytes; 0 at the end of the file.
ssize_t ReadOnce(int fd, void* buffer, std::size_t size);
// Reads until `size` bytes are in or the file ends; the number read.
ssize_t ReadFully(int fd, void* buffer, std::size_t size);
// The same at `offset`, without moving the file position.
ssize_t PreadFully(int fd, void* buffer, std::size_t size, off_t offset);
/// The same, ending once the bytes read reach `known_end` (the file's size as last examined):
/// another read there would only find the end.
ssize_t PreadFully(int fd, void* buffer, std::size_t size, off_t offset, off_t known_end);
// Appends the rest of the file to `text`, but never more than `most` + 1 bytes, so that a
// caller can tell a file that is too large.
bool ReadToEnd(int fd, std::string& text, std::size_t most);
bool WriteFully(int fd, const void* data, std::size_t size);

// Standard input, output or error that the program was started without (closed) is taken by
// /dev/null opened for reading, so that no file the program opens gets its number (and a
// message or output meant for it cannot land in that file), and a write to it still fails.
void HoldClosedStandardDescriptors();
bool PwriteFully(int fd, const void* data, std::size_t size, off_t offset);

/// Calls `call` again while it fails with EINTR; its last result.
template <typename Call>
auto Retrying(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}
/// Closes `fd`, whether it went well. Interrupted, it is asked again; a descriptor that the
// interrupted close took already (EBADF on asking again) counts as closed.
bool CloseChecked(int fd);
// Whether what `fd` is written to has gone, found without writing: a pipe whose reader closed
// it, a terminal hung up, a socket shut (poll's POLLERR or POLLHUP), or no descriptor at all.
bool OutputGone(int fd);

}  // namespace kv::system
