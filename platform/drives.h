// DOS file names to paths. The current drive is the current directory; drive B is a directory
// named by a setting. A name matches a file regardless of case ("KV.HLP" finds kv.hlp).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace kv::platform {

struct DriveSettings {
  std::filesystem::path current_directory = ".";
  std::optional<std::filesystem::path> drive_b;  // unset: drive B is not ready
};

// The entry of `directory` named `name` regardless of case: the exact spelling when it exists,
// else the first match in name order; nothing when there is none.
std::optional<std::filesystem::path> FindIgnoringCase(const std::filesystem::path& directory,
                                                      std::string_view name);

class Drives {
 public:
  explicit Drives(DriveSettings settings) : settings_(std::move(settings)) {}

  // The path for a DOS name such as "KV.IDX" or "B:KV.IDX". Raises RunFailure: 53 for an
  // empty name, 71 for drive B without a directory, 52 for a name that is not a plain file
  // name (a path separator, a drive other than A or B).
  std::filesystem::path Resolve(std::string_view dos_name) const;

 private:
  DriveSettings settings_;
};

}  // namespace kv::platform
