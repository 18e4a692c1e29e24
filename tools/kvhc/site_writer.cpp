#include "tools/kvhc/site_writer.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>

#include "system/io.h"

namespace kv::kvhc {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kManifestHeading = "kvhc export manifest 1";
constexpr std::size_t kMostSiteFileBytes = 64u << 20;
constexpr std::size_t kReadBytes = 64u << 10;

[[noreturn]] void FailWriting(const std::string& what, int error) {
  throw system::FileError(what + ": " + std::strerror(error));
}

std::string Hex(std::uint64_t value) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kHex[value & 0xF];
  return text;
}

// Each file created new in the temporary directory and written in buffered pieces, its hash
// and its line of the manifest made as it goes.
class FileWriter final : public SiteOutput {
 public:
  explicit FileWriter(fs::path directory) : directory_(std::move(directory)) {
    buffer_.reserve(kBufferBytes);
  }

  void BeginFile(const std::string& name) override {
    path_ = directory_ / name;
    name_ = name;
    fd_ = system::UniqueFd(
        ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd_) FailWriting("cannot create " + path_.string(), errno);
    hash_ = Fnv1a64({});
  }

  void Write(std::string_view bytes) override {
    hash_ = Fnv1a64(bytes, hash_);
    if (buffer_.size() + bytes.size() > kBufferBytes) Drain();
    if (bytes.size() >= kBufferBytes) {
      Put(bytes);
    } else {
      buffer_.append(bytes);
    }
  }

  void EndFile() override {
    Drain();
    if (::close(fd_.Release()) != 0) FailWriting("cannot write " + path_.string(), errno);
    manifest += Hex(hash_) + " " + name_ + "\n";
    hashes[name_] = hash_;
  }

  std::string manifest = std::string(kManifestHeading) + "\n";
  std::map<std::string, std::uint64_t> hashes;  // each file's, by name

 private:
  static constexpr std::size_t kBufferBytes = 64u << 10;

  void Put(std::string_view bytes) {
    if (!system::WriteFully(fd_.get(), bytes.data(), bytes.size()))
      FailWriting("cannot write " + path_.string(), errno);
  }
  void Drain() {
    Put(buffer_);
    buffer_.clear();
  }

  fs::path directory_;
  fs::path path_;
  std::string name_;
  system::UniqueFd fd_;
  std::uint64_t hash_ = 0;
  std::string buffer_;
};

