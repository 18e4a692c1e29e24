// The order of kvhc's writers' system calls, seen by strace on the program itself: every file
// is flushed to the disk (fsync, fdatasync or the file system's syncfs) after its last write
// and before it is named or renamed into place, and every rename is flushed (the folder's
// fsync) before the next one or the end, so that a power cut leaves the old files, the new
// ones, or the one documented state between them; never a named file with bytes missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tests/tools/kvhc/kvhc_run.h"
#include "tests/tools/kvhc/kvhc_under_strace.h"
#include "tests/tools/kvhc/small_set.h"

namespace kv::kvhc {
namespace {

namespace fs = std::filesystem;
using kv::testing::TempDir;

// The calls that write, flush, name or rename, as strace writes them ("PID call(args) = N").
constexpr const char* kTraced =
    "trace=openat,open,creat,write,pwrite64,writev,pwritev,fsync,fdatasync,syncfs,linkat,"
    "renameat2,renameat,rename,close";

// Runs kvhc with `arguments` in `dir` under strace; its status, and the trace in `trace`.
int TracedKvhc(const fs::path& dir, const fs::path& trace,
               const std::vector<std::string>& arguments) {
  return KvhcUnderStrace({"-f", "-qq", "-o", trace.string(), "-e", kTraced}, arguments,
                         dir / "streams.txt", dir / "streams.txt", dir);
}

// What a trace shows done out of order, one line a fault; and how many renames it made.
struct FlushOrder {
  std::vector<std::string> faults;
  int renames = 0;
};

FlushOrder CheckFlushOrder(const std::string& trace) {
  struct File {
    std::string name;  // empty while it is unnamed (O_TMPFILE)
    bool unflushed = false;
  };
  FlushOrder order;
  std::vector<File> files;
  std::map<int, std::size_t> open_files;  // descriptor: index in `files`
  std::set<int> folders;                  // descriptors open on directories
  bool rename_unflushed = false;
  static const std::regex kCall(R"(^\d+\s+(\w+)\((.*)\)\s+=\s+(-?\d+))");
  static const std::regex kQuoted(R"x("([^"]*)")x");
  std::size_t start = 0;
  while (start < trace.size()) {
    std::size_t end = trace.find('\n', start);
    if (end == std::string::npos) end = trace.size();
    const std::string line = trace.substr(start, end - start);
    start = end + 1;
    std::smatch call;
    if (!std::regex_search(line, call, kCall) || call[3].str().starts_with("-")) continue;
    const std::string name = call[1];
    const std::string args = call[2];
    const int result = std::stoi(call[3]);
    const int fd = std::isdigit(static_cast<unsigned char>(args.front())) ? std::stoi(args) : -1;
    std::smatch quoted;
    std::regex_search(args, quoted, kQuoted);
    if (name == "openat" || name == "open" || name == "creat") {
      open_files.erase(result);
      folders.erase(result);
      if (args.find("O_TMPFILE") != std::string::npos) {
        open_files[result] = files.size();
        files.push_back({});
      } else if (args.find("O_CREAT") != std::string::npos || name == "creat") {
        open_files[result] = files.size();
        files.push_back({.name = quoted[1]});
      } else if (args.find("O_DIRECTORY") != std::string::npos) {
        folders.insert(result);
      }
    } else if (name.find("write") != std::string::npos) {
      if (open_files.contains(fd)) files[open_files[fd]].unflushed = true;
    } else if (name == "fsync" || name == "fdatasync") {
      if (open_files.contains(fd)) files[open_files[fd]].unflushed = false;
      if (folders.contains(fd)) rename_unflushed = false;
    } else if (name == "syncfs") {
      for (File& file : files) file.unflushed = false;
      rename_unflushed = false;
    } else if (name == "linkat") {
      // linkat(FD, "", ...) or linkat(AT_FDCWD, "/proc/self/fd/FD", ...) names the file at FD.
      const std::string from = quoted[1];
      const int named = from.empty()                         ? fd
                        : from.starts_with("/proc/self/fd/") ? std::stoi(from.substr(14))
                                                             : -1;
      if (!open_files.contains(named)) continue;
      File& file = files[open_files[named]];
      std::smatch link_name;
      const std::string rest = quoted.suffix();
      std::regex_search(rest, link_name, kQuoted);
      file.name = link_name[1];
      if (file.unflushed) order.faults.push_back(file.name + " named before it was flushed");
    } else if (name.starts_with("rename")) {
      if (rename_unflushed) {
        order.faults.push_back("a rename before the one of " + quoted[1].str() + " not flushed");
      }
      for (const File& file : files) {
        if (!file.name.empty() && file.unflushed) {
          order.faults.push_back(quoted[1].str() + " renamed while " + file.name +
                                 " was not flushed");
        }
      }
      rename_unflushed = true;
      ++order.renames;
    } else if (name == "close") {
      open_files.erase(fd);
      folders.erase(fd);
    }
  }
  if (rename_unflushed) order.faults.push_back("the last rename not flushed");
  return order;
}

TEST(KvhcWriters, FlushEveryFileBeforeNamingItAndEveryRenameBeforeTheNext) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  // Each writer over an earlier output of other contents, as a user writes it again; the fix
  // replaces its source, and new a user's notes.
  struct Writer {
    std::vector<std::string> earlier;  // what writes the output first; none for the fix
    std::vector<std::string> traced;
  };
  const Writer writers[] = {
      {{}, {"new", "-o", "notes.txt", "--force"}},
      {{"block", "-o", "block.bin", "--group", "6"}, {"block", "-o", "block.bin", "--group", "2"}},
      {{"build", "skeleton.txt", "-o", "set"}, {"build", "help.txt", "-o", "set"}},
      {{"dump", "set", "-o", "dumped.txt"}, {"dump", "set", "-o", "dumped.txt"}},
      {{"export", "text", "set", "-o", "pages.txt"}, {"export", "text", "set", "-o", "pages.txt"}},
      {{"export", "html", "set", "-o", "site"},
       {"export", "html", "set", "-o", "site", "--title", "Again"}},
      {{}, {"check", "--fix", "curly.txt"}},
  };
  TempDir dir;
  const fs::path trace = dir / "trace";
  dir.Write("help.txt", SmallSource());
  dir.Write("notes.txt", "my notes\n");
  // A source without problems but for curly quotes, for the fix to replace.
  ASSERT_EQ(TracedKvhc(dir.path(), trace, {"new", "-o", "skeleton.txt"}), 0);
  dir.Write("curly.txt",
            Replaced(dir.Read("skeleton.txt"), "Write it here.", "It \u201cis\u201d here."));
  for (const Writer& writer : writers) {
    SCOPED_TRACE(Shown(writer.traced));
    if (!writer.earlier.empty()) {
      ASSERT_EQ(TracedKvhc(dir.path(), trace, writer.earlier), 0)
          << kv::testing::ReadFile(dir / "streams.txt");
    }
    ASSERT_EQ(TracedKvhc(dir.path(), trace, writer.traced), 0)
        << kv::testing::ReadFile(dir / "streams.txt");
    const FlushOrder order = CheckFlushOrder(kv::testing::ReadFile(trace));
    EXPECT_GT(order.renames, 0) << "nothing was renamed into place";
    EXPECT_EQ(order.faults, std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace kv::kvhc
