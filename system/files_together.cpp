#include "system/files_together.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "system/directory_lock.h"
#include "system/io.h"
#include "system/temporaries.h"
#include "system/write_buffer.h"

namespace kv::system {

namespace {

std::string ErrnoText(int error) {
  return std::strerror(error);
}

std::filesystem::path DirectoryOf(const std::filesystem::path& file) {
  std::filesystem::path directory = file.parent_path();
  return directory.empty() ? std::filesystem::path(".") : directory;
}

// Whether the entry `name` of the directory open at `directory` is the file `inode`.
bool IsFile(int directory, const std::string& name, ino_t inode) {
  struct stat info {};
  return Retrying([&] { return ::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW); }) ==
             0 &&
         info.st_ino == inode;
}

// What stands at `name` in the directory open at `directory`, when anything does. Refuses what
// is no regular file (FileError, naming `target`); a directory is left for the rename to refuse.
std::optional<struct stat> Standing(int directory, const std::string& name,
                                    const std::filesystem::path& target) {
  struct stat info {};
  if (Retrying([&] { return ::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW); }) !=
      0) {
    if (errno == ENOENT) return std::nullopt;
    throw FileError("cannot examine " + target.string() + ": " + ErrnoText(errno));
  }
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    throw FileError(target.string() + " is not a regular file; it is left as it is");
  }
  return info;
}

