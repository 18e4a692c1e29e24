// A writer's scratch space on the disk: an unnamed file (O_TMPFILE) in the directory where the
// output goes, or the nearest directory above it that exists, so that no name is ever made and
// nothing is left when the process ends, however it ends. Its pages stay in the page cache
// rather than in the process's memory.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>

#include "system/io.h"

namespace kv::system {

class ScratchFile {
 public:
  /// An unnamed file near `place`; none (Usable() false) where the file system cannot make one.
  explicit ScratchFile(const std::filesystem::path& place);

  bool Usable() const { return static_cast<bool>(fd_); }
  /// Writes `size` bytes at `offset`. Throws FileError ("writing the records aside: ...").
  void WriteAt(const void* data, std::size_t size, off_t offset) const;
  /// Reads `size` bytes at `offset`. Throws FileError.
  void ReadAt(void* data, std::size_t size, off_t offset) const;

 private:
  UniqueFd fd_;
};

}  // namespace kv::system
