// What kvhc's commands do with the user's outputs: every -o path kind for every command that
// takes -o, dump and new replacing only with --force (dump its own output), every write to
// standard output checked, and every name in a message escaped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/handover_block.h"
#include "platform/printable.h"
#include "support/output_paths.h"
#include "support/temp_dir.h"
#include "tests/kvhc/kvhc_run.h"

namespace kv::kvhc {
namespace {

namespace fs = std::filesystem;
using kv::testing::TempDir;

// Checks on pages 1 and 2, warns of nothing, and `check` finds the missing texts.
const std::string kSource = "@group 3 overview\nPAN the view\n@group 18 overview\nHATCH\n";

// Gives each test a freshly built help set and a valid handover block, so commands that read
// either one have real input and produce output.
class WithSet : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("help.txt", kSource);
    ASSERT_EQ(Kvhc({"build", (dir_ / "help.txt").string(), "-o", set()}).status, 0);
    const std::vector<std::uint8_t> block = platform::HandoverBlock::Compose(3, 1);
    dir_.Write("block", std::string(block.begin(), block.end()));
  }
  std::string set() const { return (dir_ / "set").string(); }
  std::string block() const { return (dir_ / "block").string(); }
  TempDir dir_;
};

TEST_F(WithSet, EveryCommandWithOutputWritesEachKindOfPathAsTheOneWriterDoes) {
  struct Command {
    std::string name;
    std::vector<std::string> arguments;  // -o PATH follows
  };
  // --force is there for dump and new because some path kinds already hold a file, which these two
  // would otherwise refuse to replace.
  const std::vector<Command> commands = {
      {"block", {"block", "--group", "3"}},
      {"dump", {"dump", set(), "--force"}},
      {"export text", {"export", "text", set()}},
      {"new", {"new", "--force"}},
  };
  for (const Command& command : commands) {
    std::vector<std::string> to_standard_output = command.arguments;
    to_standard_output.insert(to_standard_output.end(), {"-o", "-"});
    // What the command prints to standard output is the reference for what it must write to each
    // path.
    const std::string contents = Kvhc(to_standard_output).out;
    ASSERT_FALSE(contents.empty());
    for (kv::testing::PathKind kind : kv::testing::kEveryPathKind) {
      SCOPED_TRACE(command.name + " -o " + kv::testing::PathKindName(kind));
      TempDir out_dir;
      kv::testing::OutputPath output(kind, out_dir.path());
      // Some kinds of path cannot be created in every environment; those are skipped, not failed.
      if (!output.made()) continue;
      std::vector<std::string> arguments = command.arguments;
      arguments.insert(arguments.end(), {"-o", output.path()});
      KvhcRun run = Kvhc(arguments);
      if (output.refused()) {
        EXPECT_EQ(run.status, 2);
        // The message is compared whole. A directory and a socket are the two kinds refused, so
        // the choice between two words is enough.
        EXPECT_EQ(run.err,
                  "kvhc: " + output.path() + " is a " +
                      (kind == kv::testing::PathKind::kDirectory ? "directory" : "socket") +
                      "; nothing written\n");
        output.CheckLeftAlone(run.out);
      } else {
        EXPECT_EQ(run.status, 0) << run.err;
        output.CheckWritten(contents, run.out);
      }
    }
  }
}

