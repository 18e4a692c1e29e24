/*
 * Lays help sections out as fixed-length records with an index pointing into them, replaces a
 * group of files in one directory, and reads an index and its records back. Writing keeps a fixed
 * order: lock the directory, write a temporary beside each target, rename them one by one with
 * signals blocked, then clear leftovers of earlier writes. The lock ties this together, since a
 * temporary seen while holding it cannot belong to another kvhc's running write. Reading collects
 * entries up to the first bad number, and the collected entries can be replayed as a number stream
 * for the viewer's own index search.
 */
#include "tools/kvhc/help_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "data/group_table.h"
#include "platform/ascii.h"
#include "platform/drives.h"
#include "platform/failure.h"
#include "platform/io.h"

namespace kv::kvhc {

namespace {

// Failures that come from what the index holds rather than from reading the file.
bool IsContentFailure(std::int16_t code) {
  return code == platform::error_code::kOverflow ||
         code == platform::error_code::kMalformedNumber ||
         code == platform::error_code::kInputPastEnd;
}

std::string ErrnoText(int error) {
  return std::strerror(error);
}

// A temporary file beside its target, removed again unless it was renamed into place or is
// kept as the record of a write that stopped half way.
class TemporaryFile {
 public:
  // For a target "out/KV.HLP" the pattern is "out/.KV.HLP.XXXXXX". The temporary must lie in the
  // target's own directory, because rename cannot cross file systems. IsTemporaryOf recognises
  // this same shape, so the two must change together.
  explicit TemporaryFile(const std::filesystem::path& target) : target_(target) {
    std::filesystem::path directory = target.parent_path();
    if (directory.empty()) directory = ".";
    std::string name = target.filename().string();
    name.insert(0, 1, '.');
    name += ".XXXXXX";
    std::string pattern = (directory / name).string();
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0)
      throw FileError("cannot create a file in " + directory.string() + ": " + ErrnoText(errno));
    // mkstemp has filled in the X's by now, so this is the real name. A throw above skips the
    // destructor, which therefore never runs without a file.
    path_ = pattern;
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!renamed_ && !kept_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void Write(const std::string& contents) {
    if (!platform::WriteFully(fd_, contents.data(), contents.size())) Fail("writing");
    // mkstemp creates the file with mode 0600, which the target would inherit through the rename.
    // The sync comes before any rename, so that the target's name never moves to contents still
    // unwritten on disk.
    if (::fchmod(fd_, 0644) != 0 || ::fsync(fd_) != 0) Fail("writing");
    int fd = fd_;
    // Cleared before the close, so that the destructor does not close the same number again when
    // the close fails and Fail throws.
    fd_ = -1;
    if (::close(fd) != 0) Fail("writing");
  }
  void RenameIntoPlace() {
    // rename replaces an existing target in one step: a reader opening it gets either the old file
    // or the new one.
    if (::rename(path_.c_str(), target_.c_str()) != 0) Fail("replacing");
    renamed_ = true;
  }
  void Keep() { kept_ = true; }

