/*
 * Builds names for temporaries, recognises them again, and keeps a second proof in an extended
 * attribute that repeats the name. TemporaryName and NamedAsTemporaryOf share the infix and the
 * letter count, so they have to change together. TemporariesIn goes by name alone; the mark is a
 * separate question, put to CarriesItsMark.
 */
#include "system/temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "system/io.h"

namespace kv::system {

namespace {

constexpr std::string_view kInfix = ".kvhc-";
constexpr std::size_t kUniqueLetters = 6;
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr const char* kMarkAttribute = "user.kvhc.temporary";

bool IsLetterOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string TemporaryName(std::string_view name) {
  static std::mt19937 random(std::random_device{}());
  // The bounds are inclusive and sizeof counts the closing NUL: 62 characters give 63, so the last
  // index is 61.
  std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
  std::string entry = "." + std::string(name) + std::string(kInfix);
  for (std::size_t i = 0; i < kUniqueLetters; ++i) entry += kLetters[letter(random)];
  return entry;
}

bool NamedAsTemporaryOf(std::string_view entry, std::string_view name) {
  // The exact length is tested first, which keeps front() and both substr calls in range. For
  // "a.txt" it is 1 + 5 + 6 + 6 = 18.
  if (entry.size() != 1 + name.size() + kInfix.size() + kUniqueLetters || entry.front() != '.' ||
      entry.substr(1, name.size()) != name ||
      entry.substr(1 + name.size(), kInfix.size()) != kInfix) {
    return false;
  }
  return std::all_of(entry.end() - kUniqueLetters, entry.end(), IsLetterOrDigit);
}

std::string_view TemporaryOf(std::string_view entry) {
  // Thirteen characters or fewer leave no room for a name. ".KV.HLP.kvhc-a1b2c3" has 19, so the
  // name is the 6 after the dot. The result is a view into `entry`.
  if (entry.size() <= 1 + kInfix.size() + kUniqueLetters) return {};
  const std::string_view name = entry.substr(1, entry.size() - 1 - kInfix.size() - kUniqueLetters);
  return NamedAsTemporaryOf(entry, name) ? name : std::string_view();
}

bool MarkTemporary(int fd, std::string_view entry) {
  // Flags of 0 create the attribute or replace one already there.
  return Retrying([&] { return ::fsetxattr(fd, kMarkAttribute, entry.data(), entry.size(), 0); }) ==
         0;
}

bool MarkTemporary(const std::filesystem::path& path, std::string_view entry) {
  return Retrying([&] {
           return ::lsetxattr(path.c_str(), kMarkAttribute, entry.data(), entry.size(), 0);
         }) == 0;
}

bool CarriesItsMark(int directory_fd, std::string_view entry) {
  // O_NOFOLLOW makes a link fail rather than answer for its target, and O_NONBLOCK keeps a FIFO of
  // that name from blocking the open.
  UniqueFd fd(Retrying([&] {
    return ::openat(directory_fd, std::string(entry).c_str(),
                    O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  }));
  if (!fd) return false;
  char mark[256];
  // A value longer than the buffer fails with ERANGE and so counts as no mark.
  const ssize_t size = ::fgetxattr(fd.get(), kMarkAttribute, mark, sizeof mark);
  return size >= 0 && std::string_view(mark, static_cast<std::size_t>(size)) == entry;
}

std::vector<std::string> TemporariesIn(int directory_fd, const std::vector<std::string>& names) {
  std::vector<std::string> found;
  // Opening "." anew gives the listing its own read position, and closedir then leaves the
  // caller's descriptor open.
  UniqueFd listing(
      Retrying([&] { return ::openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  DIR* entries = listing ? ::fdopendir(listing.get()) : nullptr;
  if (entries == nullptr) return found;
  listing.Release();  // closedir closes it
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view candidate = entry->d_name;
    if (std::any_of(names.begin(), names.end(),
                    [&](const std::string& name) { return NamedAsTemporaryOf(candidate, name); })) {
      found.emplace_back(candidate);
    }
  }
  ::closedir(entries);
  // readdir promises no order; sorting makes the result repeatable.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace kv::system
