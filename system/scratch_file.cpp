/*
 * Opens a nameless file once, then moves bytes by explicit offset, so writes and reads share no
 * file position.
 */
#include "system/scratch_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "system/failure.h"

namespace kv::system {

ScratchFile::ScratchFile(const std::filesystem::path& place) {
  std::filesystem::path at = place;
  std::error_code error;
  while (!at.empty() && !std::filesystem::is_directory(at, error)) {
    // With only "out" existing, "out/new/x" climbs to "out/new" and stops at "out". A relative
    // path with no existing part runs empty and becomes ".".
    at = at.has_relative_path() ? at.parent_path() : std::filesystem::path();
  }
  if (at.empty()) at = ".";
  // A failed open throws nothing and leaves fd_ empty, which Usable() reports.
  fd_ =
      UniqueFd(Retrying([&] { return ::open(at.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); }));
}

void ScratchFile::WriteAt(const void* data, std::size_t size, off_t offset) const {
  if (!PwriteFully(fd_.get(), data, size, offset)) {
    throw FileError("writing the records aside: " + std::string(std::strerror(errno)));
  }
}

void ScratchFile::ReadAt(void* data, std::size_t size, off_t offset) const {
  if (PreadFully(fd_.get(), data, size, offset) != static_cast<ssize_t>(size)) {
    throw FileError("reading back the records: " + std::string(std::strerror(errno)));
  }
}

}  // namespace kv::system
