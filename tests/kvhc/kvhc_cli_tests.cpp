/*
 * Runs kvhc's build, check and dump on a small two-group source and checks exit status, messages
 * and the files left on disk. Most tests go through Kvhc, which hands back status, standard output
 * and standard error; the last one starts the built program through a shell to see the status a
 * caller gets. Status 0 means success, 1 errors or findings in the help itself, and 2 bad usage or
 * files that cannot be read. Check and dump need a pair in place, so a build comes before them.
 */
#include "tools/kvhc/kvhc_cli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "support/temp_dir.h"
#include "tests/kvhc/kvhc_run.h"

namespace kv::kvhc {
namespace {

using TestDir = kv::testing::TempDir;

const std::string kGoodSource = "@group 3 overview\nPAN\n@group 18 overview\nHATCH\n";

TEST(KvhcCommands, BuildWritesNothingWhenTheSourceHasErrors) {
  TestDir dir;
  dir.Write("bad.txt", kGoodSource + "@group 12 overview\nx\n");
  dir.Write("KV.HLP", "old help");
  dir.Write("KV.IDX", "old index");
  KvhcRun run = Kvhc({"build", (dir / "bad.txt").string(), "-o", dir.path().string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("bad.txt:5:8: error: group 12 has no help"), std::string::npos) << run.err;
  EXPECT_EQ(dir.Read("KV.HLP"), "old help");
  EXPECT_EQ(dir.Read("KV.IDX"), "old index");
  // No temporary file is left behind either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            3);
}

TEST(KvhcCommands, BuildCheckAndDumpAPair) {
  TestDir dir;
  dir.Write("help.txt", kGoodSource);
  KvhcRun build = Kvhc({"build", (dir / "help.txt").string(), "-o", (dir / "out").string()});
  EXPECT_EQ(build.status, 0) << build.err;
  // A group without text is a warning: build still succeeds and writes the pair.
  EXPECT_NE(build.err.find("warning: group 1 has no text"), std::string::npos);
  // Each text is one line and takes one record: group 3 starts at record 1 and group 18 at record
  // 2.
  EXPECT_EQ(dir.Read("out/KV.IDX"), "3,0,1,1\n18,0,2,1\n");

  // The viewer matches the names regardless of case; so does kvhc.
  std::filesystem::rename(dir / "out/KV.IDX", dir / "out/kv.idx");
  KvhcRun check = Kvhc({"check", (dir / "out").string()});
  EXPECT_EQ(check.status, 1);
  // The message uses the name as found on disk, in lower case here.
  EXPECT_NE(check.out.find("kv.idx: group 1 DRAW: no entry in the index"), std::string::npos)
      << check.out;

  KvhcRun dump = Kvhc({"dump", (dir / "out").string(), "-o", (dir / "dumped.txt").string()});
  EXPECT_EQ(dump.status, 0) << dump.err;
  EXPECT_NE(dir.Read("dumped.txt").find("@group 18 overview\nHATCH\n"), std::string::npos);
}

TEST(KvhcCommands, BadUsageAndUnreadableFilesExitWithTwo) {
  TestDir dir;
  // Covers no command, an unknown one, missing or surplus operands, an option the command does not
  // take, -o without a value, and paths that cannot be read as needed.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"compile", "x"},
      {"build", "x"},
      {"build", "a", "b", "-o", "d"},
      {"check", "d", "-o", "x"},
      {"dump", "d", "-o"},
      {"check", "--verbose", "d"},
      {"check", (dir / "missing").string()},
      {"build", (dir / "missing.txt").string(), "-o", dir.path().string()},
      {"build", dir.path().string(), "-o", dir.path().string()},  // a directory as source
  };
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    KvhcRun run = Kvhc(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.starts_with("kvhc: ")) << run.err;
  }
}

// The program itself: its exit statuses reach the shell.
TEST(KvhcProgram, ExitStatuses) {
  TestDir dir;
  dir.Write("help.txt", kGoodSource);
  dir.Write("bad.txt", "@group 1 option 9\n");
  const std::string kvhc = KV_KVHC_PROGRAM;
  const std::string quiet = " >/dev/null 2>&1";
  // std::system returns a wait status, not the exit code, so it has to be unpacked. -1 stands for
  // an end by signal and matches no expected value.
  auto status = [&](const std::string& arguments) {
    int raw = std::system((kvhc + " " + arguments + quiet).c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  EXPECT_EQ(status("--version"), 0);
  EXPECT_EQ(status("--help"), 0);
  EXPECT_EQ(status("build " + (dir / "help.txt").string() + " -o " + dir.path().string()), 0);
  // Relies on the pair the build above wrote to the same directory; the groups without text give
  // the 1.
  EXPECT_EQ(status("check " + dir.path().string()), 1);
  EXPECT_EQ(status("build " + (dir / "bad.txt").string() + " -o " + dir.path().string()), 1);
  EXPECT_EQ(status("frobnicate"), 2);
}

}  // namespace
}  // namespace kv::kvhc
