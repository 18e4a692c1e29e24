/*
 * Builds a new directory under a temporary name beside the target and puts it there with one
 * rename. The constructor locks the parent folder; Create makes the directory on first use and
 * fills it; PutInPlace flushes it, swaps the names and opens what was replaced;
 * RemoveOrKeepReplaced then settles the old directory. temporary_ names the new directory before
 * the exchange and the old one after it, and in_place_ and replaced_stands_ tell the two states
 * apart.
 */
#include "system/directory_replacement.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "system/failure.h"
#include "system/temporaries.h"

namespace kv::system {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what, int error) {
  throw FileError(what + ": " + std::strerror(error));
}

// A trailing slash leaves the filename empty, so "out/site/" becomes "out/site"; the renames need
// a last component to work with.
fs::path TargetOf(const fs::path& given) {
  return given.filename().empty() ? given.parent_path() : given;
}

// A bare name such as "site" has an empty parent, so "." is locked. The lock is not waited for: a
// busy folder is an error at once.
LockedDirectory LockFolderOf(const fs::path& target) {
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw FileError("cannot make directory " + folder.string() + ": " + error.message());
  std::optional<LockedDirectory> locked = LockedDirectory::TryLock(folder, LOCK_EX);
  if (!locked) throw FileError("another kvhc is writing " + folder.string() + "; nothing written");
  return std::move(*locked);
}

}  // namespace

DirectoryReplacement::DirectoryReplacement(const fs::path& target)
    : target_(TargetOf(target)), folder_(LockFolderOf(target_)) {}