// The regular file `name` in `directory` (not followed through a link), open, when it is one.
system::UniqueFd OpenRegularFile(const fs::path& directory, const std::string& name) {
  system::UniqueFd fd(
      ::open((directory / name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return fd;
}

// The bytes of the regular file `name` in `directory`, when it is one and not too large to be
// a site's.
std::optional<std::string> ReadRegularFile(const fs::path& directory, const std::string& name) {
  system::UniqueFd fd = OpenRegularFile(directory, name);
  std::string bytes;
  if (!fd || !system::ReadToEnd(fd.get(), bytes, kMostSiteFileBytes) ||
      bytes.size() > kMostSiteFileBytes) {
    return std::nullopt;
  }
  return bytes;
}

// The hash of what ReadRegularFile would read, read a block at a time so that a long page of
// an earlier site is never held whole.
std::optional<std::uint64_t> HashOfRegularFile(const fs::path& directory, const std::string& name) {
  system::UniqueFd fd = OpenRegularFile(directory, name);
  if (!fd) return std::nullopt;
  const auto buffer = std::make_unique_for_overwrite<char[]>(kReadBytes);
  std::uint64_t hash = Fnv1a64({});
  for (std::size_t read = 0;;) {
    const ssize_t got = system::ReadOnce(fd.get(), buffer.get(), kReadBytes);
    if (got < 0) return std::nullopt;
    if (got == 0) return hash;
    read += static_cast<std::size_t>(got);
    if (read > kMostSiteFileBytes) return std::nullopt;
    hash = Fnv1a64({buffer.get(), static_cast<std::size_t>(got)}, hash);
  }
}

// Whether the regular files `name` in `directory` and in `other` hold the same bytes, neither
// too large to be a site's.
bool SameRegularFiles(const fs::path& directory, const fs::path& other, const std::string& name) {
  system::UniqueFd one = OpenRegularFile(directory, name);
  system::UniqueFd two = OpenRegularFile(other, name);
  if (!one || !two) return false;
  const auto buffers = std::make_unique_for_overwrite<char[]>(2 * kReadBytes);
  char* const mine = buffers.get();
  char* const theirs = mine + kReadBytes;
  for (std::size_t read = 0;;) {
    const ssize_t got = system::ReadFully(one.get(), mine, kReadBytes);
    const ssize_t other_got = system::ReadFully(two.get(), theirs, kReadBytes);
    if (got < 0 || got != other_got) return false;
    if (got == 0) return true;
    read += static_cast<std::size_t>(got);
    if (read > kMostSiteFileBytes ||
        std::memcmp(mine, theirs, static_cast<std::size_t>(got)) != 0) {
      return false;
    }
  }
}

// The manifest's files and hashes; nothing when `text` is no manifest.
std::optional<std::map<std::string, std::string>> ParseManifest(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kManifestHeading) return std::nullopt;
  std::map<std::string, std::string> files;
  while (std::getline(lines, line)) {
    if (line.size() < 18 || line[16] != ' ') return std::nullopt;
    std::string hash = line.substr(0, 16);
    std::string name = line.substr(17);
    if (hash.find_first_not_of("0123456789abcdef") != std::string::npos ||
        name.find('/') != std::string::npos || name == "." || name == ".." ||
        name == kManifestName || !files.emplace(name, hash).second) {
      return std::nullopt;
    }
  }
  return files;
}

// The names in `directory`, in name order.
std::vector<std::string> Entries(const fs::path& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
    names.push_back(entry.path().filename().string());
  }
  if (error) throw system::FileError("cannot read " + directory.string() + ": " + error.message());
  std::sort(names.begin(), names.end());
  return names;
}

// An earlier export found in a directory: its files, and the hash its manifest gives each.
struct EarlierSite {
  std::vector<std::string> names;  // every file there, the manifest too, in name order
  std::map<std::string, std::string> hashes;
};

// Throws FileError for the first of `names` (of the earlier export in `directory`) that was
// changed since it was exported. A file the new site in `written` holds alike, as the
// writer's `written_hashes` tells and byte for byte, has that file's hash and is not read
// through the hash again: an export repeated over itself hashes each file once.
void RequireUnchanged(const fs::path& directory, std::span<const std::string> names,
                      const std::map<std::string, std::string>& hashes,
                      const fs::path* written = nullptr,
                      const std::map<std::string, std::uint64_t>* written_hashes = nullptr) {
  for (const std::string& name : names) {
    if (name == kManifestName) continue;
    const std::string& expected = hashes.at(name);
    if (written != nullptr) {
      auto found = written_hashes->find(name);
      if (found != written_hashes->end() && Hex(found->second) == expected &&
          SameRegularFiles(directory, *written, name)) {
        continue;
      }
    }
    const std::optional<std::uint64_t> hash = HashOfRegularFile(directory, name);
    if (!hash || Hex(*hash) != expected) {
      throw system::FileError(
          (directory / name).string() +
          " was changed since kvhc export wrote it; nothing written (move it away, "
          "or choose an empty or new directory)");
    }
  }
}

// The earlier export in `directory` that may be removed with it, when it holds that export and
// nothing else: all its files, which RequireUnchanged then finds unchanged; none for a directory
// that is empty or not there. Throws FileError naming the first file that stands in the way.
EarlierSite EarlierExport(const fs::path& directory) {
  struct stat info {};
  if (::lstat(directory.c_str(), &info) != 0) {
    if (errno == ENOENT) return {};
    FailWriting("cannot examine " + directory.string(), errno);
  }
  if (S_ISLNK(info.st_mode)) {
    throw system::FileError(directory.string() +
                            " is a link; nothing written (name the directory it leads to)");
  }
  if (!S_ISDIR(info.st_mode)) {
    throw system::FileError(directory.string() + " exists and is not a directory; nothing written");
  }
  EarlierSite earlier{.names = Entries(directory), .hashes = {}};
  if (earlier.names.empty()) return {};
  std::optional<std::map<std::string, std::string>> manifest;
  if (std::optional<std::string> text = ReadRegularFile(directory, std::string(kManifestName))) {
    manifest = ParseManifest(*text);
    if (!manifest) {
      throw system::FileError(
          (directory / kManifestName).string() +
          " is not the manifest of an export; nothing written (choose an empty or "
          "new directory)");
    }
  }
  const std::span<const std::string> names = earlier.names;
  for (std::size_t at = 0; at < names.size(); ++at) {
    const std::string& name = names[at];
    if (name == kManifestName && manifest) continue;
    if (!manifest || !manifest->contains(name)) {
      // A file before it that was changed is the first to stand in the way.
      if (manifest) RequireUnchanged(directory, names.first(at), *manifest);
      throw system::FileError(directory.string() + " holds " + name +
                              ", which no export wrote; nothing written (choose an empty or new "
                              "directory)");
    }
  }
  earlier.hashes = std::move(*manifest);
  return earlier;
}

}  // namespace

