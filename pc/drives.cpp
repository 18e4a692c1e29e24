#include "pc/drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pc/files.h"
#include "system/ascii.h"
#include "system/failure.h"

namespace kv::pc {

namespace {

constexpr std::string_view kDriveBPrefix = "B:";

// A directory opened for reading its entries, or, where it may be searched but not read, for
// opening names in it only.
system::UniqueFd OpenDirectory(int at, const char* path) {
  system::UniqueFd fd(
      system::Retrying([&] { return ::openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!fd && errno == EACCES) {
    fd = system::UniqueFd(
        system::Retrying([&] { return ::openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC); }));
  }
  return fd;
}

}  // namespace

std::unique_ptr<ByteSource> DriveSet::Open(std::string_view dos_name) const {
  return OpenOn(Parse(dos_name));
}

DosName DriveSet::Parse(std::string_view dos_name) const {
  DosName parsed{.drive = DosDrive::kCurrent, .name = std::string(dos_name)};
  if (dos_name.size() >= 2 && dos_name[1] == ':') {
    char drive = system::AsciiUpper(dos_name[0]);
    if (drive == 'B') {
      RequireDriveBReady();
      parsed.drive = DosDrive::kB;
    } else if (drive != 'A') {
      throw system::RunFailure(system::error_code::kBadFileNumber,
                               "no such drive in " + parsed.name);
    }
    parsed.name.erase(0, 2);
  }
  const std::string& name = parsed.name;
  if (name.empty()) throw system::RunFailure(system::error_code::kFileNotFound, "empty file name");
  if (name.find_first_of("/\\:") != std::string::npos || name == "." || name == "..") {
    throw system::RunFailure(system::error_code::kBadFileNumber, "not a plain file name: " + name);
  }
  return parsed;
}

std::optional<std::string> FindIgnoringCaseAt(int directory_fd, std::string_view name) {
  std::string exact(name);
  struct stat info {};
  if (::fstatat(directory_fd, exact.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return exact;
  system::UniqueFd listing(system::Retrying(
      [&] { return ::openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!listing) return std::nullopt;
  DIR* entries = ::fdopendir(listing.get());
  if (entries == nullptr) return std::nullopt;
  listing.Release();  // closedir closes it
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(entries)) {
    std::string_view candidate = entry->d_name;
    if (system::EqualsIgnoringCase(candidate, name) && (!best || candidate < *best)) {
      best = std::string(candidate);
    }
  }
  ::closedir(entries);
  return best;
}

std::optional<std::filesystem::path> FindIgnoringCase(const std::filesystem::path& directory,
                                                      std::string_view name) {
  system::UniqueFd fd = OpenDirectory(AT_FDCWD, directory.c_str());
  if (!fd) return std::nullopt;
  std::optional<std::string> found = FindIgnoringCaseAt(fd.get(), name);
  if (!found) return std::nullopt;
  return directory / *found;
}

Drives::Drives(DriveSettings settings) : settings_(std::move(settings)) {
  // The process's own working directory (which it never changes) needs no descriptor of its
  // own: its files are opened from it as it is, one call fewer.
  in_working_directory_ = settings_.current_directory.native() == ".";
  if (in_working_directory_) return;
  current_ = OpenDirectory(AT_FDCWD, settings_.current_directory.c_str());
  if (!current_) current_error_ = errno;
}

void Drives::RequireDriveBReady() const {
  system::UniqueFd opened;
  DirectoryOf(DosDrive::kB, opened);
}

int Drives::DirectoryOf(DosDrive drive, system::UniqueFd& opened) const {
  if (drive == DosDrive::kCurrent) {
    if (in_working_directory_) return AT_FDCWD;
    if (!current_) system::FailWithErrno(current_error_, "opening the current drive's directory");
    return current_.get();
  }
  if (!settings_.drive_b)
    throw system::RunFailure(system::error_code::kDiskNotReady, "drive B is not ready");
  opened = OpenDirectory(AT_FDCWD, settings_.drive_b->c_str());
  if (!opened) {
    // A directory that is not there is a drive without its disk; anything else is a failure
    // of the drive itself.
    if (errno == ENOENT || errno == ENOTDIR) {
      throw system::RunFailure(system::error_code::kDiskNotReady, "drive B is not ready");
    }
    system::FailWithErrno(errno, "opening drive B");
  }
  return opened.get();
}

std::filesystem::path Drives::Resolve(std::string_view dos_name) const {
  DosName parsed = Parse(dos_name);
  std::filesystem::path directory =
      parsed.drive == DosDrive::kB ? *settings_.drive_b : settings_.current_directory;
  return FindIgnoringCase(directory, parsed.name).value_or(directory / parsed.name);
}

std::unique_ptr<ByteSource> Drives::OpenOn(const DosName& name) const {
  system::UniqueFd opened;
  int directory = DirectoryOf(name.drive, opened);
  const std::string prefix = name.drive == DosDrive::kB ? std::string(kDriveBPrefix) : "";
  // The exact spelling first, where it nearly always is: one call instead of a look and an
  // open. Where it cannot be opened, the name is matched as the rule says and opened again, so
  // that every failure is the one the rule gives.
  if (system::UniqueFd exact = OpenForReadingAt(directory, name.name)) {
    const std::string shown = prefix + name.name;
    const std::int64_t size = RequireRegularFile(exact, shown);
    return std::make_unique<DescriptorSource>(std::move(exact), shown, size);
  }
  std::string found = FindIgnoringCaseAt(directory, name.name).value_or(name.name);
  return OpenRegularSource(directory, found, prefix + found);
}

MemoryDrives::MemoryDrives(const Files& current, const std::optional<Files>& drive_b)
    : current_(Hold(current)) {
  if (drive_b) drive_b_ = Hold(*drive_b);
}

MemoryDrives::MemoryDrives(Sources current) : current_(std::move(current)) {}

MemoryDrives::Held MemoryDrives::Hold(const Files& files) {
  Held held;
  for (const auto& [name, bytes] : files) {
    held.emplace(name, std::make_shared<const MemorySource>(
                           std::make_shared<const std::string>(bytes), name));
  }
  return held;
}

void MemoryDrives::RequireDriveBReady() const {
  if (!drive_b_)
    throw system::RunFailure(system::error_code::kDiskNotReady, "drive B is not ready");
}

std::unique_ptr<ByteSource> MemoryDrives::OpenOn(const DosName& name) const {
  const Held& files = name.drive == DosDrive::kB ? *drive_b_ : current_;
  auto found = files.find(name.name);
  if (found == files.end()) {
    // std::map keeps names in order, so the first match is the one the disk would choose.
    for (found = files.begin(); found != files.end(); ++found) {
      if (system::EqualsIgnoringCase(found->first, name.name)) break;
    }
  }
  std::string shown =
      (name.drive == DosDrive::kB ? std::string(kDriveBPrefix) : std::string()) + name.name;
  if (found == files.end()) system::FailWithErrno(ENOENT, "opening " + shown);
  return std::make_unique<SharedSource>(found->second, shown);
}

}  // namespace kv::pc