TEST_F(WithSet, DumpReplacesOnlyItsOwnSourceAndNewNothingWithoutForce) {
  // The steps below build on one another: own.txt and mine.txt first hold foreign or older text,
  // then exactly this dump, and own.txt finally the skeleton.
  const std::string dumped = Kvhc({"dump", set(), "-o", "-"}).out;
  ASSERT_TRUE(dumped.starts_with("@# help source written by kvhc dump\n"));
  // Starts with a comment as a dump does, but with different words. The whole first line decides,
  // not the comment sign.
  const std::string hand_written = "@# my help, my comments\n" + kSource;
  const std::string refusal =
      " was not written by kvhc dump (its first line does not say so); "
      "nothing written: give --force to replace it, or another name\n";
  dir_.Write("mine.txt", hand_written);
  // The target is relative to the link's own directory, so the link reaches mine.txt wherever the
  // temporary directory lies.
  fs::create_symlink("mine.txt", dir_ / "link-to-mine.txt");
  for (const char* name : {"mine.txt", "link-to-mine.txt"}) {
    SCOPED_TRACE(name);
    KvhcRun refused = Kvhc({"dump", set(), "-o", (dir_ / name).string()});
    EXPECT_EQ(refused.status, 2);
    // The refusal names the path as given, the link and not its target, while the target's
    // contents are what was judged.
    EXPECT_EQ(refused.err, "kvhc: " + (dir_ / name).string() + refusal);
    EXPECT_EQ(dir_.Read("mine.txt"), hand_written);
  }
  // Its own earlier output, even of another set, is replaced; --force replaces anything.
  dir_.Write("own.txt", "@# help source written by kvhc dump\n@group 1 overview\nold\n");
  EXPECT_EQ(Kvhc({"dump", set(), "-o", (dir_ / "own.txt").string()}).status, 0);
  EXPECT_EQ(dir_.Read("own.txt"), dumped);
  EXPECT_EQ(Kvhc({"dump", set(), "-o", (dir_ / "mine.txt").string(), "--force"}).status, 0);
  EXPECT_EQ(dir_.Read("mine.txt"), dumped);

  KvhcRun again = Kvhc({"new", "-o", (dir_ / "own.txt").string()});
  EXPECT_EQ(again.status, 2);
  // The file now starts with dump's first line, which lets dump replace it but does not help
  // `new`: that refuses whatever exists.
  EXPECT_EQ(again.err, "kvhc: " + (dir_ / "own.txt").string() +
                           " exists; kvhc new replaces it only with --force; nothing written\n");
  EXPECT_EQ(dir_.Read("own.txt"), dumped);
  EXPECT_EQ(Kvhc({"new", "-o", (dir_ / "own.txt").string(), "--force"}).status, 0);
  EXPECT_EQ(dir_.Read("own.txt"), Kvhc({"new", "-o", "-"}).out);
}

// How the real program's standard output is set up for a run.
enum class Stdout { kFullDevice, kClosed, kBrokenPipe };

// The result of one run of the real program. Standard output is left out because each set-up keeps
// it from arriving.
struct ProgramRun {
  int status = -1;  // the exit status; -1 when it did not exit
  std::string err;
};