std::uint64_t Fnv1a64(std::string_view bytes, std::uint64_t hash) {
  constexpr std::uint64_t kPrime = 0x100000001b3u;
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const end = at + bytes.size();
  // Eight bytes a round, so that the loop's own steps do not add to each byte's.
  for (; end - at >= 8; at += 8) {
    for (int i = 0; i < 8; ++i) hash = (hash ^ at[i]) * kPrime;
  }
  for (; at != end; ++at) hash = (hash ^ *at) * kPrime;
  return hash;
}

void WriteSite(const fs::path& directory, const std::function<void(SiteOutput&)>& write) {
  fs::path target = directory.filename().empty() ? directory.parent_path() : directory;
  fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::error_code error;
  fs::create_directories(parent, error);
  if (error)
    throw system::FileError("cannot make directory " + parent.string() + ": " + error.message());
  const EarlierSite earlier = EarlierExport(target);
  std::string pattern = (parent / ("." + target.filename().string() + ".kvhc-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr)
    FailWriting("cannot make a directory in " + parent.string(), errno);
  const fs::path temporary = pattern;
  bool exchanged = false;
  try {
    mode_t mask = ::umask(0);
    ::umask(mask);
    fs::permissions(temporary, static_cast<fs::perms>(0777 & ~mask), error);
    FileWriter writer(temporary);
    try {
      write(writer);
    } catch (...) {
      // A changed file of the earlier export is said before what the export itself met.
      RequireUnchanged(target, earlier.names, earlier.hashes);
      throw;
    }
    writer.BeginFile(std::string(kManifestName));
    writer.Write(writer.manifest);
    writer.EndFile();
    RequireUnchanged(target, earlier.names, earlier.hashes, &temporary, &writer.hashes);
    if (fs::exists(fs::symlink_status(target))) {
      if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) !=
          0) {
        FailWriting("cannot put the site in place of " + target.string(), errno);
      }
      exchanged = true;  // the earlier export now stands under the temporary name
    } else if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(),
                           RENAME_NOREPLACE) != 0) {
      FailWriting("cannot put the site in place as " + target.string(), errno);
    }
  } catch (...) {
    fs::remove_all(temporary, error);
    throw;
  }
  if (!exchanged) return;
  // Only what the earlier export wrote goes; should anything else have appeared in it since it
  // was looked at, the directory stays, under the temporary name.
  for (const std::string& name : earlier.names) ::unlink((temporary / name).c_str());
  ::rmdir(temporary.c_str());
}

}  // namespace kv::kvhc
