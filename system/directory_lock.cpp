/*
 * Opens a directory, takes an flock on that descriptor without waiting, and later flushes the
 * directory through the same descriptor. Failed file calls come out as FileError, while a lock
 * held elsewhere is an empty result. Apart from that, blocks the calling thread's signals for the
 * length of a scope and restores the earlier mask.
 */
#include "system/directory_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "system/failure.h"

namespace kv::system {

std::optional<LockedDirectory> LockedDirectory::TryLock(const std::filesystem::path& directory,
                                                        int operation) {
  UniqueFd fd(
      Retrying([&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!fd) {
    throw FileError("cannot open " + directory.string() + ": " + std::strerror(errno));
  }
  if (Retrying([&] { return ::flock(fd.get(), operation | LOCK_NB); }) != 0) {
    if (errno == EWOULDBLOCK) return std::nullopt;
    throw FileError("cannot lock " + directory.string() + ": " + std::strerror(errno));
  }
  return LockedDirectory(std::move(fd), directory);
}

void LockedDirectory::Flush() const {
  // A file system that cannot flush a directory (EINVAL) keeps its entries as it keeps them.
  if (Retrying([&] { return ::fsync(fd_.get()); }) != 0 && errno != EINVAL) {
    throw FileError("flushing " + path_.string() + ": " + std::strerror(errno));
  }
}

SignalsHeldBack::SignalsHeldBack() {
  sigset_t all;
  // SIGKILL and SIGSTOP are in the full set too, but cannot be blocked; the kernel ignores them
  // there without an error.
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &previous_);
}

SignalsHeldBack::~SignalsHeldBack() {
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace kv::system
