/*
 * Compares files by device and inode, so that different spellings of a path, hard links and
 * symbolic links all count as the same file. Both RefuseInputAsOutput overloads find the output's
 * identity and hand it to Refuse, which compares the inputs with it; RefuseInputsWithin climbs
 * from each input through the folders above it. A match throws FileError, and no state is kept
 * between calls.
 */
#include "system/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include "system/failure.h"

namespace kv::system {

namespace {

namespace fs = std::filesystem;

std::optional<FileIdentity> Identity(const struct stat& info) {
  return FileIdentity{.device = info.st_dev, .inode = info.st_ino};
}

std::string Shown(const fs::path& input) {
  return input == "-" ? std::string("standard input") : input.string();
}

void Refuse(const std::optional<FileIdentity>& output, const fs::path& shown,
            std::span<const fs::path> inputs) {
  // Needed because two empty optionals compare equal: without it, an output that does not exist
  // yet would match an input that cannot be examined.
  if (!output) return;
  for (const fs::path& input : inputs) {
    if (IdentityOf(input) == output) {
      throw FileError(shown.string() + " is also an input (" + Shown(input) + "); nothing written");
    }
  }
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const fs::path& path) {
  if (path == "-") return IdentityOf(STDIN_FILENO);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return Identity(info);
}

std::optional<FileIdentity> IdentityOf(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  // A pipe or a terminal is read and written as a stream: no file that a write replaces.
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  return Identity(info);
}

void RefuseInputAsOutput(const fs::path& output, const fs::path& shown,
                         std::span<const fs::path> inputs) {
  Refuse(IdentityOf(output), shown, inputs);
}

void RefuseInputAsOutput(int fd, const fs::path& shown, std::span<const fs::path> inputs) {
  Refuse(IdentityOf(fd), shown, inputs);
}

void RefuseInputsWithin(const fs::path& directory, std::span<const fs::path> inputs) {
  struct stat info {};
  // Where no directory stands, nothing would be replaced, so there is nothing to check.
  if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  const std::optional<FileIdentity> replaced = Identity(info);
  for (const fs::path& input : inputs) {
    if (input == "-") continue;
    std::error_code error;
    fs::path at = fs::canonical(input, error);
    if (error) continue;
    // The path is canonical, so each parent is a real folder. For /data/site/a/in.txt the folders
    // compared are /data/site/a, /data/site, /data and /, where no relative part is left and the
    // climb ends.
    while (at.has_relative_path()) {
      at = at.parent_path();
      struct stat above {};
      if (::stat(at.c_str(), &above) == 0 && Identity(above) == replaced) {
        throw FileError(directory.string() + " holds " + input.string() +
                        ", an input of this command, and would be replaced; nothing written");
      }
    }
  }
}

}  // namespace kv::system
