#include "system/files_together.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <random>

#include "system/ascii.h"
#include "system/io.h"

namespace kv::system {

namespace {

constexpr std::size_t kUniqueLetters = 6;

std::string ErrnoText(int error) {
  return std::strerror(error);
}

std::filesystem::path DirectoryOf(const std::filesystem::path& file) {
  std::filesystem::path directory = file.parent_path();
  return directory.empty() ? std::filesystem::path(".") : directory;
}

// A temporary file beside its target, removed again unless it was renamed into place or is
// kept as the record of a write that stopped half way.
class TemporaryFile {
 public:
  explicit TemporaryFile(const FileToWrite& file)
      : target_(file.path), only_if_new_(file.only_if_new) {
    const std::filesystem::path directory = DirectoryOf(target_);
    const std::string prefix = (directory / ("." + target_.filename().string() + ".")).string();
    // Created with 0666, so that the umask applies as it does to any new file; a file that is
    // replaced passes its own permissions on below.
    constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
    for (int attempt = 0; fd_ < 0; ++attempt) {
      std::string path = prefix;
      for (std::size_t i = 0; i < kUniqueLetters; ++i) path += kLetters[letter(random)];
      fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (fd_ >= 0) {
        path_ = path;
      } else if (errno != EEXIST || attempt == 100) {
        throw FileError("cannot create a file in " + directory.string() + ": " + ErrnoText(errno));
      }
    }
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (state_ == State::kWritten && !kept_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void Write(const FileToWrite& file) {
    if (file.produce) {
      DescriptorWriteBuffer buffer(fd_, "writing " + target_.string());
      ProduceInto(buffer, file.produce);
    } else if (!WriteFully(fd_, file.contents.data(), file.contents.size())) {
      Fail("writing");
    }
    struct stat replaced {};
    if (::stat(target_.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
      // The replaced file's owner and group where we may give them (who may not give a file
      // away may still give it a group of their own; failing both, the file stays ours), then
      // its permissions. Set-user-ID and set-group-ID bits are never carried over: what kvhc
      // writes is never a program.
      [[maybe_unused]] const bool kept =
          ::fchown(fd_, replaced.st_uid, replaced.st_gid) == 0 ||
          ::fchown(fd_, static_cast<uid_t>(-1), replaced.st_gid) == 0;
      if (::fchmod(fd_, replaced.st_mode & 0777) != 0) Fail("writing");
    }
    if (::fsync(fd_) != 0) Fail("writing");
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail("writing");
  }
  // Puts the new file in place. A regular file (or a link) that stands there is exchanged with
  // the temporary, which then holds the old file until the write is complete, so that a later
  // failure can put it back; where the file system cannot exchange, it is replaced outright.
  void PutInPlace() {
    struct stat standing {};
    const bool exists = ::lstat(target_.c_str(), &standing) == 0;
    if (only_if_new_) {
      Move(RENAME_NOREPLACE);
    } else if (exists && (S_ISREG(standing.st_mode) || S_ISLNK(standing.st_mode)) &&
               ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) ==
                   0) {
      state_ = State::kHoldsOld;
    } else {
      Move(exists ? 0 : RENAME_NOREPLACE);
      state_ = exists ? State::kReplacedOutright : State::kCreated;
    }
  }
  // Puts back what stood at the target before PutInPlace; false when that cannot be done.
  bool PutBack() {
    switch (state_) {
      case State::kHoldsOld:
        if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) != 0)
          return false;
        state_ = State::kWritten;
        return true;
      case State::kCreated:
        if (::unlink(target_.c_str()) != 0) return false;
        state_ = State::kGone;
        return true;
      case State::kReplacedOutright:
        return false;
      case State::kWritten:
      case State::kGone:
        return true;
    }
    return false;
  }
  // Whether the new file stands at its target.
  bool InPlace() const { return state_ != State::kWritten && state_ != State::kGone; }
  // Removes the old file that the exchange left under the temporary's name.
  void DropOld() {
    if (state_ == State::kHoldsOld) ::unlink(path_.c_str());
  }
  void Keep() { kept_ = true; }

 private:
  enum class State : std::uint8_t {
    kWritten,           // complete, under the temporary's name
    kHoldsOld,          // in place; the temporary's name holds the file it took the place of
    kCreated,           // in place, where no file stood
    kReplacedOutright,  // in place; what stood there is gone
    kGone,              // created and removed again
  };
  void Move(unsigned flags) {
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), flags) != 0) {
      if (errno == EEXIST) {
        throw FileError(target_.string() + " appeared while it was written; it is left as it is");
      }
      Fail("replacing");
    }
    state_ = State::kCreated;
  }
  [[noreturn]] void Fail(const char* what) {
    throw FileError(std::string(what) + " " + target_.string() + ": " + ErrnoText(errno));
  }
  std::filesystem::path target_;
  bool only_if_new_;
  std::string path_;
  int fd_ = -1;
  State state_ = State::kWritten;
  bool kept_ = false;
};

