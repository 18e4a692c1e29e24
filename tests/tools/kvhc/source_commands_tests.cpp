// A help source wherever a help set is taken: check, find and export on a source compiled as
// it is read, each finding and match placed in the source as an editor jumps to it.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tests/tools/kvhc/kvhc_run.h"
#include "tests/tools/kvhc/kvhc_under_strace.h"

namespace kv::kvhc {
namespace {

namespace fs = std::filesystem;
using TestDir = kv::testing::TempDir;

// Group 7's three texts, each a header and one line (headers on lines 1, 3 and 5).
constexpr std::string_view kGroupSeven =
    "@group 7 overview\nmove things\n@group 7 option 1 WIN\nby window\n"
    "@group 7 option 2 IDEN\nby pointing\n";

TEST(SourceCheck, EachPlantedFaultIsPlacedInTheSourceWithWhatToDo) {
  struct Case {
    std::string name;
    std::string source;
    std::vector<std::string> findings;  // after "SOURCE:"
  };
  const Case cases[] = {
      {.name = "an empty overview",
       .source = "@group 7 overview\n@group 7 option 1 WIN\nby window\n@group 7 option 2 IDEN\n"
                 "by pointing\n",
       .findings = {"1:1: warning: empty text for group 7 overview; the viewer shows an empty "
                    "page: write its text under this header"}},
      {.name = "a missing option",
       .source = "@group 7 overview\nmove things\n@group 7 option 1 WIN\nby window\n",
       .findings = {"3:1: warning: group 7 option 2 IDEN has no text; the viewer shows the "
                    "overview instead: add '@group 7 option 2 IDEN' and its text after this "
                    "section"}},
      {.name = "two bad characters on one line",
       .source = "@group 7 overview\nmove \u2014 \u201Cthings\u201D\n" +
                 std::string(kGroupSeven.substr(kGroupSeven.find("@group 7 option 1"))),
       .findings = {"2:6: error: '\u2014' (U+2014) has no code page 437 form; write a dash '-' "
                    "instead",
                    "2:8: error: '\u201C' (U+201C) has no code page 437 form; write a straight "
                    "quote '\"' instead",
                    "2:15: error: '\u201D' (U+201D) has no code page 437 form; write a "
                    "straight quote '\"' instead"}},
      {.name = "a line of 80 columns",
       .source = "@group 7 overview\n" + std::string(80, 'x') + "\n" +
                 std::string(kGroupSeven.substr(kGroupSeven.find("@group 7 option 1"))),
       .findings = {"2:80: error: line is 80 columns long; a help line holds at most 79"}},
      {.name = "a duplicate section",
       .source = std::string(kGroupSeven) + "@group 7 option 1\nagain\n",
       .findings = {"7:1: error: second text for group 7 option 1 WIN; the first begins at "
                    "line 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDir dir;
    const std::string source = (dir.path() / "help.txt").string();
    testing::WriteFile(source, c.source);
    KvhcRun check = Kvhc({"check", source, "--group", "7"});
    std::string expected;
    for (const std::string& finding : c.findings) expected += source + ":" + finding + "\n";
    EXPECT_EQ(check.out, expected);
    EXPECT_EQ(check.status, 1);
    // Compiled in memory: nothing is written beside the source.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
  TestDir dir;
  const std::string clean = (dir.path() / "help.txt").string();
  testing::WriteFile(clean, std::string(kGroupSeven));
  KvhcRun check = Kvhc({"check", clean, "--group", "7"});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out, "");
  // Without --group, a group that has no section at all is named at the nearest section.
  KvhcRun all = Kvhc({"check", clean});
  EXPECT_NE(all.out.find(clean + ":5:1: warning: group 8 has no text; the viewer shows an empty "
                                 "page for it: add '@group 8 overview' and its text after the "
                                 "sections of group 7\n"),
            std::string::npos)
      << all.out;
}

TEST(SourceFind, AMatchOnTheSecondPageOfALongTextGivesItsSourceLine) {
  TestDir dir;
  std::string text = "@group 2 overview\n";
  for (int line = 1; line <= 40; ++line) {
    text += "zoom line " + std::to_string(line) + (line == 30 ? " \u00DCBER" : "") + "\n";
  }
  const std::string source = (dir.path() / "help.txt").string();
  testing::WriteFile(source, text);
  KvhcRun build = Kvhc({"build", source, "-o", (dir.path() / "set").string()});
  ASSERT_EQ(build.status, 0) << build.err;

  KvhcRun in_set = Kvhc({"find", (dir.path() / "set").string(), "\u00FCber", "-i"});
  ASSERT_EQ(in_set.status, 0) << in_set.err;
  EXPECT_EQ(in_set.out, "2:0:2:30: zoom line 30 \u00DCBER\n");
  KvhcRun in_source = Kvhc({"find", source, "\u00FCber", "-i"});
  ASSERT_EQ(in_source.status, 0) << in_source.err;
  EXPECT_EQ(in_source.out, source + ":31:14: " + in_set.out);
  EXPECT_EQ(Kvhc({"find", source, "nowhere"}).status, 1);
  // A text line that begins with @ is written @@: its columns in the source are one further on.
  testing::WriteFile(source, "@group 18 overview\n@@home key\n");
  EXPECT_EQ(Kvhc({"find", source, "key"}).out, source + ":2:8: 18:0:1:1: @home key\n");
  // A column counts characters, not bytes, for a plain pattern and an -E one alike.
  testing::WriteFile(source, "@group 18 overview\nGr\u00F6\u00DFe: zoom\n");
  for (const std::vector<std::string>& pattern :
       {std::vector<std::string>{"zoom"}, std::vector<std::string>{"-E", "zo+m"}}) {
    std::vector<std::string> words = {"find", source};
    words.insert(words.end(), pattern.begin(), pattern.end());
    EXPECT_EQ(Kvhc(words).out, source + ":2:8: 18:0:1:1: Gr\u00F6\u00DFe: zoom\n") << pattern[0];
  }

  // A source that does not build is trouble: its diagnostics, and status 2.
  testing::WriteFile(source, text + "\t\n");
  KvhcRun broken = Kvhc({"find", source, "zoom"});
  EXPECT_EQ(broken.status, 2);
  EXPECT_NE(broken.err.find(source + ":42:1: error: tab character"), std::string::npos)
      << broken.err;
}

TEST(SourceExport, ASourceExportsAsItsBuiltSetDoesTitledByItsName) {
  TestDir dir;
  const std::string source = (dir.path() / "help.txt").string();
  testing::WriteFile(source, std::string(kGroupSeven));
  ASSERT_EQ(Kvhc({"build", source, "-o", (dir.path() / "set").string()}).status, 0);
  KvhcRun from_set = Kvhc({"export", "text", (dir.path() / "set").string()});
  KvhcRun from_source = Kvhc({"export", "text", source});
  ASSERT_EQ(from_source.status, 0) << from_source.err;
  EXPECT_EQ(from_source.out, from_set.out);
  ASSERT_EQ(Kvhc({"export", "html", source, "-o", (dir.path() / "site").string()}).status, 0);
  const std::string index = testing::ReadFile(dir.path() / "site" / "index.html");
  EXPECT_NE(index.find("<title>KORVELIN help: help.txt</title>"), std::string::npos) << index;
  EXPECT_EQ(index.find(dir.path().string()), std::string::npos);
}

// No help set holds more than 16 MiB: a source larger than that is refused as it is read, by
// the commands that read it whole and by build, which reads it a line at a time; one of exactly
// 16 MiB is read (and here, all NUL bytes, refused for what it holds). Nothing is written.
TEST(SourceRead, ASourceOver16MiBIsRefusedAndOneOfExactly16MiBIsRead) {
  constexpr std::uintmax_t kMost = std::uintmax_t{16} << 20;
  const std::string refusal = " is larger than 16 MiB, more than any help set holds";
  for (const std::uintmax_t size : {kMost, kMost + 1}) {
    TestDir dir;
    const fs::path source = dir.path() / "big.txt";
    dir.Write("big.txt", "");
    fs::resize_file(source, size);
    const std::vector<std::vector<std::string>> commands = {
        {"check", source.string()},
        {"status", source.string()},
        {"build", source.string(), "-o", (dir.path() / "set").string()}};
    for (const std::vector<std::string>& command : commands) {
      SCOPED_TRACE(command[0] + " of " + std::to_string(size) + " bytes");
      const KvhcRun run = Kvhc(command);
      EXPECT_EQ(run.status == 2, size > kMost || command[0] != "check");
      EXPECT_EQ(run.err.find(source.string() + refusal) != std::string::npos, size > kMost)
          << run.err;
      EXPECT_FALSE(fs::exists(dir.path() / "set"));
    }
  }
}

// kvhc run under strace with `inject` (strace's -e inject=...) on the call `call`, its streams
// and trace in `dir` (out.txt, err.txt, trace); with `only_path`, only the calls naming that path
// are traced and injected (a sanitizer's runtime opens files of its own first).
KvhcRun UnderStrace(const TestDir& dir, const std::string& call, const std::string& inject,
                    const std::vector<std::string>& arguments, const fs::path& only_path = {}) {
  const fs::path out = dir.path() / "out.txt";
  const fs::path err = dir.path() / "err.txt";
  std::vector<std::string> options = {"-f",
                                      "-o",
                                      (dir.path() / "trace").string(),
                                      "-e",
                                      "trace=" + call,
                                      "-e",
                                      "inject=" + call + ":" + inject};
  if (!only_path.empty()) {
    options.push_back("-P");
    options.push_back(only_path.string());
  }
  const int status = KvhcUnderStrace(options, arguments, out, err);
  if (status < 0) return {-1, "", ""};
  return {status, testing::ReadFile(out), testing::ReadFile(err)};
}

// A FIFO where a help set is taken is a source that is not a regular file: refused by name,
// without waiting for a writer that never comes; nothing is written.
TEST(SourceRead, AFifoWhereAHelpSetGoesIsRefusedWithoutWaiting) {
  TestDir dir;
  const fs::path fifo = dir.path() / "help.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::vector<std::string>> commands = {
      {"check", fifo.string()},
      {"status", fifo.string()},
      {"find", fifo.string(), "zoom"},
      {"export", "text", fifo.string()},
      {"build", fifo.string(), "-o", (dir.path() / "set").string()}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0]);
    const KvhcRun run = Kvhc(command);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "kvhc: " + fifo.string() + " is not a regular file\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(dir.path() / "set"));
  }
}

// A source's records are set aside in an unnamed scratch file beside it as it is compiled: a
// write to it that fails (the disk full, injected by strace) ends the command with 2, saying
// so, and leaves nothing beside the source, which is as it was.
TEST(SourceFind, AFailedWriteOfTheRecordsSetAsideEndsTheCommandAndLeavesNothing) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  TestDir dir;
  std::string text = "@group 2 overview\n";
  for (int line = 1; line <= 2000; ++line) text += "zoom line " + std::to_string(line) + "\n";
  const fs::path source = dir.path() / "source.txt";
  testing::WriteFile(source, text);
  const KvhcRun run =
      UnderStrace(dir, "pwrite64", "error=ENOSPC", {"find", source.string(), "zoom line 1999"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "kvhc: writing the records aside: No space left on device\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(testing::ReadFile(source), text);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"err.txt", "out.txt", "source.txt", "trace"}));
}

// Where no scratch file can be made (the file system refuses an unnamed file: the open of
// the source's folder, injected by strace), a source's records are set aside in memory,
// and every command finds and shows the same: texts out of the index's order, and one too long to
// page let go after its first chunk of records was set aside.
TEST(SourceFind, ASourceSetAsideInMemoryWhereNoScratchFileCanBeMadeGivesTheSame) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  TestDir dir;
  std::string text = "@group 3 overview\nthe third\n@group 1 overview\n";
  for (int line = 1; line <= 32760; ++line) text += "long line " + std::to_string(line) + "\n";
  text += "@group 2 option 1\nan option\n@group 2 overview\nline one\nline two\n";
  const fs::path source = dir.path() / "source.txt";
  testing::WriteFile(source, text);
  const std::vector<std::vector<std::string>> commands = {
      {"find", source.string(), "line"},
      {"status", source.string()},
      {"export", "text", source.string(), "-o", "-"}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(Shown(command));
    const KvhcRun on_disk = Kvhc(command);
    const KvhcRun in_memory =
        UnderStrace(dir, "openat", "error=EOPNOTSUPP:when=1", command, dir.path());
    EXPECT_NE(testing::ReadFile(dir.path() / "trace").find("O_TMPFILE, 0600) = -1 EOPNOTSUPP"),
              std::string::npos);
    EXPECT_EQ(in_memory.status, on_disk.status);
    EXPECT_EQ(in_memory.out, on_disk.out);
    EXPECT_EQ(in_memory.err, on_disk.err);
  }
}

}  // namespace
}  // namespace kv::kvhc
