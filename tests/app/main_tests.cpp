// kvhelp's own output and messages, from the real program: standard output checked to the end,
// every name in a message escaped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kv::app {
namespace {

using kv::testing::ProgramRun;
using kv::testing::RunProgram;
using kv::testing::Stdout;

TEST(KvhelpProgram, OutputThatDoesNotArriveEndsWithStatusOneAndSaysWhy) {
  kv::testing::TempDir dir;
  const bool have_full = ::mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
  struct Way {
    Stdout how;
    const char* reason;
  };
  const Way ways[] = {{Stdout::kFullDevice, "No space left on device"},
                      {Stdout::kClosed, "Bad file descriptor"},
                      {Stdout::kBrokenPipe, "Broken pipe"}};
  for (const Way& way : ways) {
    if (way.how == Stdout::kFullDevice && !have_full) continue;
    for (const char* option : {"--help", "--version"}) {
      SCOPED_TRACE(std::string(option) + ": " + way.reason);
      ProgramRun run = RunProgram({KV_KVHELP_PROGRAM, option}, way.how, dir / "full");
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, std::string("kvhelp: cannot write standard output: ") + way.reason + "\n");
    }
  }
}

TEST(KvhelpProgram, NamesWithControlBytesAndBrokenUtf8AreEscapedInItsMessages) {
  kv::testing::TempDir dir;
  const std::string evil = (dir / "evil\x1b]0;T\x07\xff").string();
  const std::vector<std::vector<std::string>> commands = {
      {"--preview", evil},
      {"--screens", "text", "--preview", evil},
      {"--handover", evil},
      {"--screens", "text", "--handover", evil},
      {"--drive-b", evil, "--handover", evil},
      {"--colors", evil, "--demo"},
      {"--\x1b[2J"},
  };
  for (std::vector<std::string> command : commands) {
    std::string shown = "kvhelp";
    for (const std::string& argument : command) shown += " " + system::Printable(argument);
    SCOPED_TRACE(shown);
    command.insert(command.begin(), KV_KVHELP_PROGRAM);
    ProgramRun run = RunProgram(command, Stdout::kPipe);
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(kv::testing::ShowsAsText(run.err)) << system::Printable(run.err);
    EXPECT_NE(run.err.find("\\e"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace kv::app