// Runs the kvhc program with `arguments`, standard output as `how` (`full` is a full device of
// the test's own), standard error read back; the child is killed after 30 s.
ProgramRun RunProgram(const std::vector<std::string>& arguments, Stdout how, const fs::path& full) {
  std::vector<std::string> command = {KV_KVHC_PROGRAM};
  command.insert(command.end(), arguments.begin(), arguments.end());
  // execv wants writable, null-terminated pointers. They point into the strings of `command`,
  // which must not change or go away before the exec.
  std::vector<char*> argv;
  for (std::string& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int err_pipe[2];
  int out_pipe[2];
  // Close-on-exec drops the original descriptors when the program starts, while the copies made
  // with dup2 stay open. If a pipe cannot be made, the returned status of -1 fails the caller's
  // check.
  if (::pipe2(err_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(30);
    ::dup2(err_pipe[1], 2);
    // For the broken pipe no reading end may stay open in either process, or a write would land in
    // the pipe's buffer instead of failing.
    if (how == Stdout::kFullDevice) {
      ::dup2(::open(full.c_str(), O_WRONLY), 1);
    } else if (how == Stdout::kClosed) {
      ::close(1);
    } else {
      ::signal(SIGPIPE, SIG_IGN);  // kept across exec: writes fail with EPIPE instead
      ::close(out_pipe[0]);
      ::dup2(out_pipe[1], 1);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(err_pipe[1]);
  ::close(out_pipe[0]);
  ::close(out_pipe[1]);
  // The parent has closed its own writing end of the error pipe, so a read returns 0 once the
  // child is gone. With that end still open the loop would wait for its timeout.
  ProgramRun run;
  char buffer[4096];
  for (;;) {
    pollfd ready{.fd = err_pipe[0], .events = POLLIN, .revents = 0};
    // Stops on an error or after 30 seconds of silence. The child's alarm survives the exec, so
    // the wait further down ends too.
    if (::poll(&ready, 1, 30000) <= 0) break;
    const ssize_t got = ::read(err_pipe[0], buffer, sizeof buffer);
    if (got <= 0) break;
    run.err.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(err_pipe[0]);
  // Waits after the error output has been drained: a child blocked on a full pipe could not exit.
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

TEST_F(WithSet, OutputThatDoesNotArriveEndsEveryCommandWithStatusTwoAndOneMessage) {
  const fs::path full = dir_ / "full";
  // Character device 1, 7 is the Linux full device, on which every write fails for lack of space.
  // Making one takes privileges, so the test carries on without it.
  const bool have_full = ::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
  if (!have_full) std::cout << "cannot make a full device here: only closed and broken pipes\n";
  // Each of these prints something: the search has a match, and the check has missing texts to
  // report. A silent command would have nothing to lose and could not fail this way.
  const std::vector<std::vector<std::string>> commands = {
      {"dump", set(), "-o", "-"},
      {"export", "text", set()},
      {"export", "text", set(), "-o", "-"},
      {"find", set(), "PAN"},
      {"check", set()},
      {"new", "-o", "-"},
      {"block", "-o", "-"},
      {"block", block()},
      {"help"},
      {"help", "dump"},
      {"dump", "--help"},
      {"--help"},
      {"--version"},
  };
  struct Way {
    Stdout how;
    const char* name;
    const char* reason;
  };
  // The reasons are the system's texts for ENOSPC, EBADF and EPIPE.
  const Way ways[] = {{Stdout::kFullDevice, "a full device", "No space left on device"},
                      {Stdout::kClosed, "closed", "Bad file descriptor"},
                      {Stdout::kBrokenPipe, "a pipe nobody reads, SIGPIPE ignored", "Broken pipe"}};
  for (const Way& way : ways) {
    if (way.how == Stdout::kFullDevice && !have_full) continue;
    for (const std::vector<std::string>& arguments : commands) {
      std::string shown = "kvhc";
      for (const std::string& argument : arguments) shown += " " + argument;
      SCOPED_TRACE(shown + ", standard output " + way.name);
      ProgramRun run = RunProgram(arguments, way.how, full);
      // The lost output outranks the command's own result: check, for instance, would otherwise
      // end with 1 for its findings.
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err, std::string("kvhc: cannot write standard output: ") + way.reason + "\n");
    }
  }
}

// Whether every line of `text` shows as it is: no control byte, nothing but valid UTF-8.
bool ShowsAsText(const std::string& text) {
  // Lines are judged one at a time because a newline is itself a control byte, and here it is a
  // legitimate separator.
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    if (platform::Printable(line) != line) return false;
  }
  // What follows the last newline is checked as well; it is empty when the text ends with one.
  return platform::Printable(text.substr(start)) == text.substr(start);
}

TEST_F(WithSet, NamesWithControlBytesAndBrokenUtf8AreEscapedInEveryMessage) {
  // An escape sequence that would set a terminal's title, then a byte that cannot occur in valid
  // UTF-8. The next string is the same name as messages must show it, with `\e`, `\x07` and `\xff`
  // spelled out.
  const std::string evil = "evil\x1b]0;T\x07\xff";
  const std::string shown = "evil\\e]0;T\\x07\\xff";
  const fs::path evil_dir = dir_ / evil;
  fs::create_directory(evil_dir);
  // Each file prepared here makes a command fail in a way that names it: a group that takes no
  // help, a block of five bytes, a page no export wrote, and a text not written by dump.
  testing::WriteFile(evil_dir / "help.txt", "@group 12 overview\nx\n");
  testing::WriteFile(evil_dir / "block", "short");
  fs::create_directory(dir_ / "site");
  testing::WriteFile(dir_ / "site" / (evil + ".html"), "mine");
  testing::WriteFile(evil_dir / "mine.txt", "@# mine\n");
  const std::vector<std::vector<std::string>> commands = {
      {"check", evil_dir.string()},
      {"check", evil},
      {"build", (evil_dir / "help.txt").string(), "-o", set()},
      {"find", evil_dir.string(), "x"},
      {"find", set(), "\x1b(", "-E"},
      {"find", set(), evil},
      {"export", "html", set(), "-o", (dir_ / "site").string()},
      {"export", "text", set(), "-o", evil_dir.string()},
      {"dump", set(), "-o", (evil_dir / "mine.txt").string()},
      {"block", (evil_dir / "block").string()},
      {"block", (evil_dir / "none").string()},
      {"check", set(), "--group", evil},
      {"frobnicate" + evil},
      {"check", set(), "--" + evil},
  };
  for (const std::vector<std::string>& arguments : commands) {
    std::string command = "kvhc";
    // The trace is escaped too, so a failing test does not send the raw bytes to the terminal.
    for (const std::string& argument : arguments) command += " " + platform::Printable(argument);
    SCOPED_TRACE(command);
    KvhcRun run = Kvhc(arguments);
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(ShowsAsText(run.err)) << platform::Printable(run.err);
    EXPECT_TRUE(ShowsAsText(run.out)) << platform::Printable(run.out);
    // Searches in the good set are exempt: one has a different pattern, and the other simply finds
    // nothing and need not repeat it. The first test also guards the second, since the command
    // made of a single argument has no arguments[1].
    if (arguments[0] != "find" || arguments[1] != set()) {
      EXPECT_NE((run.out + run.err).find(shown), std::string::npos) << run.out << run.err;
    }
  }
}

}  // namespace
}  // namespace kv::kvhc