// Whether `entry` is a temporary that a write of `name` makes: "." NAME "." and six letters or
// digits.
bool IsTemporaryOf(std::string_view entry, std::string_view name) {
  if (entry.size() != name.size() + 2 + kUniqueLetters || entry.front() != '.' ||
      entry[name.size() + 1] != '.' || !EqualsIgnoringCase(entry.substr(1, name.size()), name)) {
    return false;
  }
  return std::all_of(entry.end() - kUniqueLetters, entry.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// A directory a writer writes into, open and locked (flock) while this lives: one writer at a
// time in a directory, and a lock left by a killed writer goes with it.
class LockedDirectory {
 public:
  // Nothing when another writer holds the lock. Throws FileError when the directory cannot be
  // opened.
  static std::optional<LockedDirectory> TryLock(const std::filesystem::path& directory,
                                                int operation) {
    UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) throw FileError("cannot open " + directory.string() + ": " + ErrnoText(errno));
    while (::flock(fd.get(), operation | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return std::nullopt;
      if (errno != EINTR) {
        throw FileError("cannot lock " + directory.string() + ": " + ErrnoText(errno));
      }
    }
    return LockedDirectory(std::move(fd));
  }

  int fd() const { return fd_.get(); }

  // Flushes the directory's entries to the disk (renames included).
  void Flush(const std::filesystem::path& directory) const {
    if (::fsync(fd_.get()) != 0 && errno != EINVAL) {
      throw FileError("flushing " + directory.string() + ": " + ErrnoText(errno));
    }
  }

  std::vector<std::string> Temporaries(std::span<const std::string> names) const {
    std::vector<std::string> found;
    UniqueFd listing(::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* entries = listing ? ::fdopendir(listing.get()) : nullptr;
    if (entries == nullptr) return found;
    listing.Release();  // closedir closes it
    while (const dirent* entry = ::readdir(entries)) {
      std::string_view candidate = entry->d_name;
      if (std::any_of(names.begin(), names.end(),
                      [&](const std::string& name) { return IsTemporaryOf(candidate, name); })) {
        found.emplace_back(candidate);
      }
    }
    ::closedir(entries);
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  explicit LockedDirectory(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// Holds back every signal that can be held back, for as long as it lives: a signal sent
// meanwhile acts when it goes.
class SignalsHeldBack {
 public:
  SignalsHeldBack() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalsHeldBack() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeldBack(const SignalsHeldBack&) = delete;
  SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace

DescriptorWriteBuffer::DescriptorWriteBuffer(int fd, std::string failure)
    : fd_(fd), failure_(std::move(failure)) {
  setp(buffer_, buffer_ + sizeof buffer_);
}

void DescriptorWriteBuffer::Put(const char* data, std::size_t size) {
  if (error_ == 0 && !WriteFully(fd_, data, size)) error_ = errno;
  if (error_ != 0) throw FileError(failure_ + ": " + ErrnoText(error_));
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
  stream.exceptions(std::ios::badbit);
  produce(stream);
  buffer.Flush();  // throws the failure of a write that the stream kept to itself
  // A producer that turned the stream's exceptions off and failed it some other way.
  if (stream.bad()) throw FileError("the output could not be made whole");
}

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

  std::vector<std::unique_ptr<TemporaryFile>> temporaries;
  for (const FileToWrite& file : files) {
    temporaries.push_back(std::make_unique<TemporaryFile>(file));
    temporaries.back()->Write(file);
  }
  {
    SignalsHeldBack held_back;
    for (std::size_t i = 0; i < temporaries.size(); ++i) {
      try {
        temporaries[i]->PutInPlace();
        locked->Flush(directory);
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
  for (const std::string& leftover : locked->Temporaries(names)) {
    ::unlinkat(locked->fd(), leftover.c_str(), 0);
  }
  locked->Flush(directory);
}

std::vector<std::string> LeftoverTemporaries(const std::filesystem::path& directory,
                                             std::span<const std::string> names) {
  try {
    std::optional<LockedDirectory> locked = LockedDirectory::TryLock(directory, LOCK_SH);
    if (!locked) return {};  // a write is going on: the temporaries are its own
    return locked->Temporaries(names);
  } catch (const FileError&) {
    return {};
  }
}

}  // namespace kv::system
