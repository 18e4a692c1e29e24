// The drives: a DOS name opens the same file with the same failures on disk and in memory, and
// the current drive works however long its path is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/drives.h"
#include "pc/files.h"
#include "support/failure_code.h"
#include "support/temp_dir.h"
#include "system/failure.h"

namespace kv::pc {
namespace {

using kv::testing::FailureCode;

using kv::testing::TempDir;

// What opening a name gives: the file's bytes, or "failure N".
std::string Opened(const DriveSet& drives, const std::string& dos_name) {
  // Turns the outcome into one string, so a table can hold contents and failures side by side and
  // each kind of drive set can be checked with the same comparison. Only a RunFailure becomes
  // text; another exception passes through to the test.
  try {
    std::unique_ptr<ByteSource> source = drives.Open(dos_name);
    std::string bytes(static_cast<std::size_t>(source->size()), '\0');
    // Cut to the count ReadAt returns, so a short read shows as missing text and not as trailing
    // zero bytes.
    bytes.resize(source->ReadAt(0, bytes.data(), bytes.size()));
    return bytes;
  } catch (const system::RunFailure& failure) {
    return "failure " + std::to_string(failure.code());
  }
}

TEST(DriveSet, OnDiskAndInMemoryANameOpensTheSameFileOrFailsTheSameWay) {
  // KV.IDX and Kv.Idx differ only in case, so the disk half needs a file system that keeps both as
  // separate files.
  const MemoryDrives::Files current = {
      {"kv.hlp", "lower"}, {"KV.IDX", "upper"}, {"Kv.Idx", "mixed"}, {"empty", ""}};
  // Drive B has no index, while the current drive has two: B:KV.IDX must fail and not fall back to
  // the current drive.
  const MemoryDrives::Files drive_b = {{"Kv.Hlp", "on b"}};
  TempDir a;
  TempDir b;
  for (const auto& [name, bytes] : current) a.Write(name, bytes);
  for (const auto& [name, bytes] : drive_b) b.Write(name, bytes);

  struct Case {
    std::string dos_name;
    std::string with_b;     // what it gives with drive B ready
    std::string without_b;  // and with drive B not ready
  };
  const std::string not_found = "failure 53";
  const std::string bad_name = "failure 52";
  const std::string not_ready = "failure 71";
  // With no exact spelling, the first match in byte order wins: for kv.idx that is KV.IDX before
  // Kv.Idx, because 'V' (0x56) sorts below 'v' (0x76). A bad name gives 52 whether or not drive B
  // is ready.
  const std::vector<Case> cases = {
      {.dos_name = "KV.HLP", .with_b = "lower", .without_b = "lower"},
      {.dos_name = "a:kv.hlp", .with_b = "lower", .without_b = "lower"},
      {.dos_name = "KV.IDX", .with_b = "upper", .without_b = "upper"},  // the exact spelling
      {.dos_name = "kv.idx", .with_b = "upper", .without_b = "upper"},  // first in name order
      {.dos_name = "Kv.Idx", .with_b = "mixed", .without_b = "mixed"},
      {.dos_name = "EMPTY", .with_b = "", .without_b = ""},
      {.dos_name = "B:KV.HLP", .with_b = "on b", .without_b = not_ready},
      {.dos_name = "b:kv.hlp", .with_b = "on b", .without_b = not_ready},
      {.dos_name = "B:KV.IDX", .with_b = not_found, .without_b = not_ready},
      {.dos_name = "B:", .with_b = not_found, .without_b = not_ready},
      {.dos_name = "", .with_b = not_found, .without_b = not_found},
      {.dos_name = "NOSUCH.HLP", .with_b = not_found, .without_b = not_found},
      {.dos_name = "C:KV.HLP", .with_b = bad_name, .without_b = bad_name},
      {.dos_name = "../KV.HLP", .with_b = bad_name, .without_b = bad_name},
      {.dos_name = "A\\KV.HLP", .with_b = bad_name, .without_b = bad_name},
      {.dos_name = "..", .with_b = bad_name, .without_b = bad_name},
  };
  const Drives disk({.current_directory = a.path(), .drive_b = b.path()});
  const Drives disk_without_b({.current_directory = a.path(), .drive_b = std::nullopt});
  // A drive B that is configured but whose directory does not exist must give the same failure 71
  // as no drive B at all.
  const Drives disk_b_missing({.current_directory = a.path(), .drive_b = b.path() / "gone"});
  const MemoryDrives memory(current, drive_b);
  const MemoryDrives memory_without_b(current);
  for (const Case& test : cases) {
    SCOPED_TRACE("DOS name \"" + test.dos_name + "\"");
    EXPECT_EQ(Opened(disk, test.dos_name), test.with_b) << "on disk";
    EXPECT_EQ(Opened(memory, test.dos_name), test.with_b) << "in memory";
    EXPECT_EQ(Opened(disk_without_b, test.dos_name), test.without_b) << "on disk, no drive B";
    EXPECT_EQ(Opened(disk_b_missing, test.dos_name), test.without_b) << "on disk, B missing";
    EXPECT_EQ(Opened(memory_without_b, test.dos_name), test.without_b) << "in memory, no B";
  }
}

TEST(DriveSet, TheViewersFilesReadTheSameFromMemoryAsFromDisk) {
  const std::string index = "1 0 1 2\n";
  // 110 bytes make two 80-byte records: a full one, and one of 30 bytes that is padded with 50
  // blanks when read.
  const std::string records = std::string(80, 'a') + std::string(30, 'b');
  TempDir a;
  a.Write("KV.IDX", index);
  a.Write("KV.HLP", records);
  const Drives disk({.current_directory = a.path(), .drive_b = std::nullopt});
  const MemoryDrives memory({{"KV.IDX", index}, {"KV.HLP", records}});
  const std::vector<const DriveSet*> both = {&disk, &memory};
  for (const DriveSet* drives : both) {
    // A new table for each drive set, so file numbers 2 and 3 start out closed both times.
    FileTable files(*drives);
    files.OpenSequential(2, "KV.IDX");
    std::vector<int> numbers;
    while (!files.AtEnd(2)) numbers.push_back(files.ReadNumber(2));
    // Four numbers and no fifth: the line end after the 2 must already count as the end of the
    // file.
    EXPECT_EQ(numbers, (std::vector<int>{1, 0, 1, 2}));
    files.OpenRecords(3, "KV.HLP", 80);
    EXPECT_EQ(files.ReadRecord(3, 2), std::string(30, 'b') + std::string(50, ' '));
    EXPECT_THROW(files.ReadRecord(3, 3), system::RunFailure);
  }
}

// A directory nested so deep that its path is longer than PATH_MAX, made and removed one
// level at a time through descriptors (no single path names it).
class DeepDirectory {
 public:
  // Each level adds 201 to the length, 200 for the name and one for the slash. With a PATH_MAX of
  // 4096 the loop stops after 21 levels, at 4221; the path of `under` is not counted, so the full
  // path is longer still.
  explicit DeepDirectory(const std::filesystem::path& under) {
    // Level 0 is `under` itself, which this class opens but did not make, so it is never removed
    // here.
    levels_.emplace_back(::open(under.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::string name(200, 'd');
    while (length_ <= PATH_MAX) {
      if (::mkdirat(levels_.back().get(), name.c_str(), 0755) != 0)
        throw std::runtime_error("mkdirat");
      // Opened relative to the level above, so the kernel is handed a 200-byte name however deep
      // the nesting has become.
      levels_.emplace_back(::openat(levels_.back().get(), name.c_str(), O_RDONLY | O_DIRECTORY));
      length_ += name.size() + 1;
    }
  }
  // Removal runs from the inside out, since a directory must be empty before it can be removed:
  // first the files in the deepest level, then each level through its parent's descriptor.
  ~DeepDirectory() {
    for (const std::string& file : files_) ::unlinkat(fd(), file.c_str(), 0);
    while (levels_.size() > 1) {
      // Dropping the child's descriptor makes its parent the last entry, which the unlinkat below
      // then works from.
      levels_.pop_back();
      ::unlinkat(levels_.back().get(), std::string(200, 'd').c_str(), AT_REMOVEDIR);
    }
  }
  // The deepest level, owned by this object: callers must not close it or use it after the object
  // is gone.
  int fd() const { return levels_.back().get(); }
  std::size_t length() const { return length_; }
  void Write(const std::string& name, const std::string& bytes) {
    system::UniqueFd file(
        ::openat(fd(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_TRUE(system::WriteFully(file.get(), bytes.data(), bytes.size()));
    // Kept for the destructor, which could not remove the deepest directory with this file still
    // in it.
    files_.push_back(name);
  }

 private:
  // Outermost first, one open descriptor for each level.
  std::vector<system::UniqueFd> levels_;
  std::vector<std::string> files_;
  std::size_t length_ = 0;
};

// Runs `body` with the current directory at `fd`, and goes back afterwards.
void InDirectory(int fd, const std::function<void()>& body) {
  // Held as a descriptor and taken before the change, so the way back does not depend on any path.
  // If entering `fd` fails, the assertion returns before `body` runs.
  system::UniqueFd back(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_EQ(::fchdir(fd), 0);
  body();
  ASSERT_EQ(::fchdir(back.get()), 0);
}

TEST(Drives, TheCurrentDriveWorksWhenItsPathIsLongerThanPathMax) {
  TempDir top;
  // Declared after `top`, so it is destroyed first and has emptied the tree before the temporary
  // directory goes.
  DeepDirectory deep(top.path());
  deep.Write("kv.hlp", "deep help");
  InDirectory(deep.fd(), [&] {
    // Built inside the body, where "." means the deep directory; it is the only short name for
    // that place.
    const Drives drives({.current_directory = ".", .drive_b = std::nullopt});
    EXPECT_EQ(Opened(drives, "KV.HLP"), "deep help");
    // Code 53 and not 57: the lookup reached the directory and found no such file, instead of
    // failing on the path's length.
    EXPECT_EQ(Opened(drives, "KV.IDX"), "failure 53");  // really not there
  });
}

TEST(Drives, ANameTooLongToOpenIsAnInputOutputFailureNotAMissingFile) {
  EXPECT_EQ(system::CodeForErrno(ENAMETOOLONG), system::error_code::kDeviceIo);
  TempDir top;
  std::filesystem::path too_long = top.path();
  while (too_long.string().size() <= PATH_MAX) too_long /= std::string(200, 'x');
  // The same overlong path on both drives: drive B must report 57 as well, not 71 for a drive that
  // is not ready.
  const Drives current_too_long({.current_directory = too_long, .drive_b = too_long});
  EXPECT_EQ(Opened(current_too_long, "KV.HLP"), "failure 57");
  EXPECT_EQ(Opened(current_too_long, "B:KV.HLP"), "failure 57");
}

TEST(Drives, MatchNamesRegardlessOfCaseAndReportDriveBNotReady) {
  TempDir current;
  TempDir b;
  current.Write("kv.hlp", "x");
  b.Write("Kv.Idx", "1");
  Drives drives({.current_directory = current.path(), .drive_b = b.path()});
  // The result carries the spelling found on disk, not the one asked for.
  EXPECT_EQ(drives.Resolve("KV.HLP"), current.path() / "kv.hlp");
  EXPECT_EQ(drives.Resolve("B:KV.IDX"), b.path() / "Kv.Idx");
  // Without a match, Resolve does not fail but joins the name as asked to the drive's directory.
  // The index on drive B is not considered for a name without a drive letter.
  EXPECT_EQ(drives.Resolve("KV.IDX"), current.path() / "KV.IDX");  // absent: fails at open

  Drives no_b({.current_directory = current.path(), .drive_b = std::nullopt});
  // This drive B exists but is a regular file, which counts as not ready just like an absent one.
  Drives b_is_a_file({.current_directory = current.path(), .drive_b = current.path() / "kv.hlp"});
  EXPECT_EQ(FailureCode([&] { no_b.Resolve("B:KV.HLP"); }), system::error_code::kDiskNotReady);
  EXPECT_EQ(FailureCode([&] { b_is_a_file.Resolve("B:KV.HLP"); }),
            system::error_code::kDiskNotReady);
  // These names fail in Resolve itself, before any file is opened, unlike the absent KV.IDX above.
  EXPECT_EQ(FailureCode([&] { drives.Resolve(""); }), system::error_code::kFileNotFound);
  EXPECT_EQ(FailureCode([&] { drives.Resolve("../KV.HLP"); }), system::error_code::kBadFileNumber);
  EXPECT_EQ(FailureCode([&] { drives.Resolve("C:KV.HLP"); }), system::error_code::kBadFileNumber);
}

}  // namespace
}  // namespace kv::pc
