// The temporaries kvhc writes beside a user's files, named and marked so that no one can take a
// user's file for one: "." NAME ".kvhc-" and six letters or digits, and, where the file system
// keeps extended attributes, the attribute user.kvhc.temporary holding that very name. A file is
// only ever removed as a leftover when both hold: a user's ".notes.txt.orig01" is neither, and a
// file that once was a temporary and was renamed since carries a name that is not its mark. The
// file a temporary takes the place of is marked too, just before it takes the temporary's name,
// since it is only held there until the write that replaced it is complete.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kv::system {

/// A new temporary's name for a file named `name`, six letters or digits drawn at random.
std::string TemporaryName(std::string_view name);
/// Whether `entry` is named as a temporary for `name` (letter case as it is).
bool NamedAsTemporaryOf(std::string_view entry, std::string_view name);
/// The name `entry` is named as a temporary of (".KV.HLP.kvhc-a1b2c3": "KV.HLP"), or empty.
std::string_view TemporaryOf(std::string_view entry);
/// Marks the file open at `fd` as the temporary `entry`; false where the file system cannot.
bool MarkTemporary(int fd, std::string_view entry);
/// Marks the file at `path` (not followed through a link) as the temporary `entry`, the name it
// is about to take.
bool MarkTemporary(const std::filesystem::path& path, std::string_view entry);
/// Whether the entry `entry` of the directory open at `directory_fd` carries its own mark.
bool CarriesItsMark(int directory_fd, std::string_view entry);
/// The entries of the directory open at `directory_fd` named as temporaries of any of `names`.
std::vector<std::string> TemporariesIn(int directory_fd, const std::vector<std::string>& names);

}  // namespace kv::system
