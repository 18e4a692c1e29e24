/*
 * Wraps the system's read, write, close and poll calls so that interrupted or partial ones come
 * back as one result. The readers and writers that aim for a full size hand Repeat a lambda that
 * moves the bytes from `done` onwards, and Repeat does the counting and retrying. The two readers
 * with a stopping rule of their own, a known end or a size limit, loop for themselves. A short
 * count from a reader means the end was reached, while a writer answers only whether all was
 * moved.
 */
#include "system/io.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kv::system {

namespace {
// Runs `transfer(done)` until `size` bytes are moved, it moves none (the end), or it fails.
template <typename Transfer>
ssize_t Repeat(std::size_t size, Transfer transfer) {
  // A failure after some bytes have moved still gives -1, so the caller cannot learn how far it
  // got. A `size` of 0 gives 0 without any call.
  std::size_t done = 0;
  while (done < size) {
    ssize_t moved = transfer(done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) return -1;
    if (moved == 0) break;
    done += static_cast<std::size_t>(moved);
  }
  return static_cast<ssize_t>(done);
}
}  // namespace

void UniqueFd::Reset() {
  if (fd_ >= 0) ::close(fd_);  // closed even when interrupted: never retried on Linux
  // With -1 here a second Reset, or the destructor after one, closes nothing.
  fd_ = -1;
}

ssize_t ReadOnce(int fd, void* buffer, std::size_t size) {
  for (;;) {
    ssize_t got = ::read(fd, buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

ssize_t ReadFully(int fd, void* buffer, std::size_t size) {
  auto* bytes = static_cast<char*>(buffer);
  return Repeat(size, [&](std::size_t done) { return ::read(fd, bytes + done, size - done); });
}

ssize_t PreadFully(int fd, void* buffer, std::size_t size, off_t offset) {
  auto* bytes = static_cast<char*>(buffer);
  return Repeat(size, [&](std::size_t done) {
    return ::pread(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
  });
}

ssize_t PreadFully(int fd, void* buffer, std::size_t size, off_t offset, off_t known_end) {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const off_t at = offset + static_cast<off_t>(done);
    // The first read is made even at or past `known_end`, so a file that has grown since is still
    // read. With offset 0, `known_end` 100 and size 4096, a read of 100 bytes ends the loop here
    // without a second call.
    if (done > 0 && at >= known_end) break;
    ssize_t moved = ::pread(fd, bytes + done, size - done, at);
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) return -1;
    if (moved == 0) break;
    done += static_cast<std::size_t>(moved);
  }
  return static_cast<ssize_t>(done);
}

bool ReadToEnd(int fd, std::string& text, std::size_t most) {
  char buffer[65536];
  // Counted from what `text` already holds: 10 bytes there and `most` 100 give 111, and a `text`
  // that reaches 111 tells the caller of the excess.
  const std::size_t limit = text.size() + most + 1;
  while (text.size() < limit) {
    std::size_t want = std::min(sizeof buffer, limit - text.size());
    ssize_t got = ReadOnce(fd, buffer, want);
    if (got < 0) return false;
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

bool WriteFully(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  ssize_t moved = Repeat(size, [&](std::size_t done) {
    ssize_t wrote = ::write(fd, bytes + done, size - done);
    if (wrote == 0) errno = EIO;  // a write that moves nothing would go on for ever
    return wrote == 0 ? ssize_t{-1} : wrote;
  });
  return moved == static_cast<ssize_t>(size);
}

bool PwriteFully(int fd, const void* data, std::size_t size, off_t offset) {
  const auto* bytes = static_cast<const char*>(data);
  ssize_t moved = Repeat(size, [&](std::size_t done) {
    ssize_t wrote = ::pwrite(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
    // Repeat looks at errno when it gets -1; an old EINTR left there would make it try again.
    if (wrote == 0) errno = EIO;
    return wrote == 0 ? ssize_t{-1} : wrote;
  });
  return moved == static_cast<ssize_t>(size);
}

bool CloseChecked(int fd) {
  if (::close(fd) == 0) return true;
  // EBADF passes for success only after an interruption; from the first close it is a failure.
  if (errno != EINTR) return false;
  for (;;) {
    if (::close(fd) == 0 || errno == EBADF) return true;
    if (errno != EINTR) return false;
  }
}

void HoldClosedStandardDescriptors() {
  // One poll tells which of the three are closed (POLLNVAL); where it cannot, one look each.
  pollfd standard[3] = {{.fd = 0, .events = 0, .revents = 0},
                        {.fd = 1, .events = 0, .revents = 0},
                        {.fd = 2, .events = 0, .revents = 0}};
  const bool polled = ::poll(standard, 3, 0) >= 0;
  for (int fd = 0; fd <= 2; ++fd) {
    const bool closed = polled ? (standard[fd].revents & POLLNVAL) != 0
                               : ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
    if (!closed) continue;
    // open takes the lowest free number, which is `fd`: the lower ones are open by now.
    int held = ::open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) ::close(held);
  }
}

bool OutputGone(int fd) {
  pollfd output{.fd = fd, .events = 0, .revents = 0};
  int ready = 0;
  do {
    ready = ::poll(&output, 1, 0);
  } while (ready < 0 && errno == EINTR);
  // Poll reports these three conditions although `events` asks for none. A poll that itself fails
  // counts as output still there.
  return ready == 1 && (output.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

}  // namespace kv::system
