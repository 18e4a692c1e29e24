// A directory that a writer writes into, open and locked while its LockedDirectory lives (one
// kvhc at a time writes a directory; a lock a killed writer held goes with it), flushed to the
// disk on demand; and every signal that can be held back, held back for as long as a
// SignalsHeldBack lives, so that a run of renames is not cut in two by a termination request.
#pragma once

#include <signal.h>

#include <filesystem>
#include <optional>

#include "system/io.h"

namespace kv::system {

class LockedDirectory {
 public:
  /// The directory open and locked (flock `operation`); nothing when another writer holds it.
  // Throws FileError when the directory cannot be opened or locked.
  static std::optional<LockedDirectory> TryLock(const std::filesystem::path& directory,
                                                int operation);

  int fd() const { return fd_.get(); }
  const std::filesystem::path& path() const { return path_; }
  /// Flushes the directory's entries to the disk (renames included). Throws FileError.
  void Flush() const;

 private:
  LockedDirectory(UniqueFd fd, std::filesystem::path path)
      : fd_(std::move(fd)), path_(std::move(path)) {}
  UniqueFd fd_;
  std::filesystem::path path_;
};

class SignalsHeldBack {
 public:
  SignalsHeldBack();
  ~SignalsHeldBack();
  SignalsHeldBack(const SignalsHeldBack&) = delete;
  SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace kv::system
