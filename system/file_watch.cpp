/*
 * Watches one path through inotify and reports in a News whether it changed, went away or came
 * back. With a names_ test the path is a directory whose entries matter; without one it is a
 * single file, watched through its folder. Arm places the watches, kept in spots_, on the path as
 * given and on where its links lead. Take waits, matches events to spots by watch descriptor, and
 * arms again when the folders or links may have shifted; present_ and temporaries_ carry over from
 * one Take to the next.
 */
#include "system/file_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "system/failure.h"
#include "system/temporaries.h"

namespace kv::system {

namespace {

namespace fs = std::filesystem;

// IN_ONLYDIR makes a watch on anything but a directory fail, so each spot is a folder and its
// events name the entries.
constexpr std::uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE |
                                IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// What a folder watched itself going away says.
constexpr std::uint32_t kFolderGone = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

fs::path ParentOf(const fs::path& path) {
  fs::path parent = path.parent_path();
  return parent.empty() ? fs::path("/") : parent;
}

// Whether the entry `name` of `folder` is a symbolic link (a link made in place of another).
bool IsLink(const fs::path& folder, const char* name) {
  struct stat info {};
  return ::lstat((folder / name).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

FileWatch::FileWatch(fs::path path, std::function<bool(std::string_view)> names)
    : path_(fs::absolute(path).lexically_normal()), names_(std::move(names)) {
  // A trailing slash survives normalizing: "/a/b/" becomes "/a/b" here, so that filename() gives
  // the name to look for.
  if (path_.filename().empty()) path_ = path_.parent_path();
  inotify_ = UniqueFd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!inotify_) {
    throw FileError("cannot watch " + path.string() + ": " + std::strerror(errno));
  }
  // Watches come before the first look, so a file that appears between the two steps still leaves
  // an event.
  Arm();
  present_ = Exists();
}

// Something of the wrong kind counts as absent: a file where a directory is wanted, or the
// reverse.
bool FileWatch::Exists() const {
  struct stat info {};
  if (::stat(path_.c_str(), &info) != 0) return false;
  return names_ ? S_ISDIR(info.st_mode) : !S_ISDIR(info.st_mode);
}

// A path that cannot be resolved stands for itself, and Arm then follows just the one.
fs::path FileWatch::Resolved() const {
  std::error_code error;
  fs::path resolved = fs::canonical(path_, error);
  return error ? path_ : resolved;
}

void FileWatch::Disarm() {
  for (const Spot& spot : spots_) ::inotify_rm_watch(inotify_.get(), spot.wd);
  spots_.clear();
}

// Climbs to the nearest folder that can be watched. With only /a standing, a watch for /a/b/c
// lands on /a as kWaiting, and its events make Take arm again, one step closer. Running out of
// watches or memory is not cured by climbing, so it throws at once.
void FileWatch::Add(const fs::path& folder, Role role, std::string name) {
  for (fs::path at = folder;; at = ParentOf(at)) {
    const int wd = ::inotify_add_watch(inotify_.get(), at.c_str(), kMask);
    if (wd >= 0) {
      spots_.push_back(
          {.wd = wd, .role = at == folder ? role : Role::kWaiting, .folder = at, .name = name});
      return;
    }
    if (errno == ENOSPC || errno == ENOMEM || at == ParentOf(at)) {
      throw FileError("cannot watch " + folder.string() + ": " + std::strerror(errno));
    }
  }
}

// Watches the file or directory at `path` and the folder that holds it.
void FileWatch::Follow(const fs::path& path) {
  const fs::path folder = ParentOf(path);
  if (names_) {
    Add(path, Role::kEntries, {});
    Add(folder, Role::kFolderName, path.filename().string());
  } else {
    // The folder is watched, not the file: a save that renames a new file over the old one
    // replaces the inode that a direct watch would be tied to.
    Add(folder, Role::kFile, path.filename().string());
    Add(ParentOf(folder), Role::kFolderName, folder.filename().string());
  }
}

void FileWatch::Arm() {
  Disarm();
  resolved_ = Resolved();
  Follow(path_);
  if (resolved_ != path_) Follow(resolved_);
}

// Reports the end of a write only when the last known temporary goes. With two seen arriving, the
// first to leave changes nothing and the second sets write_ended.
void FileWatch::NoteTemporary(std::string_view name, std::uint32_t mask, News& news) {
  if ((mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
    temporaries_.emplace(name);
  } else if ((mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
    const auto found = temporaries_.find(name);
    if (found == temporaries_.end()) return;  // one made before the watch began
    temporaries_.erase(found);
    if (temporaries_.empty()) news.write_ended = true;
  }
}

FileWatch::News FileWatch::Take(int timeout_ms) {
  News news;
  pollfd wait{.fd = inotify_.get(), .events = POLLIN, .revents = 0};
  // A timeout and a failed or interrupted poll alike give an empty News and leave present_ as it
  // was.
  if (::poll(&wait, 1, timeout_ms) <= 0) return news;
  bool rearm = false;
  for (;;) {
    alignas(inotify_event) char events[8192];
    const ssize_t got = ::read(inotify_.get(), events, sizeof events);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // nothing more waiting
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      // Events vary in length, the name following the header. The step is taken before any
      // `continue` below, which would otherwise read the same event again.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      // The queue overflowed and events were lost, so a change is assumed and the watches are set
      // anew.
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        news.changed = rearm = true;
        continue;
      }
      // No early exit on a match: inotify gives one descriptor per folder, so several spots may
      // share it.
      for (const Spot& spot : spots_) {
        if (spot.wd != event->wd) continue;
        if (spot.role == Role::kWaiting || (event->mask & kFolderGone) != 0) {
          rearm = true;
          continue;
        }
        if (event->len == 0) continue;
        const std::string_view name = event->name;
        // A file just created is not saved yet; its IN_CLOSE_WRITE comes later. A symbolic link is
        // complete when made and brings no such event, so its creation counts.
        const bool saved =
            (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM)) != 0 ||
            ((event->mask & IN_CREATE) != 0 && IsLink(spot.folder, event->name));
        switch (spot.role) {
          case Role::kFile:
            if (name == spot.name && saved) news.changed = true;
            break;
          case Role::kEntries:
            if (names_(name) && (event->mask & IN_CREATE) == 0) news.changed = true;
            if (const std::string_view of = TemporaryOf(name); !of.empty() && names_(of)) {
              NoteTemporary(name, event->mask, news);
            }
            break;
          case Role::kFolderName:
            if (name == spot.name) rearm = true;
            break;
          case Role::kWaiting:
            break;
        }
      }
    }
  }
  // A link that now leads elsewhere is followed there.
  if (news.changed && Resolved() != resolved_) rearm = true;
  if (rearm) {
    Arm();
    // What happened before the new watches stood left no event, so arming again itself counts as a
    // change.
    news.changed = true;
    temporaries_.clear();  // events may have been lost: no write is known to be under way
  }
  // gone and back mark the passage between two states, not the state itself. While the path is
  // absent changed stays false, so a caller is not sent to read it; its return sets back and
  // changed together.
  const bool present = Exists();
  news.gone = present_ && !present;
  news.back = !present_ && present;
  present_ = present;
  if (!present) news.changed = false;
  if (news.back) news.changed = true;
  return news;
}

}  // namespace kv::system