// One file's temporary in the locked directory: written unnamed where the file system allows,
// then named as a temporary (and marked so), put in place, and removed again unless it was put
// in place or is kept as the record of a write that stopped half way. Only a name that still
// holds the file this run made is ever removed.
class TemporaryFile {
 public:
  TemporaryFile(const LockedDirectory& directory, const FileToWrite& file)
      : directory_(directory),
        target_(file.path),
        name_(file.path.filename().string()),
        only_if_new_(file.only_if_new) {
    // Created with 0666, so that the umask applies as it does to any new file; a file that is
    // replaced passes its own permissions on below.
    fd_ = UniqueFd(Retrying(
        [&] { return ::openat(directory_.fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); }));
    if (fd_) return;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) FailCreating();
    // No unnamed files here: a name of its own from the start, marked at once.
    for (int attempt = 0; !fd_; ++attempt) {
      temporary_ = TemporaryName(name_);
      fd_ = UniqueFd(Retrying([&] {
        return ::openat(directory_.fd(), temporary_.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      }));
      if (!fd_ && (errno != EEXIST || attempt == 100)) FailCreating();
    }
    TakeIdentity();
    MarkTemporary(fd_.get(), temporary_);
    state_ = State::kWritten;
  }
  ~TemporaryFile() {
    fd_.Reset();
    if (state_ == State::kWritten && !kept_ && IsFile(directory_.fd(), temporary_, inode_)) {
      ::unlinkat(directory_.fd(), temporary_.c_str(), 0);
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void Write(const FileToWrite& file) {
    if (file.produce) {
      DescriptorWriteBuffer buffer(fd_.get(), "writing " + target_.string());
      ProduceInto(buffer, file.produce);
    } else if (!WriteFully(fd_.get(), file.contents.data(), file.contents.size())) {
      Fail("writing");
    }
    if (std::optional<struct stat> replaced = Standing(directory_.fd(), name_, target_);
        replaced && S_ISREG(replaced->st_mode)) {
      // The replaced file's owner and group where we may give them (who may not give a file
      // away may still give it a group of their own; failing both, the file stays ours), then
      // its permissions. Set-user-ID and set-group-ID bits are never carried over: what kvhc
      // writes is never a program.
      [[maybe_unused]] const bool kept =
          ::fchown(fd_.get(), replaced->st_uid, replaced->st_gid) == 0 ||
          ::fchown(fd_.get(), static_cast<uid_t>(-1), replaced->st_gid) == 0;
      if (Retrying([&] { return ::fchmod(fd_.get(), replaced->st_mode & 0777); }) != 0) {
        Fail("writing");
      }
    }
    if (Retrying([&] { return ::fsync(fd_.get()); }) != 0) Fail("writing");
    if (state_ == State::kUnnamed) GiveName();
    if (!CloseChecked(fd_.Release())) Fail("writing");
  }
  // Puts the new file in place: exchanged with the regular file that stands there, which the
  // temporary's name then holds until the write is complete, so that a later failure can put
  // it back; where the file system cannot exchange, it is replaced outright.
  void PutInPlace() {
    const std::optional<struct stat> standing = Standing(directory_.fd(), name_, target_);
    if (only_if_new_ || !standing) {
      Move(RENAME_NOREPLACE);
      state_ = State::kCreated;
      return;
    }
    if (S_ISDIR(standing->st_mode)) {
      // An exchange would take a directory for the file: it stays where it is.
      throw FileError(target_.string() + " is a directory; it is left as it is");
    }
    // Marked before it takes the temporary's name, so that a kill after the exchange leaves a
    // leftover that the next write clears.
    MarkTemporary(target_, temporary_);
    if (Rename(RENAME_EXCHANGE) == 0) {
      old_inode_ = standing->st_ino;
      state_ = State::kHoldsOld;
      return;
    }
    if (errno != EINVAL) Fail("replacing");
    Move(0);
    state_ = State::kReplacedOutright;
  }
  // Puts back what stood at the target before PutInPlace; false when that cannot be done.
  bool PutBack() {
    switch (state_) {
      case State::kHoldsOld:
        if (Rename(RENAME_EXCHANGE) != 0) return false;
        state_ = State::kWritten;
        return true;
      case State::kCreated:
        if (!IsFile(directory_.fd(), name_, inode_) ||
            Retrying([&] { return ::unlinkat(directory_.fd(), name_.c_str(), 0); }) != 0) {
          return false;
        }
        state_ = State::kGone;
        return true;
      case State::kReplacedOutright:
        return false;
      case State::kUnnamed:
      case State::kWritten:
      case State::kGone:
        return true;
    }
    return false;
  }
  // Whether the new file stands at its target.
  bool InPlace() const {
    return state_ == State::kHoldsOld || state_ == State::kCreated ||
           state_ == State::kReplacedOutright;
  }
  // Removes the old file that the exchange left under the temporary's name.
  void DropOld() {
    if (state_ == State::kHoldsOld && IsFile(directory_.fd(), temporary_, old_inode_)) {
      Retrying([&] { return ::unlinkat(directory_.fd(), temporary_.c_str(), 0); });
    }
  }
  void Keep() { kept_ = true; }
  const std::string& temporary() const { return temporary_; }

 private:
  enum class State : std::uint8_t {
    kUnnamed,           // being written, without a name: nothing to remove if it stops
    kWritten,           // complete, under the temporary's name
    kHoldsOld,          // in place; the temporary's name holds the file it took the place of
    kCreated,           // in place, where no file stood
    kReplacedOutright,  // in place; what stood there is gone
    kGone,              // created and removed again
  };
  // The file written unnamed gets its temporary's name, its mark first.
  void GiveName() {
    TakeIdentity();
    for (int attempt = 0;; ++attempt) {
      temporary_ = TemporaryName(name_);
      MarkTemporary(fd_.get(), temporary_);
      if (Link() == 0) break;
      if (errno != EEXIST || attempt == 100) Fail("writing");
    }
    state_ = State::kWritten;
  }
  int Link() const {
    if (Retrying([&] {
          return ::linkat(fd_.get(), "", directory_.fd(), temporary_.c_str(), AT_EMPTY_PATH);
        }) == 0) {
      return 0;
    }
    if (errno != ENOENT && errno != EPERM) return -1;
    // Naming an open file needs a privilege that /proc's link to it does not.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    return Retrying([&] {
      return ::linkat(AT_FDCWD, self.c_str(), directory_.fd(), temporary_.c_str(),
                      AT_SYMLINK_FOLLOW);
    });
  }
  void TakeIdentity() {
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) Fail("writing");
    inode_ = info.st_ino;
  }
  int Rename(unsigned flags) const {
    return Retrying([&] {
      return ::renameat2(directory_.fd(), temporary_.c_str(), directory_.fd(), name_.c_str(),
                         flags);
    });
  }
  void Move(unsigned flags) {
    if (Rename(flags) != 0) {
      if (errno == EEXIST) {
        throw FileError(target_.string() + " appeared while it was written; it is left as it is");
      }
      Fail("replacing");
    }
  }
  [[noreturn]] void FailCreating() {
    throw FileError("cannot create a file in " + directory_.path().string() + ": " +
                    ErrnoText(errno));
  }
  [[noreturn]] void Fail(const char* what) {
    throw FileError(std::string(what) + " " + target_.string() + ": " + ErrnoText(errno));
  }

  const LockedDirectory& directory_;
  std::filesystem::path target_;
  std::string name_;
  bool only_if_new_;
  std::string temporary_;
  UniqueFd fd_;
  ino_t inode_ = 0;      // the new file's
  ino_t old_inode_ = 0;  // the file it took the place of
  State state_ = State::kUnnamed;
  bool kept_ = false;
};

}  // namespace

