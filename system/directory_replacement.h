// A directory replaced whole, as files_together replaces files: a new directory made beside it
// under a temporary's name and mark (system/temporaries.h), under the lock of the folder that
// holds both, filled by its writer, flushed to the disk, then exchanged with the directory it
// replaces (RENAME_EXCHANGE; renamed into place where none stands) with the signals held back.
// The directory it replaced then stands under the temporary's name, for the writer to empty of
// what it knows to be its own and either remove or keep under a name the user sees. What this
// run made and did not put in place is removed again, and nothing else.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "system/directory_lock.h"
#include "system/io.h"

namespace kv::system {

class DirectoryReplacement {
 public:
  /// Locks the folder that holds `target` (made if missing); the new directory is made when its
  // first file is. Throws FileError (another kvhc writing the folder among the reasons).
  explicit DirectoryReplacement(const std::filesystem::path& target);
  ~DirectoryReplacement();
  DirectoryReplacement(const DirectoryReplacement&) = delete;
  DirectoryReplacement& operator=(const DirectoryReplacement&) = delete;

  const std::filesystem::path& target() const { return target_; }
  /// The new directory's path (before it is put in place). Messages name it.
  std::filesystem::path temporary() const { return folder_.path() / temporary_; }
  /// Creates the file `name` in the new directory, open for writing. Throws FileError.
  UniqueFd Create(const std::string& name);
  /// Flushes the new directory to the disk and puts it in place. Throws FileError.
  void PutInPlace();
  /// After PutInPlace, the directory it replaced, open (-1 when none stood there or it could not
  // be opened: replaced_error() then says why).
  int replaced_fd() const { return replaced_.get(); }
  int replaced_error() const { return replaced_error_; }
  /// Removes the replaced directory when nothing is left in it; else renames it to the first
  // free name of TARGET.kept, TARGET.kept-2, ... and gives that name. Throws FileError.
  std::optional<std::filesystem::path> RemoveOrKeepReplaced();

 private:
  void Make();
  std::filesystem::path KeepReplaced();
  std::filesystem::path target_;
  LockedDirectory folder_;
  std::string temporary_;
  UniqueFd directory_;
  std::vector<std::string> created_;  // the files made in the new directory, in order
  bool in_place_ = false;
  bool replaced_stands_ = false;  // a directory was replaced and stands under the temporary's name
  UniqueFd replaced_;
  int replaced_error_ = 0;
};

}  // namespace kv::system
