#include "tools/kvhc/site_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

#include "system/directory_replacement.h"
#include "system/io.h"
#include "system/write_buffer.h"

namespace kv::kvhc {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kManifestHeading = "kvhc export manifest 1";
// The manifest's first line, its line end included.
constexpr std::string_view kManifestLead = "kvhc export manifest 1\n";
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

// How a file stood when it was looked at: a file changed since (its bytes, its name, its
// kind) stands otherwise.
struct Standing {
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const Standing& other) const {
    return inode == other.inode && size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec;
  }
};

Standing StandingOf(const struct stat& info) {
  return Standing{.inode = info.st_ino,
                  .size = info.st_size,
                  .modified = info.st_mtim,
                  .changed = info.st_ctim};
}

// How the regular file `name` stands in the directory open at `directory_fd`; none for
// anything else.
std::optional<Standing> StandingOf(int directory_fd, const std::string& name) {
  struct stat info {};
  if (::fstatat(directory_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  return Standing{.inode = info.st_ino,
                  .size = info.st_size,
                  .modified = info.st_mtim,
                  .changed = info.st_ctim};
}

// The attribute of the manifest that says how the export's files stood when they were written:
// the FNV-1a 64-bit hash (16 hex digits) of a line for each file in the manifest's order, NAME
// INODE SIZE MTIME CTIME (seconds and nanoseconds). Where the file system keeps no attributes,
// an export over it reads what it must.
constexpr const char* kStandingAttribute = "user.kvhc.export";
// The attribute of the manifest that holds the digest of what the export was made from.
constexpr const char* kInputsAttribute = "user.kvhc.export-inputs";

std::string StandingLine(const std::string& name, const Standing& standing) {
  return name + " " + std::to_string(standing.inode) + " " + std::to_string(standing.size) + " " +
         std::to_string(standing.modified.tv_sec) + " " +
         std::to_string(standing.modified.tv_nsec) + " " + std::to_string(standing.changed.tv_sec) +
         " " + std::to_string(standing.changed.tv_nsec) + "\n";
}

// The name, hash and size of each file of a site as it is made, and the manifest's text.
class SiteRecord {
 public:
  void Begin(const std::string& name) {
    name_ = name;
    hash_ = Fnv1a64({});
    size_ = 0;
  }
  void Add(std::string_view bytes) {
    hash_ = Fnv1a64(bytes, hash_);
    size_ += bytes.size();
  }
  // The file done: its line of the manifest.
  void End() {
    manifest += Hex(hash_) + " " + name_ + "\n";
    files[name_] = {hash_, size_};
  }
  const std::string& name() const { return name_; }
  std::uint64_t hash() const { return hash_; }
  std::uint64_t size() const { return size_; }

  std::string manifest{kManifestLead};
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> files;  // hash, size by name
  std::uint64_t standings = Fnv1a64({});  // how the files stood when written (kStandingAttribute)

 private:
  std::string name_;
  std::uint64_t hash_ = 0;
  std::uint64_t size_ = 0;
};

// Each file created new in the new directory and written through a checked buffer, its hash
// and its line of the manifest made as it goes.
class FileWriter final : public SiteOutput {
 public:
  FileWriter(system::DirectoryReplacement& site, const std::string& inputs)
      : site_(site), inputs_(inputs) {}

  void BeginFile(const std::string& name) override {
    record.Begin(name);
    manifest_ = name == kManifestName;
    fd_ = site_.Create(name);
    buffer_ = std::make_unique<system::DescriptorWriteBuffer>(
        fd_.get(), "cannot write " + (site_.temporary() / name).string());
  }
  void Write(std::string_view bytes) override {
    record.Add(bytes);
    buffer_->sputn(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  void EndFile() override {
    buffer_->Flush();
    buffer_.reset();
    if (manifest_) {
      const std::string digest = Hex(record.standings);
      ::fsetxattr(fd_.get(), kStandingAttribute, digest.data(), digest.size(), 0);
      if (!inputs_.empty()) {
        ::fsetxattr(fd_.get(), kInputsAttribute, inputs_.data(), inputs_.size(), 0);
      }
    } else if (struct stat info{}; ::fstat(fd_.get(), &info) == 0) {
      record.standings = Fnv1a64(StandingLine(record.name(), StandingOf(info)), record.standings);
    }
    if (!system::CloseChecked(fd_.Release())) {
      FailWriting("cannot write " + (site_.temporary() / record.name()).string(), errno);
    }
    record.End();
  }

  SiteRecord record;

 private:
  system::DirectoryReplacement& site_;
  const std::string& inputs_;
  system::UniqueFd fd_;
  std::unique_ptr<system::DescriptorWriteBuffer> buffer_;
  bool manifest_ = false;  // the file being written is the manifest, the export's last
};

// The regular file `name` in `directory` (not followed through a link), open, when it is one.
system::UniqueFd OpenRegularFile(const fs::path& directory, const std::string& name) {
  system::UniqueFd fd(system::Retrying([&] {
    return ::open((directory / name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  }));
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

// The names in the directory open at `directory_fd`, in name order, into `names`; false (the
// reason in errno) when it cannot be read.
bool EntriesAt(int directory_fd, std::vector<std::string>& names) {
  system::UniqueFd listing(system::Retrying(
      [&] { return ::openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  DIR* entries = listing ? ::fdopendir(listing.get()) : nullptr;
  if (entries == nullptr) return false;
  listing.Release();  // closedir closes it
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(entries);
  std::sort(names.begin(), names.end());
  return true;
}

// The names in `directory`, in name order. Throws FileError.
std::vector<std::string> Entries(const fs::path& directory) {
  std::vector<std::string> names;
  system::UniqueFd fd(system::Retrying(
      [&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!fd || !EntriesAt(fd.get(), names)) {
    throw system::FileError("cannot read " + directory.string() + ": " + std::strerror(errno));
  }
  return names;
}

// An earlier export found in a directory: its files, the hash its manifest gives each, and how
// each stood when it was found unchanged.
struct EarlierSite {
  std::vector<std::string> names;  // every file there, the manifest too, in name order
  std::map<std::string, std::string> hashes;
  std::string manifest;          // the manifest's text
  std::optional<Standing> made;  // how the manifest stood when it was read
  std::string exported;  // the digest of how its files stood when written (kStandingAttribute)
  std::string inputs;    // the digest of what it was made from (kInputsAttribute)
  std::map<std::string, Standing> checked;  // how each file stood when it was found unchanged
};

// Throws FileError for the first of the earlier export's files in `directory` that was changed
// since it was exported, and notes how each stood. A file the new site in `written` holds
// alike, as `record` tells, is not hashed: it is taken as it stands when it was left as
// exported, or compared with the new file byte for byte.
void RequireUnchanged(
    const fs::path& directory, EarlierSite& earlier, std::span<const std::string> names,
    const fs::path* written = nullptr,
    const std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>* record = nullptr) {
  system::UniqueFd listing(system::Retrying(
      [&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  for (const std::string& name : names) {
    if (name == kManifestName) continue;
    const std::string& expected = earlier.hashes.at(name);
    const std::optional<Standing> standing =
        listing ? StandingOf(listing.get(), name) : std::nullopt;
    bool unchanged = false;
    if (standing && record != nullptr) {
      auto found = record->find(name);
      unchanged = found != record->end() && Hex(found->second.first) == expected &&
                  SameRegularFiles(directory, *written, name);
    }
    if (!unchanged) {
      const std::optional<std::uint64_t> hash = HashOfRegularFile(directory, name);
      unchanged = hash && Hex(*hash) == expected;
    }
    if (!unchanged || !standing || StandingOf(listing.get(), name) != standing) {
      throw system::FileError(
          (directory / name).string() +
          " was changed since kvhc export wrote it; nothing written (move it away, "
          "or choose an empty or new directory)");
    }
    earlier.checked[name] = *standing;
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
  EarlierSite earlier;
  earlier.names = Entries(directory);
  if (earlier.names.empty()) return {};
  const fs::path manifest_path = directory / kManifestName;
  std::optional<std::map<std::string, std::string>> manifest;
  struct stat manifest_info {};
  if (::lstat(manifest_path.c_str(), &manifest_info) == 0) {
    const auto refuse = [&](const std::string& why) {
      throw system::FileError(manifest_path.string() + " " + why +
                              "; nothing written (choose an empty or new directory)");
    };
    if (!S_ISREG(manifest_info.st_mode))
      refuse("is not a regular file, as an export's manifest is");
    if (static_cast<std::uint64_t>(manifest_info.st_size) > kMostSiteFileBytes) {
      refuse("is over 64 MiB, larger than any export's manifest");
    }
    std::optional<std::string> text = ReadRegularFile(directory, std::string(kManifestName));
    if (!text) refuse("cannot be read as an export's manifest");
    manifest = ParseManifest(*text);
    if (!manifest) refuse("is not the manifest of an export");
    earlier.manifest = std::move(*text);
    system::UniqueFd listing(system::Retrying(
        [&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (listing) earlier.made = StandingOf(listing.get(), std::string(kManifestName));
    char digest[16];
    if (::getxattr(manifest_path.c_str(), kStandingAttribute, digest, sizeof digest) ==
        sizeof digest) {
      earlier.exported.assign(digest, sizeof digest);
    }
    char inputs[16];
    if (::getxattr(manifest_path.c_str(), kInputsAttribute, inputs, sizeof inputs) ==
        sizeof inputs) {
      earlier.inputs.assign(inputs, sizeof inputs);
    }
    if (earlier.made) earlier.checked[std::string(kManifestName)] = *earlier.made;
  }
  const std::span<const std::string> names = earlier.names;
  for (std::size_t at = 0; at < names.size(); ++at) {
    const std::string& name = names[at];
    if (name == kManifestName && manifest) continue;
    if (!manifest || !manifest->contains(name)) {
      // A file before it that was changed is the first to stand in the way.
      if (manifest) {
        earlier.hashes = *manifest;
        RequireUnchanged(directory, earlier, names.first(at));
      }
      throw system::FileError(directory.string() + " holds " + name +
                              ", which no export wrote; nothing written (choose an empty or new "
                              "directory)");
    }
  }
  earlier.hashes = std::move(*manifest);
  return earlier;
}

// A site made only to be compared with an earlier export, nothing written: it stops (throwing
// Differs) at the first file that the earlier export does not hold, by its manifest and its
// size; how the earlier files stand now is hashed as the export hashed how they stood when it
// wrote them (any write, rename or change of attributes since changes a file's status change
// time, which no one can set back).
class Comparison final : public SiteOutput {
 public:
  struct Differs {};
  Comparison(const EarlierSite& earlier, int directory_fd)
      : earlier_(earlier), directory_fd_(directory_fd) {}

  void BeginFile(const std::string& name) override { record.Begin(name); }
  void Write(std::string_view bytes) override { record.Add(bytes); }
  void EndFile() override {
    record.End();
    auto expected = earlier_.hashes.find(record.name());
    const std::optional<Standing> standing = StandingOf(directory_fd_, record.name());
    if (expected == earlier_.hashes.end() || expected->second != Hex(record.hash()) || !standing ||
        static_cast<std::uint64_t>(standing->size) != record.size() ||
        !earlier_.manifest.starts_with(record.manifest)) {
      throw Differs{};
    }
    record.standings = Fnv1a64(StandingLine(record.name(), *standing), record.standings);
  }

  SiteRecord record;

 private:
  const EarlierSite& earlier_;
  int directory_fd_;
};

// Whether the site `write` makes is the earlier export in `directory` as it stands: the same
// files, each left as exported. Throws what `write` throws.
bool SameAsEarlier(const fs::path& directory, const EarlierSite& earlier,
                   const std::function<void(SiteOutput&)>& write) {
  if (!earlier.made || earlier.exported.empty()) return false;
  system::UniqueFd listing(system::Retrying(
      [&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!listing) return false;
  Comparison comparison(earlier, listing.get());
  try {
    write(comparison);
  } catch (const Comparison::Differs&) {
    return false;
  }
  return comparison.record.manifest == earlier.manifest &&
         Hex(comparison.record.standings) == earlier.exported &&
         StandingOf(listing.get(), std::string(kManifestName)) == earlier.made;
}

// Whether the earlier export was made from `inputs` and each of its files still stands as the
// export wrote it: then it is what this export would write, and no page need be made again.
bool MadeFromTheSameAndUntouched(const fs::path& directory, const EarlierSite& earlier,
                                 const std::string& inputs) {
  if (inputs.empty() || earlier.inputs != inputs || !earlier.made || earlier.exported.empty()) {
    return false;
  }
  system::UniqueFd listing(system::Retrying(
      [&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!listing) return false;
  // The files in the manifest's order, as the export hashed how they stood.
  std::uint64_t standings = Fnv1a64({});
  std::istringstream lines(earlier.manifest);
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    if (line.size() < 18) return false;
    const std::string name = line.substr(17);
    const std::optional<Standing> standing = StandingOf(listing.get(), name);
    if (!standing) return false;
    standings = Fnv1a64(StandingLine(name, *standing), standings);
  }
  return Hex(standings) == earlier.exported &&
         StandingOf(listing.get(), std::string(kManifestName)) == earlier.made;
}

// After the exchange: the earlier export's files that still stand as they were checked go;
// whatever else is in the replaced directory (a file changed or added while the export ran)
// stays, and the directory is kept under a name the user sees. Throws FileError naming it.
void RemoveEarlier(system::DirectoryReplacement& site, const EarlierSite& earlier) {
  const int replaced = site.replaced_fd();
  std::vector<std::string> changed;  // not as checked: edited or added while the export ran
  std::vector<std::string> stuck;    // as checked, but the removal failed
  int stuck_error = 0;
  std::string unread;  // why the earlier site could not be looked at, and so is kept whole
  std::vector<std::string> names;
  if (replaced < 0) {
    if (site.replaced_error() == 0) return;  // no directory stood there
    unread = std::string("could not be opened (") + std::strerror(site.replaced_error()) + ")";
  } else if (!EntriesAt(replaced, names)) {
    unread = std::string("could not be read (") + std::strerror(errno) + ")";
  }
  for (const std::string& name : names) {
    auto checked = earlier.checked.find(name);
    if (checked == earlier.checked.end() || StandingOf(replaced, name) != checked->second) {
      changed.push_back(name);
    } else if (system::Retrying([&] { return ::unlinkat(replaced, name.c_str(), 0); }) != 0) {
      stuck_error = errno;
      stuck.push_back(name);
    }
  }
  const std::optional<fs::path> kept_in = site.RemoveOrKeepReplaced();
  if (!kept_in) return;
  auto listed = [](const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    return list;
  };
  std::string message = "the new site is in " + site.target().string() + "; ";
  if (!unread.empty()) {
    throw system::FileError(message + "the earlier site " + unread + ", and is kept whole in " +
                            kept_in->string());
  }
  if (!changed.empty()) {
    message += listed(changed) + (changed.size() == 1 ? " was" : " were") +
               " changed or added in the earlier site while the export ran";
  }
  if (!stuck.empty()) {
    message += std::string(changed.empty() ? "" : ", and ") + listed(stuck) + " of the earlier " +
               "site could not be removed (" + std::strerror(stuck_error) + ")";
  }
  throw system::FileError(message + ", and " + (changed.size() + stuck.size() == 1 ? "is" : "are") +
                          " kept in " + kept_in->string());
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

void WriteSite(const fs::path& directory, const std::string& inputs,
               const std::function<void(SiteOutput&)>& write) {
  system::DirectoryReplacement site(directory);
  EarlierSite earlier = EarlierExport(site.target());
  // An export over itself, from the same and untouched: nothing to make or write.
  if (MadeFromTheSameAndUntouched(site.target(), earlier, inputs)) return;
  try {
    // An export over itself, unchanged: nothing to write.
    if (SameAsEarlier(site.target(), earlier, write)) return;
    FileWriter writer(site, inputs);
    write(writer);
    writer.BeginFile(std::string(kManifestName));
    writer.Write(writer.record.manifest);
    writer.EndFile();
    const fs::path temporary = site.temporary();
    RequireUnchanged(site.target(), earlier, earlier.names, &temporary, &writer.record.files);
  } catch (...) {
    // A changed file of the earlier export is said before what the export itself met.
    RequireUnchanged(site.target(), earlier, earlier.names);
    throw;
  }
  site.PutInPlace();
  RemoveEarlier(site, earlier);
}

}  // namespace kv::kvhc