void WriteFilesTogether(std::span<const FileToWrite> files) {
  if (files.empty()) return;
  const std::filesystem::path directory = DirectoryOf(files.front().path);
  std::vector<std::string> names;
  for (const FileToWrite& file : files) {
    if (DirectoryOf(file.path) != directory) {
      throw std::logic_error("files written together must share one directory");
    }
    names.push_back(file.path.filename().string());
  }
  std::optional<LockedDirectory> locked = LockedDirectory::TryLock(directory, LOCK_EX);
  if (!locked) {
    throw FileError("another kvhc is writing " + directory.string() + "; nothing written");
  }
  for (const FileToWrite& file : files) {
    if (std::optional<struct stat> standing =
            Standing(locked->fd(), file.path.filename().string(), file.path);
        standing && S_ISDIR(standing->st_mode)) {
      throw FileError(file.path.string() + " is a directory; nothing written");
    }
  }

  std::vector<std::unique_ptr<TemporaryFile>> temporaries;
  for (const FileToWrite& file : files) {
    temporaries.push_back(std::make_unique<TemporaryFile>(*locked, file));
    temporaries.back()->Write(file);
  }
  {
    SignalsHeldBack held_back;
    for (std::size_t i = 0; i < temporaries.size(); ++i) {
      try {
        temporaries[i]->PutInPlace();
        locked->Flush();
      } catch (const FileError&) {
        // The files already in place go back to what they were, last first; where one cannot,
        // the directory stays part replaced and the new contents still to come stay in their
        // temporaries, the record that `kvhc check` reports and the next write clears.
        bool put_back = true;
        for (std::size_t done = temporaries[i]->InPlace() ? i + 1 : i; done-- > 0 && put_back;) {
          put_back = temporaries[done]->PutBack();
        }
        if (!put_back) {
          for (std::size_t rest = i; rest < temporaries.size(); ++rest) temporaries[rest]->Keep();
        }
        throw;
      }
    }
    // Still held back: a termination request that came during the renames acts once the pair
    // is whole and the old files are gone.
    for (const std::unique_ptr<TemporaryFile>& temporary : temporaries) temporary->DropOld();
  }
  // What a killed write of these names left: only a temporary that carries its own mark goes.
  for (const std::string& leftover : TemporariesIn(locked->fd(), names)) {
    if (CarriesItsMark(locked->fd(), leftover)) {
      Retrying([&] { return ::unlinkat(locked->fd(), leftover.c_str(), 0); });
    }
  }
  locked->Flush();
}

std::vector<Leftover> LeftoverTemporaries(const std::filesystem::path& directory,
                                          std::span<const std::string> names) {
  try {
    std::optional<LockedDirectory> locked = LockedDirectory::TryLock(directory, LOCK_SH);
    if (!locked) return {};  // a write is going on: the temporaries are its own
    std::vector<Leftover> found;
    for (std::string& name : TemporariesIn(locked->fd(), {names.begin(), names.end()})) {
      const bool marked = CarriesItsMark(locked->fd(), name);
      found.push_back({.name = std::move(name), .marked = marked});
    }
    return found;
  } catch (const FileError&) {
    return {};
  }
}

}  // namespace kv::system
