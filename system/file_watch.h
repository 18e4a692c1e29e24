// The one watch on files that both programs follow (kvhc build --watch, kvhelp --preview
// --watch): the kernel's file change notification (inotify) on the folder of a file, or on a
// directory for the entries a caller names, that survives what happens to them. A file that is
// a symbolic link is watched where it leads as well as where the link is (and again where a new
// link leads); a folder that is removed, renamed or replaced is watched again where its path now
// leads, and while nothing is there, the nearest folder above that is, until it is back; a queue
// that overflowed counts as a change, since a save may be among the events lost. Nothing here
// polls a file: the descriptor is readable when something happened.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "system/io.h"

namespace kv::system {

class FileWatch {
 public:
  /// What happened since the last Take.
  struct News {
    bool changed = false;  // the file (or a named entry) was saved, or may have been
    bool gone = false;     // it was there and is not any more (told once)
    bool back = false;     // it was gone and is there again (also a change)
    // kvhc's write of the named entries is complete: every temporary it made of them (named
    // as system/temporaries names them) since the last write ended is gone again, renamed
    // into place or removed. A write by anything else never says so.
    bool write_ended = false;
  };

  /// Watches the file `path`, or with `names`, the entries of the directory `path` it accepts.
  // Throws FileError when the kernel's notification cannot be had.
  explicit FileWatch(std::filesystem::path path, std::function<bool(std::string_view)> names = {});

  /// The descriptor that is readable when something happened.
  int fd() const { return inotify_.get(); }
  /// Whether the file (or directory) is there, as last looked at.
  bool present() const { return present_; }
  /// Whether kvhc is writing the named entries, as far as the events taken tell: temporaries of
  // them made since the watch began are still there.
  bool writing() const { return !temporaries_.empty(); }
  /// Takes every event waiting, waiting at most `timeout_ms` (-1: for ever) for the first.
  News Take(int timeout_ms);

 private:
  // What the events of a watched folder mean.
  enum class Role : std::uint8_t {
    kFile,        // `name` is the file watched
    kEntries,     // the directory watched: its entries that `names_` accepts
    kFolderName,  // `name` is a watched folder: it was replaced, renamed or removed
    kWaiting,     // the nearest folder that exists above one that does not
  };
  struct Spot {
    int wd = -1;
    Role role = Role::kFile;
    std::filesystem::path folder;
    std::string name;
  };

  void Arm();
  void Disarm();
  // An event of `mask` for the temporary `name` of a named entry.
  void NoteTemporary(std::string_view name, std::uint32_t mask, News& news);
  void Add(const std::filesystem::path& folder, Role role, std::string name);
  void Follow(const std::filesystem::path& path);
  bool Exists() const;
  std::filesystem::path Resolved() const;

  std::filesystem::path path_;
  std::function<bool(std::string_view)> names_;
  UniqueFd inotify_;
  std::vector<Spot> spots_;
  std::filesystem::path resolved_;
  bool present_ = false;
  // The temporaries of named entries made and not yet gone, by name.
  std::set<std::string, std::less<>> temporaries_;
};

}  // namespace kv::system
