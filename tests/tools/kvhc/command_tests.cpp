// What kvhc's commands do with the user's outputs: every -o path kind for every command that
// takes -o, dump and new replacing only with --force (dump its own output), every write to
// standard output checked, and every name in a message escaped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pc/handover_block.h"
#include "support/output_paths.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "system/printable.h"
#include "tests/tools/kvhc/kvhc_run.h"

namespace kv::kvhc {
namespace {

namespace fs = std::filesystem;
using kv::testing::ProgramRun;
using kv::testing::RunProgram;
using kv::testing::ShowsAsText;
using kv::testing::Stdout;
using kv::testing::TempDir;

// Checks on pages 1 and 2, warns of nothing, and `check` finds the missing texts.
const std::string kSource = "@group 3 overview\nPAN the view\n@group 18 overview\nHATCH\n";

// Each test gets its own temporary directory holding the help source, the set built from it and a
// handover block file, so a test may overwrite or damage these without affecting another.
class WithSet : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("help.txt", kSource);
    // A fatal failure here keeps the test body from running, so no test goes on with a set that
    // was never built.
    ASSERT_EQ(Kvhc({"build", (dir_ / "help.txt").string(), "-o", set()}).status, 0);
    const std::vector<std::uint8_t> block = pc::HandoverBlock::Compose(3, 1);
    // Building the string from the iterator range keeps zero bytes; passing the data as a C string
    // would cut the block at the first one.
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
  // The arguments stop short of -o so that the loop can run each command twice, first for its
  // reference bytes and then onto a path. dump and new carry --force because without it a file
  // already at the path could be refused, which is the subject of the next test.
  const std::vector<Command> commands = {
      {"block", {"block", "--group", "3"}},
      {"dump", {"dump", set(), "--force"}},
      {"export text", {"export", "text", set()}},
      {"new", {"new", "--force"}},
  };
  for (const Command& command : commands) {
    std::vector<std::string> to_standard_output = command.arguments;
    to_standard_output.insert(to_standard_output.end(), {"-o", "-"});
    // What the command sends to standard output is the reference: whatever kind of path is written
    // must end up with the same bytes. An empty reference would make the comparisons prove
    // nothing, hence the assertion.
    const std::string contents = Kvhc(to_standard_output).out;
    ASSERT_FALSE(contents.empty());
    for (kv::testing::PathKind kind : kv::testing::kEveryPathKind) {
      SCOPED_TRACE(command.name + " -o " + kv::testing::PathKindName(kind));
      // A new directory for each pair of command and path kind, so that no earlier run's output is
      // found at the path.
      TempDir out_dir;
      kv::testing::OutputPath output(kind, out_dir.path());
      // A kind of path that could not be made here is skipped, not counted as a failure.
      if (!output.made()) continue;
      std::vector<std::string> arguments = command.arguments;
      arguments.insert(arguments.end(), {"-o", output.path()});
      KvhcRun run = Kvhc(arguments);
      if (output.refused()) {
        EXPECT_EQ(run.status, 2);
        // The word is chosen between two kinds only, so another refused kind added to the list
        // would need its own word here.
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
  const std::string dumped = Kvhc({"dump", set(), "-o", "-"}).out;
  ASSERT_TRUE(dumped.starts_with("@# help source written by kvhc dump\n"));
  const std::string hand_written = "@# my help, my comments\n" + kSource;
  const std::string refusal =
      " was not written by kvhc dump (its first line does not say so); "
      "nothing written: give --force to replace it, or another name\n";
  dir_.Write("mine.txt", hand_written);
  // The link's target is relative and resolves inside the same directory. Through either name the
  // refusal has to quote the path as it was given, while the file behind it, read as mine.txt,
  // stays as it was.
  fs::create_symlink("mine.txt", dir_ / "link-to-mine.txt");
  for (const char* name : {"mine.txt", "link-to-mine.txt"}) {
    SCOPED_TRACE(name);
    KvhcRun refused = Kvhc({"dump", set(), "-o", (dir_ / name).string()});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "kvhc: " + (dir_ / name).string() + refusal);
    EXPECT_EQ(dir_.Read("mine.txt"), hand_written);
  }
  // Its own earlier output, even of another set, is replaced; --force replaces anything.
  dir_.Write("own.txt", "@# help source written by kvhc dump\n@group 1 overview\nold\n");
  // The old first line marks the file as dump's own output, so it is replaced without --force
  // although its group and text differ from this set's.
  EXPECT_EQ(Kvhc({"dump", set(), "-o", (dir_ / "own.txt").string()}).status, 0);
  EXPECT_EQ(dir_.Read("own.txt"), dumped);
  EXPECT_EQ(Kvhc({"dump", set(), "-o", (dir_ / "mine.txt").string(), "--force"}).status, 0);
  EXPECT_EQ(dir_.Read("mine.txt"), dumped);

  // own.txt now starts with dump's mark, but that mark only lets dump replace it: new refuses any
  // existing file, and the dump's text must survive the refusal.
  KvhcRun again = Kvhc({"new", "-o", (dir_ / "own.txt").string()});
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(again.err, "kvhc: " + (dir_ / "own.txt").string() +
                           " exists; kvhc new replaces it only with --force; nothing written\n");
  EXPECT_EQ(dir_.Read("own.txt"), dumped);
  EXPECT_EQ(Kvhc({"new", "-o", (dir_ / "own.txt").string(), "--force"}).status, 0);
  EXPECT_EQ(dir_.Read("own.txt"), Kvhc({"new", "-o", "-"}).out);
}

TEST_F(WithSet, AWriteThatFailsLeavesTheOldFileInPlace) {
  // The old file carries dump's mark because dump runs below without --force; with another first
  // line it would be refused before it wrote anything, and the failing write would not be reached.
  const std::string old_dump = "@# help source written by kvhc dump\n@group 3 overview\nold\n";
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"dump", set()}, {"export", "text", set()}, {"new", "--force"}, {"block"}}) {
    SCOPED_TRACE(arguments[0]);
    TempDir out;
    out.Write("old", old_dump);
    std::vector<std::string> command = arguments;
    command.insert(command.end(), {"-o", (out / "old").string()});
    // A file may grow to 60 bytes only: the write of the temporary fails (EFBIG).
    const pid_t child = ::fork();
    // The limit and the ignored signal are set in a child because they hold for a whole process
    // and would hamper the tests that follow. SIGXFSZ kills by default; once it is ignored, the
    // write past the limit returns EFBIG, which the command can report.
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit small = {.rlim_cur = 60, .rlim_max = 60};
      ::setrlimit(RLIMIT_FSIZE, &small);
      KvhcRun run = Kvhc(command);
      // An expectation that failed in the child would not be counted by the parent, so the child
      // folds status and message into its exit code: 0 when both are right, otherwise 1. It leaves
      // with _exit so that the destructors of the copied TempDir objects do not run in the child.
      const bool said = run.err == "kvhc: writing " + (out / "old").string() + ": File too large\n";
      ::_exit(run.status == 2 && said ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not status 2 and the message";
    EXPECT_EQ(out.Read("old"), old_dump);
    // One entry means that only the old file is left: the temporary whose write failed has been
    // removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
  }
}

TEST_F(WithSet, OutputThatDoesNotArriveEndsEveryCommandWithStatusTwoAndOneMessage) {
  const fs::path full = dir_ / "full";
  // On Linux, character device 1:7 refuses each write with ENOSPC. Making one takes privileges
  // that many test environments lack, so the cases that need it are left out there and the other
  // two ways still run.
  const bool have_full = ::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
  if (!have_full) std::cout << "cannot make a full device here: only closed and broken pipes\n";
  // The list mixes commands that send data to standard output, with and without -o -, with those
  // that print findings, help or the version, since a lost write has to be noticed in each.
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
  // -o onto a device that takes nothing: the one message names it.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"dump", set()}, {"export", "text", set()}, {"new"}, {"block"}}) {
    if (!have_full) break;
    SCOPED_TRACE(arguments[0] + " -o a full device");
    std::vector<std::string> onto_full = arguments;
    onto_full.insert(onto_full.end(), {"-o", full.string()});
    KvhcRun run = Kvhc(onto_full);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "kvhc: cannot write " + full.string() + ": No space left on device\n");
  }
  struct Way {
    Stdout how;
    const char* name;
    const char* reason;
  };
  // The reasons are the system's texts for ENOSPC, EBADF and EPIPE. With SIGPIPE ignored the write
  // to the broken pipe returns an error; otherwise the signal would end the program before it
  // could print a message.
  const Way ways[] = {{Stdout::kFullDevice, "a full device", "No space left on device"},
                      {Stdout::kClosed, "closed", "Bad file descriptor"},
                      {Stdout::kBrokenPipe, "a pipe nobody reads, SIGPIPE ignored", "Broken pipe"}};
  for (const Way& way : ways) {
    if (way.how == Stdout::kFullDevice && !have_full) continue;
    for (const std::vector<std::string>& arguments : commands) {
      std::string shown = "kvhc";
      for (const std::string& argument : arguments) shown += " " + argument;
      SCOPED_TRACE(shown + ", standard output " + way.name);
      // The built program is run as its own process here, since the test needs to hand it a full,
      // closed or broken standard output.
      std::vector<std::string> command = {KV_KVHC_PROGRAM};
      command.insert(command.end(), arguments.begin(), arguments.end());
      ProgramRun run = RunProgram(command, way.how, full);
      EXPECT_EQ(run.status, 2);
      // Comparing the whole of standard error also proves that the failure is reported once, not
      // again for each further write.
      EXPECT_EQ(run.err, std::string("kvhc: cannot write standard output: ") + way.reason + "\n");
    }
  }
}

