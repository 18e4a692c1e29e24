/*
 * Turns a DOS name into a path: the drive prefix picks a directory, then the rest is looked up
 * there without regard to case. The name is checked between these steps, so that only a single
 * plain component reaches the directory search. Bad names and an unready drive B end in
 * RunFailure.
 */
#include "platform/drives.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

#include "platform/ascii.h"
#include "platform/failure.h"

namespace kv::platform {

namespace {}  // namespace

std::optional<std::filesystem::path> FindIgnoringCase(const std::filesystem::path& directory,
                                                      std::string_view name) {
  std::filesystem::path exact = directory / name;
  std::error_code error;
  // symlink_status does not follow a link, so a dangling link with the exact spelling counts as
  // found.
  if (std::filesystem::exists(std::filesystem::symlink_status(exact, error))) return exact;
  std::optional<std::string> best;
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
       it.increment(error)) {
    std::string candidate = it->path().filename().string();
    // Directory order is unspecified, so the smallest name is kept: of KV.hlp and Kv.hlp the first
    // wins, as V sorts before v.
    if (EqualsIgnoringCase(candidate, name) && (!best || candidate < *best)) best = candidate;
  }
  if (!best) return std::nullopt;
  return directory / *best;
}

std::filesystem::path Drives::Resolve(std::string_view dos_name) const {
  std::string name(dos_name);
  std::filesystem::path directory = settings_.current_directory;
  if (name.size() >= 2 && name[1] == ':') {
    char drive = AsciiUpper(name[0]);
    if (drive == 'B') {
      std::error_code error;
      if (!settings_.drive_b || !std::filesystem::is_directory(*settings_.drive_b, error)) {
        throw RunFailure(error_code::kDiskNotReady, "drive B is not ready");
      }
      directory = *settings_.drive_b;
    } else if (drive != 'A') {
      throw RunFailure(error_code::kBadFileNumber, "no such drive in " + name);
    }
    // With the prefix gone, a colon still in the name, as in A:B:X, is refused below.
    name.erase(0, 2);
  }
  if (name.empty()) throw RunFailure(error_code::kFileNotFound, "empty file name");
  if (name.find_first_of("/\\:") != std::string::npos || name == "." || name == "..") {
    throw RunFailure(error_code::kBadFileNumber, "not a plain file name: " + name);
  }
  // A name that matches nothing is opened as spelt, and fails as a file that does not exist.
  return FindIgnoringCase(directory, name).value_or(directory / name);
}

}  // namespace kv::platform