 private:
  // Reads errno, so it must be called directly after the system call that failed.
  [[noreturn]] void Fail(const char* what) {
    throw FileError(std::string(what) + " " + target_.string() + ": " + ErrnoText(errno));
  }
  std::filesystem::path target_;
  std::string path_;
  int fd_ = -1;
  bool renamed_ = false;
  bool kept_ = false;
};

// Whether `entry` is a temporary that a write of `name` makes: "." NAME "." and the six letters
// or digits of mkstemp.
bool IsTemporaryOf(std::string_view entry, std::string_view name) {
  constexpr std::size_t kUnique = 6;
  // The length test comes first because the index into `entry` relies on it. For "KV.HLP" an entry
  // must have 6 + 2 + 6 = 14 characters, such as ".KV.HLP.a1B2c3".
  if (entry.size() != name.size() + 2 + kUnique || entry.front() != '.' ||
      entry[name.size() + 1] != '.' ||
      !platform::EqualsIgnoringCase(entry.substr(1, name.size()), name)) {
    return false;
  }
  return std::all_of(entry.end() - kUnique, entry.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// A directory kvhc writes into, open and locked (flock) while this lives: one kvhc at a time
// writes a directory, and a lock left by a killed kvhc goes with it.
class LockedDirectory {
 public:
  // Nothing when another kvhc holds the lock. Throws FileError when the directory cannot be
  // opened.
  static std::optional<LockedDirectory> TryLock(const std::filesystem::path& directory,
                                                int operation) {
    platform::UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) throw FileError("cannot open " + directory.string() + ": " + ErrnoText(errno));
    // LOCK_NB makes a held lock return at once instead of waiting; only an interrupted call is
    // tried again.
    while (::flock(fd.get(), operation | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return std::nullopt;
      if (errno != EINTR) {
        throw FileError("cannot lock " + directory.string() + ": " + ErrnoText(errno));
      }
    }
    return LockedDirectory(std::move(fd));
  }

  int fd() const { return fd_.get(); }

  // Flushes the directory's entries to the disk (renames included).
  void Flush(const std::filesystem::path& directory) const {
    // EINVAL is let pass: fsync gives it for a descriptor that does not support syncing, as
    // directories on some file systems do not.
    if (::fsync(fd_.get()) != 0 && errno != EINVAL) {
      throw FileError("flushing " + directory.string() + ": " + ErrnoText(errno));
    }
  }

  std::vector<std::string> Temporaries(std::span<const std::string> names) const {
    std::vector<std::string> found;
    // Opened anew rather than duplicated, so that the listing has its own read position and
    // closedir leaves the locked descriptor open. A directory that cannot be listed counts as
    // having no temporaries.
    platform::UniqueFd listing(::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* entries = listing ? ::fdopendir(listing.get()) : nullptr;
    if (entries == nullptr) return found;
    listing.Release();  // closedir closes it
    while (const dirent* entry = ::readdir(entries)) {
      std::string_view candidate = entry->d_name;
      if (std::any_of(names.begin(), names.end(),
                      [&](const std::string& name) { return IsTemporaryOf(candidate, name); })) {
        found.emplace_back(candidate);
      }
    }
    ::closedir(entries);
    // readdir gives entries in no set order; sorting makes the result repeatable.
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  explicit LockedDirectory(platform::UniqueFd fd) : fd_(std::move(fd)) {}
  platform::UniqueFd fd_;
};

// Holds back every signal that can be held back, for as long as it lives: a signal sent
// meanwhile acts when it goes.
class SignalsHeldBack {
 public:
  // Blocks for the calling thread only and keeps the former mask, which the destructor puts back,
  // so signals already blocked stay blocked.
  SignalsHeldBack() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalsHeldBack() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeldBack(const SignalsHeldBack&) = delete;
  SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

 private:
  sigset_t previous_{};
};

// A bare file name has an empty parent path, which could not be opened; "." stands for it.
std::filesystem::path DirectoryOf(const std::filesystem::path& file) {
  std::filesystem::path directory = file.parent_path();
  return directory.empty() ? std::filesystem::path(".") : directory;
}

}  // namespace

HelpFiles LayOutHelpFiles(std::span<const HelpSection> sections) {
  std::vector<const HelpSection*> order;
  for (const HelpSection& section : sections) order.push_back(&section);
  // Sorts pointers, so no section's lines are copied. Sections with equal group and key keep their
  // given order.
  std::stable_sort(order.begin(), order.end(), [](const HelpSection* a, const HelpSection* b) {
    return std::pair(a->group, data::OptionKeyOf(a->group, a->option_number)) <
           std::pair(b->group, data::OptionKeyOf(b->group, b->option_number));
  });
  HelpFiles files;
  std::size_t records = 0;
  for (const HelpSection& section : sections) records += section.lines.size();
  files.help_bytes.reserve(records * format::kRecordLength);
  // Record numbers start at 1 and run on across sections: sections of 3 and 2 lines begin at
  // records 1 and 4.
  int next_record = 1;
  for (const HelpSection* section : order) {
    auto count = static_cast<int>(section->lines.size());
    files.index_text += format::IndexEntryLine(
        {.group = section->group,
         .option_key = data::OptionKeyOf(section->group, section->option_number),
         .first_record = static_cast<std::int16_t>(next_record),
         .line_count = static_cast<std::int16_t>(count)});
    for (const std::string& line : section->lines) {
      // Longer lines are cut and shorter ones padded with blanks, so that every record has the
      // same length and can be found by its number alone.
      const std::size_t length = std::min<std::size_t>(line.size(), format::kTextFieldLength);
      files.help_bytes.append(line, 0, length);
      files.help_bytes.append(format::kTextFieldLength - length, ' ');
      files.help_bytes += kRecordEnd;
    }
    next_record += count;
  }
  return files;
}

void WriteFilesTogether(std::span<const OutputFile> files) {
  if (files.empty()) return;
  const std::filesystem::path directory = DirectoryOf(files.front().path);
  std::vector<std::string> names;
  for (const OutputFile& file : files) {
    // Compares the paths as written, not the directories they reach: "out/a" and "./out/b" are
    // refused.
    if (DirectoryOf(file.path) != directory) {
      throw std::logic_error("files written together must share one directory");
    }
    names.push_back(file.path.filename().string());
  }
  std::optional<LockedDirectory> locked = LockedDirectory::TryLock(directory, LOCK_EX);
  if (!locked) {
    throw FileError("another kvhc is writing " + directory.string() + "; nothing written");
  }

  // Every temporary is complete before the first rename, so a full disk leaves all targets as they
  // were. Declared after the lock, they are also removed before it is released.
  std::vector<std::unique_ptr<TemporaryFile>> temporaries;
  for (const OutputFile& file : files) {
    temporaries.push_back(std::make_unique<TemporaryFile>(file.path));
    temporaries.back()->Write(file.contents);
  }
  {
    // Without this, an interrupt between two renames could end the process with one file new and
    // the next still old.
    SignalsHeldBack held_back;
    for (std::size_t i = 0; i < temporaries.size(); ++i) {
      try {
        temporaries[i]->RenameIntoPlace();
        // Flushed after each rename, so that a later file's replacement is not started before the
        // earlier one is on disk.
        locked->Flush(directory);
      } catch (const FileError&) {
        // Part replaced: the new contents still to come stay in their temporaries, the record
        // that `kvhc check` reports and the next write clears.
        if (i > 0) {
          // Must happen before the rethrow, since unwinding destroys the temporaries and would
          // unlink those not kept.
          for (std::size_t rest = i; rest < temporaries.size(); ++rest) temporaries[rest]->Keep();
        }
        throw;
      }
    }
  }
  // This write's own temporaries have been renamed by now, so what matches was left by an earlier
  // write.
  for (const std::string& leftover : locked->Temporaries(names)) {
    ::unlinkat(locked->fd(), leftover.c_str(), 0);
  }
  locked->Flush(directory);
}

std::vector<std::string> LeftoverTemporaries(const std::filesystem::path& directory,
                                             std::span<const std::string> names) {
  try {
    // A shared lock lets several checks run at once but is refused while a writer holds its
    // exclusive one.
    std::optional<LockedDirectory> locked = LockedDirectory::TryLock(directory, LOCK_SH);
    if (!locked) return {};  // a write is going on: the temporaries are its own
    return locked->Temporaries(names);
  } catch (const FileError&) {
    return {};
  }
}

HelpIndex ReadHelpIndex(platform::NumberReader& numbers) {
  HelpIndex index;
  while (!numbers.AtEnd()) {
    int entry_number = static_cast<int>(index.entries.size()) + 1;
    // Tested before reading, so an index holding exactly kMaxIndexEntries entries passes and one
    // more number is reported as the next entry's first.
    if (entry_number > kMaxIndexEntries) {
      index.failure = IndexReadFailure{.entry_number = entry_number, .number_in_entry = 1};
      return index;
    }
    format::HelpIndexEntry entry;
    for (std::size_t i = 0; i < format::kNumbersPerEntry; ++i) {
      try {
        entry.*format::kIndexEntryFields[i].member = numbers.ReadNumber();
      } catch (const platform::RunFailure& failure) {
        // Bad content becomes part of the result, with the whole entries before it kept and the
        // partial one dropped; other failures go on to the caller.
        if (!IsContentFailure(failure.code())) throw;
        index.failure = IndexReadFailure{.entry_number = entry_number,
                                         .number_in_entry = static_cast<int>(i) + 1,
                                         .code = failure.code()};
        return index;
      }
    }
    index.entries.push_back(entry);
  }
  return index;
}

std::int16_t EntryNumbers::ReadNumber() {
  if (AtEnd()) throw std::logic_error("index entries read past their end");
  // next_ counts single numbers, not entries: the quotient picks the entry and the remainder the
  // field, in the order ReadHelpIndex filled them. The entry is looked up before next_ advances.
  const format::HelpIndexEntry& entry = entries_[next_ / format::kNumbersPerEntry];
  const format::IndexEntryField& field =
      format::kIndexEntryFields[next_++ % format::kNumbersPerEntry];
  return entry.*field.member;
}

std::vector<ViewerLookup> AllViewerLookups(std::span<const format::HelpIndexEntry> entries) {
  std::vector<ViewerLookup> lookups;
  for (const data::GroupRow& row : data::kGroupTable) {
    if (row.shows == data::GroupShows::kReturnToHost) continue;
    // Starts at 0, so a group with 3 options gives four lookups.
    for (std::int16_t number = 0; number <= row.option_count; ++number) {
      const std::int16_t key = data::OptionKeyOf(row, number);
      // A fresh reader for each lookup, because the search consumes numbers and each one must
      // begin at the first entry.
      EntryNumbers numbers(entries);
      lookups.push_back({.group = row.group,
                         .option_number = number,
                         .option_key = key,
                         .found = viewer::SearchHelpIndex(numbers, row.group, key)});
    }
  }
  return lookups;
}

HelpPairPaths FindHelpPair(const std::filesystem::path& directory) {
  platform::Drives drives(platform::DriveSettings{.current_directory = directory, .drive_b = {}});
  return {.help = drives.Resolve(format::kHelpFileName),
          .index = drives.Resolve(format::kIndexFileName)};
}

HelpIndex ReadHelpIndexFile(const std::filesystem::path& path) {
  int fd = platform::OpenRegularFileForReading(path);
  platform::NumberReader numbers(platform::MakeFileByteStream(fd, path.string()));
  return ReadHelpIndex(numbers);
}

std::vector<std::string> ShownLines(const format::HelpIndexEntry& entry,
                                    const platform::RecordFile& records) {
  std::vector<std::string> lines;
  // An entry without lines is valid here and gives an empty result without touching the records.
  if (entry.line_count <= 0) return lines;
  const std::string bytes = records.ReadRecords(entry.first_record, entry.line_count);
  lines.reserve(static_cast<std::size_t>(entry.line_count));
  // Steps by whole records but takes only the text field, leaving out the record end; the padding
  // blanks stay in the line.
  for (std::size_t at = 0; at < bytes.size(); at += format::kRecordLength) {
    lines.push_back(bytes.substr(at, format::kTextFieldLength));
  }
  return lines;
}

}  // namespace kv::kvhc