TEST_F(WithSet, NamesWithControlBytesAndBrokenUtf8AreEscapedInEveryMessage) {
  // The name joins an escape sequence, a bell and the byte 0xff, which never occurs in valid
  // UTF-8. Escaped, the three become \e, \x07 and \xff, while the printable ]0;T between them
  // stays as it is.
  const std::string evil = "evil\x1b]0;T\x07\xff";
  const std::string shown = "evil\\e]0;T\\x07\\xff";
  const fs::path evil_dir = dir_ / evil;
  fs::create_directory(evil_dir);
  testing::WriteFile(evil_dir / "help.txt", "@group 12 overview\nx\n");
  testing::WriteFile(evil_dir / "block", "short");
  fs::create_directory(dir_ / "site");
  // A page that the export did not make, so that exporting onto this directory fails with a
  // message naming it.
  testing::WriteFile(dir_ / "site" / (evil + ".html"), "mine");
  testing::WriteFile(evil_dir / "mine.txt", "@# mine\n");
  // The odd name turns up as a directory, a file, a page in the output directory, a group, an
  // option and a command, so that each route into a message is tried.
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
    // The trace is escaped too, or a failing test would itself send the control bytes to the
    // terminal.
    for (const std::string& argument : arguments) command += " " + system::Printable(argument);
    SCOPED_TRACE(command);
    KvhcRun run = Kvhc(arguments);
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(ShowsAsText(run.err)) << system::Printable(run.err);
    EXPECT_TRUE(ShowsAsText(run.out)) << system::Printable(run.out);
    // A search of the good set need not repeat its pattern, so those two runs are checked only for
    // clean text. The command with a single argument is not find, so the first test settles it and
    // arguments[1] is not read.
    if (arguments[0] != "find" || arguments[1] != set()) {
      EXPECT_NE((run.out + run.err).find(shown), std::string::npos) << run.out << run.err;
    }
  }
}

}  // namespace
}  // namespace kv::kvhc