// Returns at once while directory_ is open, so Create and PutInPlace can both begin with it;
// PutInPlace without a single Create installs an empty directory. Create belongs before
// PutInPlace, which closes directory_.
void DirectoryReplacement::Make() {
  if (directory_) return;
  const std::string name = target_.filename().string();
  for (int attempt = 0;; ++attempt) {
    temporary_ = TemporaryName(name);
    if (Retrying([&] { return ::mkdirat(folder_.fd(), temporary_.c_str(), 0777); }) == 0) break;
    // Only a taken name is tried again, with another from TemporaryName; after attempts 0 to 100
    // the last EEXIST is reported.
    if (errno != EEXIST || attempt == 100) {
      Fail("cannot make a directory in " + folder_.path().string(), errno);
    }
  }
  directory_ = UniqueFd(Retrying([&] {
    return ::openat(folder_.fd(), temporary_.c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }));
  if (!directory_) {
    // Kept aside because the unlinkat below may overwrite errno.
    const int error = errno;
    ::unlinkat(folder_.fd(), temporary_.c_str(), AT_REMOVEDIR);
    Fail("cannot open " + temporary().string(), error);
  }
  MarkTemporary(directory_.get(), temporary_);
}

// The last unlinkat fails on a directory that still holds something, so a file that someone else
// put there stays, and the directory with it.
DirectoryReplacement::~DirectoryReplacement() {
  if (in_place_ || !directory_) return;
  // Only the files this run made, and the directory once they are gone.
  for (const std::string& name : created_) ::unlinkat(directory_.get(), name.c_str(), 0);
  ::unlinkat(folder_.fd(), temporary_.c_str(), AT_REMOVEDIR);
}

UniqueFd DirectoryReplacement::Create(const std::string& name) {
  Make();
  UniqueFd fd(Retrying([&] {
    // O_EXCL makes a name used twice fail with EEXIST instead of opening the earlier file again.
    // The name is recorded only after success, so the destructor unlinks only files created here.
    return ::openat(directory_.get(), name.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  }));
  if (!fd) Fail("cannot create " + (temporary() / name).string(), errno);
  created_.push_back(name);
  return fd;
}

void DirectoryReplacement::PutInPlace() {
  Make();
  // The new files and the directory's entries on the disk, in one call for them all.
  if (Retrying([&] { return ::syncfs(directory_.get()); }) != 0) {
    Fail("flushing " + temporary().string(), errno);
  }
  const std::string name = target_.filename().string();
  struct stat standing {};
  const bool exists =
      Retrying([&] {
        return ::fstatat(folder_.fd(), name.c_str(), &standing, AT_SYMLINK_NOFOLLOW);
      }) == 0;
  if (!exists && errno != ENOENT) Fail("cannot examine " + target_.string(), errno);
  // The entry was examined without following links, so a symbolic link is refused here even when
  // it leads to a directory.
  if (exists && !S_ISDIR(standing.st_mode)) {
    throw FileError(target_.string() + " is no longer a directory; nothing written");
  }
  // The directory to be replaced is marked with the temporary's name before it takes that
  // name, so that a kill right after the exchange leaves it as kvhc's own, never a stray copy.
  if (exists) MarkTemporary(folder_.path() / name, temporary_);
  SignalsHeldBack held_back;
  // The flag also covers a change since the examination: RENAME_EXCHANGE fails if the target has
  // vanished, RENAME_NOREPLACE if one has appeared.
  if (Retrying([&] {
        return ::renameat2(folder_.fd(), temporary_.c_str(), folder_.fd(), name.c_str(),
                           exists ? RENAME_EXCHANGE : RENAME_NOREPLACE);
      }) != 0) {
    Fail("cannot put the site in place " + std::string(exists ? "of " : "as ") + target_.string(),
         errno);
  }
  // Set right after the rename, since temporary_ may now name the replaced directory, which the
  // destructor must leave alone.
  in_place_ = true;
  directory_.Reset();
  if (exists) {
    // The directory replaced, now under the temporary's name (and marked so), is this run's to
    // empty.
    replaced_stands_ = true;
    replaced_ = UniqueFd(Retrying([&] {
      return ::openat(folder_.fd(), temporary_.c_str(),
                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }));
    if (!replaced_) replaced_error_ = errno;
  }
  try {
    folder_.Flush();
  } catch (const FileError& failure) {
    // The new site stands; the earlier one is not left hidden under the temporary's name.
    if (!replaced_stands_) throw;
    replaced_.Reset();
    throw FileError("the new site is in " + target_.string() + ", but " + failure.what() +
                    "; the earlier site is kept in " + KeepReplaced().string());
  }
}

// Meant for after PutInPlace, once the writer has emptied the old directory. Removing a directory
// succeeds only when it is empty, so one call both tests and removes; a directory with entries
// left goes to KeepReplaced.
std::optional<fs::path> DirectoryReplacement::RemoveOrKeepReplaced() {
  if (!replaced_stands_) return std::nullopt;
  replaced_.Reset();
  if (Retrying([&] { return ::unlinkat(folder_.fd(), temporary_.c_str(), AT_REMOVEDIR); }) == 0) {
    replaced_stands_ = false;
    folder_.Flush();
    return std::nullopt;
  }
  if (errno != ENOTEMPTY && errno != EEXIST) Fail("cannot remove " + temporary().string(), errno);
  return KeepReplaced();
}

// RENAME_NOREPLACE checks for a free name and takes it in one step. With "site.kept" already
// there, the first try gives EEXIST and the second takes "site.kept-2".
fs::path DirectoryReplacement::KeepReplaced() {
  for (int number = 1;; ++number) {
    const std::string kept = target_.filename().string() + ".kept" +
                             (number == 1 ? std::string() : "-" + std::to_string(number));
    if (Retrying([&] {
          return ::renameat2(folder_.fd(), temporary_.c_str(), folder_.fd(), kept.c_str(),
                             RENAME_NOREPLACE);
        }) == 0) {
      // Cleared before the flush: the directory has left the temporary's name even if Flush
      // throws.
      replaced_stands_ = false;
      folder_.Flush();
      return target_.parent_path() / kept;
    }
    if (errno != EEXIST) Fail("cannot keep " + temporary().string(), errno);
  }
}

}  // namespace kv::system
