// No input is ever an output: a file known by its device and inode (followed through links), and
// the refusal, before anything is written, of an output that is one of a command's inputs or a
// directory to be replaced that holds one.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <span>

namespace kv::system {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// The file `path` names in the end ("-": standard input); none where nothing is there.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);
/// The file open at `fd`; none when it cannot be asked.
std::optional<FileIdentity> IdentityOf(int fd);

/// Refuses (FileError: "OUTPUT is also an input (INPUT); nothing written") an output that is
// the same file as an input. `output` names the file the output replaces (`shown` in the
// message); an output that does not exist yet is none of them.
void RefuseInputAsOutput(const std::filesystem::path& output, const std::filesystem::path& shown,
                         std::span<const std::filesystem::path> inputs);
/// The same for an output written to the descriptor `fd` (standard output), named `shown`.
void RefuseInputAsOutput(int fd, const std::filesystem::path& shown,
                         std::span<const std::filesystem::path> inputs);
/// Refuses a directory that is to be replaced whole when an input lies in it or below it.
void RefuseInputsWithin(const std::filesystem::path& directory,
                        std::span<const std::filesystem::path> inputs);

}  // namespace kv::system