namespace kv::kvhc {
namespace {

// Runs the kvhc program with standard input and output on the files given (appended to, so
// that the test sees what kvhc does and not what a shell's redirection does); its status.
int RunWithFiles(const std::vector<std::string>& arguments, const fs::path& in,
                 const fs::path& out) {
  std::vector<std::string> command = {KV_KVHC_PROGRAM};
  command.insert(command.end(), arguments.begin(), arguments.end());
  // argv points into the strings of command, so command must stay unchanged until execv. The
  // vector ends with the null pointer that execv requires.
  std::vector<char*> argv;
  for (std::string& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int input = ::open(in.c_str(), O_RDONLY);
    // Neither O_CREAT nor O_TRUNC is given: the output file must exist beforehand, and opening it
    // does not empty it, so any change to its contents comes from kvhc.
    const int output = ::open(out.c_str(), O_WRONLY | O_APPEND);
    // Exit codes 126 for files that could not be set up and 127 for a program that could not be
    // started stay apart from the status 2 that the tests expect of a refusal.
    if (input < 0 || output < 0 || ::dup2(input, 0) < 0 || ::dup2(output, 1) < 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Finding: an output that is the command's own input was overwritten, and the command ended 0.
TEST(NoInputIsAnOutput, EveryCommandRefusesToWriteOverItsOwnInputAndWritesNothing) {
  TempDir dir;
  dir.Write("help.txt", kSource);
  // A second name for the same file: the refusal must go by the file itself, since comparing path
  // strings would miss it.
  fs::create_symlink("help.txt", dir / "alias.txt");
  ASSERT_EQ(Kvhc({"build", (dir / "help.txt").string(), "-o", (dir / "DIR").string()}).status, 0);
  ASSERT_EQ(
      Kvhc({"export", "html", (dir / "help.txt").string(), "-o", (dir / "site").string()}).status,
      0);
  dir.Write("DIR/KV.IDX.txt", kSource);  // a source that lies beside the pair it builds
  fs::copy(dir / "help.txt", dir / "site/help.txt");
  const std::string help = (dir / "help.txt").string();
  const std::string alias = (dir / "alias.txt").string();
  const std::string pair_help = (dir / "DIR/KV.HLP").string();
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // An empty message marks the case that must succeed. The dump case shows that --force does not
  // lift the ban on writing over an input, and the last one that an input counts even when the
  // output is the directory around it.
  const Case cases[] = {
      {{"export", "text", help, "-o", help},
       "kvhc: " + help + " is also an input (" + help + "); nothing written\n"},
      {{"export", "text", alias, "-o", help},
       "kvhc: " + help + " is also an input (" + alias + "); nothing written\n"},
      {{"dump", (dir / "DIR").string(), "-o", pair_help, "--force"},
       "kvhc: " + pair_help + " is also an input (" + pair_help + "); nothing written\n"},
      {{"build", (dir / "DIR/KV.IDX.txt").string(), "-o", (dir / "DIR").string()}, ""},
      {{"export", "html", (dir / "site/help.txt").string(), "-o", (dir / "site").string()},
       "kvhc: " + (dir / "site").string() + " holds " + (dir / "site/help.txt").string() +
           ", an input of this command, and would be replaced; nothing written\n"},
  };
  // The build's source lies beside the pair without being one of it: built, nothing refused.
  for (const Case& refused : cases) {
    SCOPED_TRACE(Shown(refused.arguments));
    // The contents of each regular file are recorded before the command runs, so that a refusal
    // can be checked against the whole tree and not just the file it names.
    const std::map<std::string, std::string> before = [&] {
      std::map<std::string, std::string> files;
      for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.path())) {
        if (entry.is_regular_file()) files[entry.path()] = kv::testing::ReadFile(entry.path());
      }
      return files;
    }();
    KvhcRun run = Kvhc(refused.arguments);
    // This build rightly rewrites the pair, so the comparison with the earlier bytes is skipped.
    if (refused.message.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      continue;
    }
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, refused.message);
    for (const auto& [path, bytes] : before) EXPECT_EQ(kv::testing::ReadFile(path), bytes) << path;
  }
  // The source read from standard input, and standard output that is the source.
  fs::copy(dir / "help.txt", dir / "copy.txt");
  // Made empty beforehand because RunWithFiles opens its output without creating it.
  dir.Write("other", "");
  // Neither run can be caught by comparing arguments: in the first the input has no name, in the
  // second the output has none. In the second, standard input is an unrelated copy, so only
  // standard output clashes with the source.
  EXPECT_EQ(RunWithFiles({"export", "text", "-", "-o", help}, dir / "help.txt", dir / "other"), 2);
  EXPECT_EQ(RunWithFiles({"export", "text", help}, dir / "copy.txt", dir / "help.txt"), 2);
  EXPECT_EQ(dir.Read("help.txt"), dir.Read("copy.txt"));
  // Where the pair itself is the source: KV.IDX named as a source of its own directory.
  fs::copy(dir / "help.txt", dir / "DIR/KV.IDX", fs::copy_options::overwrite_existing);
  // The help text now stands where the pair's index was, so the build would replace the very file
  // it reads.
  const std::string index = (dir / "DIR/KV.IDX").string();
  KvhcRun build = Kvhc({"build", index, "-o", (dir / "DIR").string()});
  EXPECT_EQ(build.status, 2);
  // Other lines may come before the refusal on standard error; the leading line break in the
  // expected text makes sure that it starts a line of its own.
  EXPECT_TRUE(build.err.ends_with("\nkvhc: " + index + " is also an input (" + index +
                                  "); nothing written\n"))
      << build.err;
  EXPECT_EQ(dir.Read("DIR/KV.IDX"), dir.Read("help.txt"));
}

// Finding: -o FIFO with no reader blocked in open() for ever without a word.
TEST(FifoOutput, ANoticeOnceThenTheWholeOutputWhenAReaderComes) {
  TempDir dir;
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The child's standard error goes through a pipe so that the test can read the notice while the
  // child is still waiting. The parent closes its own write end, or the last read could never see
  // the end of the data.
  int err_pipe[2];
  ASSERT_EQ(::pipe(err_pipe), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(err_pipe[1], 2);
    ::execl(KV_KVHC_PROGRAM, "kvhc", "new", "-o", fifo.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(err_pipe[1]);
  std::string said;
  const std::string notice = "kvhc: waiting for a reader of " + fifo.string() + "\n";
  // Reading byte by byte and stopping at the notice's length leaves anything further in the pipe
  // for the check at the end. If the child ends early, read returns 0 and the loop stops too.
  for (char c; said.size() < notice.size() && ::read(err_pipe[0], &c, 1) == 1;) said += c;
  EXPECT_EQ(said, notice);
  const std::string skeleton = Kvhc({"new"}).out;
  std::string got;
  {
    // The reader comes only after the notice has been seen, and before waitpid: the child cannot
    // finish until someone reads, so waiting for it first would hang the test.
    const int reader = ::open(fifo.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    char buffer[4096];
    // read returns 0 once the writer has closed the FIFO, so the loop gathers the whole output
    // however it was split up.
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, n);
    ::close(reader);
  }
  EXPECT_EQ(got, skeleton);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  char rest[256];
  // The child has ended and no write end is left open, so this returns at once: 0 if the notice
  // was all it said, or else the extra text, which the failure message shows.
  const ssize_t more = ::read(err_pipe[0], rest, sizeof rest);
  EXPECT_EQ(more, 0) << std::string(rest, more > 0 ? more : 0);
  ::close(err_pipe[0]);
}

}  // namespace
}  // namespace kv::kvhc
