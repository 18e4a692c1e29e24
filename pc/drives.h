// DOS file names to the files the viewer reads. A DOS name is a plain file name, alone or after
// "A:" or "B:": the current drive, or drive B, which may not be ready. A name matches a file
// regardless of case ("KV.HLP" finds kv.hlp): the exact spelling when it exists, else the first
// match in name order.
//
// Two kinds of drive stand behind one interface, DriveSet, with the same names, rules and
// failures, so that the viewer never knows which one it runs on: directories on disk (Drives;
// the current drive is the directory open as a descriptor, so files are opened relative to it
// and the length of its path does not matter) and files held in memory (MemoryDrives).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "system/io.h"

namespace kv::pc {

class ByteSource;  // pc/files.h

enum class DosDrive : std::uint8_t { kCurrent, kB };

// A DOS name taken apart and checked: its drive, and a plain file name that is not empty.
struct DosName {
  DosDrive drive = DosDrive::kCurrent;
  std::string name;
};

class DriveSet {
 public:
  virtual ~DriveSet() = default;

  // Opens `dos_name` (such as "KV.IDX" or "B:KV.IDX") for reading. Raises RunFailure: 53 for an
  // empty name or one that no file has, 71 for drive B when it is not ready, 52 for a name that
  // is not a plain file name (a path separator, a drive other than A or B), 75 for something
  // that is not a regular file, and the code of the system's error for any other failure.
  std::unique_ptr<ByteSource> Open(std::string_view dos_name) const;

 protected:
  // The rules every drive shares, in their order: the drive (52), its readiness (71), the
  // file name (53 when empty, 52 when it is not plain).
  DosName Parse(std::string_view dos_name) const;
  // Raises RunFailure 71 when drive B is not ready.
  virtual void RequireDriveBReady() const = 0;
  // Opens a checked name on a drive that is ready.
  virtual std::unique_ptr<ByteSource> OpenOn(const DosName& name) const = 0;
};

struct DriveSettings {
  std::filesystem::path current_directory = ".";
  std::optional<std::filesystem::path> drive_b;  // unset: drive B is not ready
};

// The entry of `directory` named `name` regardless of case: the exact spelling when it exists,
// else the first match in name order; nothing when there is none.
std::optional<std::filesystem::path> FindIgnoringCase(const std::filesystem::path& directory,
                                                      std::string_view name);
// The same within the directory open as `directory_fd`: the entry's name.
std::optional<std::string> FindIgnoringCaseAt(int directory_fd, std::string_view name);

// Drives on disk: the current drive is a directory opened once, here; drive B is a directory
// named by a setting (relative to the current directory of the process), looked for at every
// use, as a floppy drive may be ready at one time and not at another.
class Drives : public DriveSet {
 public:
  explicit Drives(DriveSettings settings);

  // The path for a DOS name, with the failures of Open for a name it refuses. A name that
  // matches nothing is spelt as given (opening it then fails as a missing file).
  std::filesystem::path Resolve(std::string_view dos_name) const;

 protected:
  void RequireDriveBReady() const override;
  std::unique_ptr<ByteSource> OpenOn(const DosName& name) const override;

 private:
  // The directory of `drive`, open: the current drive's own descriptor, or drive B's opened
  // now (held in `opened`).
  int DirectoryOf(DosDrive drive, system::UniqueFd& opened) const;

  DriveSettings settings_;
  system::UniqueFd current_;           // the current drive's directory (none where it is ".")
  int current_error_ = 0;              // why it could not be opened, when it could not
  bool in_working_directory_ = false;  // the current drive is ".": opened from AT_FDCWD
};

// Drives in memory: files by name on the current drive and, when it is ready, on drive B.
class MemoryDrives : public DriveSet {
 public:
  using Files = std::map<std::string, std::string>;  // name, bytes

  explicit MemoryDrives(const Files& current, const std::optional<Files>& drive_b = std::nullopt);
  using Sources = std::map<std::string, std::shared_ptr<const ByteSource>>;  // name, file
  /// Files read where they lie (each a ByteSource, shared by every open), on the current drive;
  /// drive B not ready.
  explicit MemoryDrives(Sources current);

 protected:
  void RequireDriveBReady() const override;
  std::unique_ptr<ByteSource> OpenOn(const DosName& name) const override;

 private:
  using Held = Sources;
  static Held Hold(const Files& files);
  Held current_;
  std::optional<Held> drive_b_;
};

}  // namespace kv::pc
