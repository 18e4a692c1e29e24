// kvhelp end to end when things go wrong around it: what it refuses before it takes the
// terminal, a handover block that changes under a run, the signals that end a run, and a
// current directory whose path is longer than the system takes in one name.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "helpset/format.h"
#include "pc/handover_block.h"
#include "system/io.h"
#include "tests/e2e/e2e_session.h"
#include "tests/e2e/tmux_session.h"

namespace kv::e2e {
namespace {

constexpr int kTerminated = 128 + SIGTERM;

// Sets the immutable attribute on a file (which even the superuser cannot write then) and
// clears it again when it goes. Set() is false where the file system or our rights do not
// allow it.
class Immutable {
 public:
  bool Set(const fs::path& path) {
    path_ = path;
    return Change(true);
  }
  ~Immutable() {
    if (set_) Change(false);
  }

 private:
  bool Change(bool on) {
    system::UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    int flags = 0;
    if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    if (::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) != 0) return false;
    set_ = on;
    return true;
  }
  fs::path path_;
  bool set_ = false;
};

struct FileIdentity {
  bool exists = false;
  std::string bytes;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity IdentityOf(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  return {.exists = true, .bytes = ReadFile(path), .inode = info.st_ino};
}

// ---- What kvhelp refuses before it takes the terminal ----

// One start-up refusal: kvhelp is run with standard input from /dev/null, so a refusal that
// came only after the terminal was taken would show as "must be a terminal" instead.
struct RefusalCase {
  std::string what;
  std::vector<std::string> arguments;  // after the program; BLOCK stands for the block's path
  std::map<std::string, std::string> environment;  // the same
  // Arranges the case in the run's directory; a reason when it cannot be arranged here.
  std::function<std::optional<std::string>(const fs::path& directory)> arrange;
  std::string message;         // what standard error must say, after "kvhelp: "
  bool as_other_user = false;  // run as an unprivileged user (when we are the superuser)
};

std::string Substituted(std::string text, const fs::path& directory) {
  for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) {
    text.replace(at, 3, directory.string());
  }
  return text;
}

void WriteProgram(const fs::path& path, fs::perms perms) {
  kv::testing::WriteFile(path, "#!/bin/sh\nexit 0\n");
  fs::permissions(path, perms);
}

TEST(EndToEndStartUp, RefusesWhatCannotWorkBeforeTakingTheTerminal) {
  const auto nothing = [](const fs::path&) -> std::optional<std::string> { return std::nullopt; };
  const fs::perms read_write = fs::perms::owner_read | fs::perms::owner_write;
  const std::vector<RefusalCase> cases = {
      // The host program.
      {.what = "KV_HOST names a file without execute permission",
       .arguments = {"--handover", "DIR/block"},
       .environment = {{"KV_HOST", "DIR/host.txt"}},
       .arrange = [&](const fs::path& dir) -> std::optional<std::string> {
         WriteProgram(dir / "host.txt", read_write);
         return std::nullopt;
       },
       .message = "KV_HOST: not executable: DIR/host.txt",
       .as_other_user = false},
      {.what = "--host names a file without execute permission",
       .arguments = {"--handover", "DIR/block", "--host", "DIR/host.txt"},
       .environment = {},
       .arrange = [&](const fs::path& dir) -> std::optional<std::string> {
         WriteProgram(dir / "host.txt", fs::perms::owner_read | fs::perms::group_read);
         return std::nullopt;
       },
       .message = "--host: not executable: DIR/host.txt",
       .as_other_user = false},
      {.what = "KV_HOST names a directory",
       .arguments = {"--handover", "DIR/block"},
       .environment = {{"KV_HOST", "DIR/hosts"}},
       .arrange = [](const fs::path& dir) -> std::optional<std::string> {
         fs::create_directory(dir / "hosts");
         return std::nullopt;
       },
       .message = "KV_HOST: not a program: DIR/hosts",
       .as_other_user = false},
      {.what = "KV_HOST names nothing",
       .arguments = {"--handover", "DIR/block"},
       .environment = {{"KV_HOST", "DIR/gone"}},
       .arrange = nothing,
       .message = "KV_HOST: no such program: DIR/gone",
       .as_other_user = false},
      {.what = "KV_HOST names a program that is not on PATH",
       .arguments = {"--handover", "DIR/block"},
       .environment = {{"KV_HOST", "no-such-host"}, {"PATH", "DIR"}},
       .arrange = nothing,
       .message = "KV_HOST: no program no-such-host found on PATH",
       .as_other_user = false},
      // The pause.
      {.what = "a negative pause",
       .arguments = {"--handover", "DIR/block", "--pause-ms", "-1"},
       .environment = {},
       .arrange = nothing,
       .message = "--pause-ms must be a whole number from 0 to 60000, not '-1'",
       .as_other_user = false},
      {.what = "a pause above a minute",
       .arguments = {"--handover", "DIR/block"},
       .environment = {{"KV_PAUSE_MS", "60001"}},
       .arrange = nothing,
       .message = "KV_PAUSE_MS must be a whole number from 0 to 60000, not '60001'",
       .as_other_user = false},
      {.what = "an empty pause",
       .arguments = {"--handover", "DIR/block"},
       .environment = {{"KV_PAUSE_MS", ""}},
       .arrange = nothing,
       .message = "KV_PAUSE_MS must be a whole number from 0 to 60000, not ''",
       .as_other_user = false},
      {.what = "a pause with a sign",
       .arguments = {"--handover", "DIR/block", "--pause-ms=+5"},
       .environment = {},
       .arrange = nothing,
       .message = "--pause-ms must be a whole number from 0 to 60000, not '+5'",
       .as_other_user = false},
      {.what = "a pause with blanks",
       .arguments = {"--handover", "DIR/block", "--pause-ms", " 5"},
       .environment = {},
       .arrange = nothing,
       .message = "--pause-ms must be a whole number from 0 to 60000, not ' 5'",
       .as_other_user = false},
      {.what = "a pause in hexadecimal",
       .arguments = {"--handover", "DIR/block"},
       .environment = {{"KV_PAUSE_MS", "0x10"}},
       .arrange = nothing,
       .message = "KV_PAUSE_MS must be a whole number from 0 to 60000, not '0x10'",
       .as_other_user = false},
      {.what = "a pause beyond any integer",
       .arguments = {"--handover", "DIR/block", "--pause-ms", "99999999999999999999"},
       .environment = {},
       .arrange = nothing,
       .message = "--pause-ms must be a whole number from 0 to 60000, not '99999999999999999999'",
       .as_other_user = false},
      // The handover block.
      {.what = "a block the user may read but not write",
       .arguments = {"--handover", "DIR/block"},
       .environment = {},
       .arrange = [](const fs::path& dir) -> std::optional<std::string> {
         fs::permissions(dir / "block",
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return std::nullopt;
       },
       .message = "handover block DIR/block: can be read but not written, and ReturnFlag is "
                  "written into it on leaving: Permission denied",
       .as_other_user = true},
      {.what = "an immutable block",
       .arguments = {"--handover", "DIR/block"},
       .environment = {},
       .arrange = nullptr,  // set below: it needs a guard that outlives the run
       .message = "handover block DIR/block: can be read but not written, and ReturnFlag is "
                  "written into it on leaving: Operation not permitted",
       .as_other_user = false},
      {.what = "a block the user may not read",
       .arguments = {"--handover", "DIR/block"},
       .environment = {},
       .arrange = [](const fs::path& dir) -> std::optional<std::string> {
         fs::permissions(dir / "block", fs::perms::owner_write);
         return std::nullopt;
       },
       .message = "handover block DIR/block: Permission denied",
       .as_other_user = true},
      {.what = "a directory for a block",
       .arguments = {"--handover", "DIR/blocks"},
       .environment = {},
       .arrange = [](const fs::path& dir) -> std::optional<std::string> {
         fs::create_directory(dir / "blocks");
         return std::nullopt;
       },
       .message = "handover block DIR/blocks: not a regular file",
       .as_other_user = false},
      {.what = "a pipe for a block",
       .arguments = {"--handover", "DIR/pipe"},
       .environment = {},
       .arrange = [](const fs::path& dir) -> std::optional<std::string> {
         if (::mkfifo((dir / "pipe").c_str(), 0600) != 0) return "cannot make a FIFO here";
         return std::nullopt;
       },
       .message = "handover block DIR/pipe: not a regular file",
       .as_other_user = false},
      {.what = "no block at all",
       .arguments = {"--handover", "DIR/gone"},
       .environment = {},
       .arrange = nothing,
       .message = "handover block DIR/gone: No such file or directory",
       .as_other_user = false},
      {.what = "a link to no block",
       .arguments = {"--handover", "DIR/link"},
       .environment = {},
       .arrange = [](const fs::path& dir) -> std::optional<std::string> {
         fs::create_symlink(dir / "gone", dir / "link");
         return std::nullopt;
       },
       .message = "handover block DIR/link: No such file or directory",
       .as_other_user = false},
      {.what = "a block too short for the viewer's words",
       .arguments = {"--handover", "DIR/block"},
       .environment = {},
       .arrange = [](const fs::path& dir) -> std::optional<std::string> {
         fs::resize_file(dir / "block", 301);
         return std::nullopt;
       },
       .message = "handover block DIR/block: holds 301 bytes, at least 338 are needed",
       .as_other_user = false},
  };
  for (const RefusalCase& test : cases) {
    SCOPED_TRACE(test.what);
    kv::testing::TempDir run;
    const fs::path& dir = run.path();
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    WriteBlock(dir / "block", 1);
    Immutable immutable;
    if (test.arrange) {
      if (std::optional<std::string> reason = test.arrange(dir)) {
        std::cout << "[ SKIPPED  ] " << test.what << ": " << *reason << "\n";
        continue;
      }
    } else if (!immutable.Set(dir / "block")) {
      std::cout << "[ SKIPPED  ] " << test.what
                << ": the file system or our rights do not allow immutable files here\n";
      continue;
    }
    const FileIdentity block_before = IdentityOf(dir / "block");

    std::vector<std::string> command;
    if (test.as_other_user && ::geteuid() == 0) {
      command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    command.push_back(kProgram);
    for (const std::string& argument : test.arguments) {
      command.push_back(Substituted(argument, dir));
    }
    std::map<std::string, std::string> environment = {{"KV_HANDOVER", ""}};
    for (const auto& [name, value] : test.environment) environment[name] = Substituted(value, dir);
    CommandResult result = RunCommand(command, environment);

    EXPECT_EQ(result.status, 2) << result.errors;
    EXPECT_EQ(result.errors.rfind("kvhelp: " + Substituted(test.message, dir), 0), 0u)
        << result.errors;
    EXPECT_EQ(result.errors.find("terminal"), std::string::npos) << result.errors;
    EXPECT_EQ(IdentityOf(dir / "block"), block_before) << "the block was changed";
  }
}

// ---- The handover block changing under a run ----

struct HazardCase {
  std::string hazard;
  // Done to the block while the overview waits; a reason when it cannot be done here.
  std::function<std::optional<std::string>(const fs::path& block, Immutable& guard)> apply;
  int status;
  std::string message;  // on standard error after "kvhelp: handover block block: "; "" none
  bool written;         // ReturnFlag went into the block that was checked
  bool same_file;       // the block's path still names the file that was checked
};

TEST(EndToEndBlock, ABlockChangedUnderTheRunIsNeverWrittenWrongAndNeverStartsTheHostWrong) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  const std::vector<HazardCase> cases = {
      {.hazard = "left alone",
       .apply = [](const fs::path&, Immutable&) -> std::optional<std::string> {
         return std::nullopt;
       },
       .status = 0,
       .message = "",
       .written = true,
       .same_file = true},
      {.hazard = "made read-only (it was opened for writing when it was checked)",
       .apply = [](const fs::path& block, Immutable&) -> std::optional<std::string> {
         fs::permissions(block, fs::perms::owner_read);
         return std::nullopt;
       },
       .status = 0,
       .message = "",
       .written = true,
       .same_file = true},
      {.hazard = "made immutable",
       .apply = [](const fs::path& block, Immutable& guard) -> std::optional<std::string> {
         if (!guard.Set(block)) return "the file system or our rights do not allow it here";
         return std::nullopt;
       },
       .status = 1,
       .message = "cannot write ReturnFlag: Operation not permitted",
       .written = false,
       .same_file = true},
      {.hazard = "cut to 301 bytes",
       .apply = [](const fs::path& block, Immutable&) -> std::optional<std::string> {
         fs::resize_file(block, 301);
         return std::nullopt;
       },
       .status = 1,
       .message = "cannot write ReturnFlag: the file now holds 301 bytes, fewer than the 302 "
                  "that reach ReturnFlag; it is left as it is",
       .written = false,
       .same_file = true},
      {.hazard = "replaced by another file",
       .apply = [](const fs::path& block, Immutable&) -> std::optional<std::string> {
         WriteBlock(block.string() + ".new", 2);
         fs::rename(block.string() + ".new", block);
         return std::nullopt;
       },
       .status = 1,
       .message = "cannot write ReturnFlag: another file took its place during the run; "
                  "neither is changed",
       .written = false,
       .same_file = false},
      {.hazard = "removed",
       .apply = [](const fs::path& block, Immutable&) -> std::optional<std::string> {
         fs::remove(block);
         return std::nullopt;
       },
       .status = 1,
       .message = "cannot write ReturnFlag: the file was removed during the run",
       .written = false,
       .same_file = false},
  };
  for (const HazardCase& test : cases) {
    SCOPED_TRACE("the block " + test.hazard);
    Session session;
    WriteHelpSet(session.dir(), kHelpSet);
    session.Start(1);
    TmuxSession& tmux = session.tmux();
    ASSERT_TRUE(tmux.WaitForText(kOverviewLegend)) << tmux.Screen();
    const fs::path block = session.block();
    fs::create_hard_link(block, session.dir() / "checked");  // the checked file, whatever happens
    Immutable guard;
    if (std::optional<std::string> reason = test.apply(block, guard)) {
      std::cout << "[ SKIPPED  ] the block " << test.hazard << ": " << *reason << "\n";
      tmux.SendKey("Escape");
      continue;
    }
    const std::string checked_before = ReadFile(session.dir() / "checked");
    const FileIdentity at_path_before = IdentityOf(block);
    tmux.SendKey("Escape");
    ASSERT_EQ(tmux.WaitForExit(), test.status);

    const std::string errors = ReadFile(session.dir() / "stderr.txt");
    if (test.message.empty()) {
      EXPECT_EQ(errors, "");
    } else {
      EXPECT_EQ(errors, "kvhelp: handover block block: " + test.message + "\n");
    }
    EXPECT_EQ(fs::exists(session.dir() / "host.args"), test.status == 0);
    std::string expected_checked = checked_before;
    if (test.written) expected_checked[pc::handover::kReturnFlag] = 1;
    EXPECT_EQ(ReadFile(session.dir() / "checked"), expected_checked);
    const FileIdentity at_path_after = IdentityOf(block);
    if (test.same_file) {
      EXPECT_EQ(at_path_after.inode, IdentityOf(session.dir() / "checked").inode);
    } else {
      EXPECT_EQ(at_path_after, at_path_before) << "the file in the block's place was changed";
    }
    session.ExpectTerminalGivenBack();
  }
}

// ---- Signals ----

TEST(EndToEndSignals, TerminationEndsWithoutTheHostEvenUnderAFloodOfKeys) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  for (bool flood : {false, true}) {
    SCOPED_TRACE(flood ? "while keys pour in" : "at a quiet prompt");
    Session session;
    WriteHelpSet(session.dir(), kHelpSet);
    session.Start(2);  // a long text: its legend drops every key but Escape, Enter and Space
    TmuxSession& tmux = session.tmux();
    ASSERT_TRUE(tmux.WaitForText(kContinueLegend)) << tmux.Screen();
    const int pid = tmux.Pid();
    std::atomic<bool> done{false};
    std::atomic<int> rounds{0};
    std::thread typist;
    if (flood) {
      typist = std::thread([&] {
        const std::string keys(4000, 'x');
        for (; rounds < 400 && !done; ++rounds) tmux.SendLiteral(keys);
      });
      EXPECT_TRUE(WaitUntil([&] { return rounds >= 3; }));
    }
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    std::optional<int> status = tmux.WaitForExit();
    done = true;
    if (typist.joinable()) typist.join();
    ASSERT_EQ(status, kTerminated);
    EXPECT_FALSE(fs::exists(session.dir() / "host.args"));
    session.ExpectBlockUntouched();
    session.ExpectTerminalGivenBack();
  }
}

TEST(EndToEndSignals, CtrlSFreezesNothingAndTerminationStillEndsTheRunAtOnce) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  Session session;
  WriteHelpSet(session.dir(), kHelpSet);
  session.Start(2);
  TmuxSession& tmux = session.tmux();
  ASSERT_TRUE(tmux.WaitForText(kContinueLegend)) << tmux.Screen();
  tmux.SendKey("C-s");  // with flow control on, the terminal would stop taking output here
  tmux.SendKey("Enter");
  ASSERT_TRUE(tmux.WaitForText("LONG TEXT LINE 30")) << "Ctrl-S froze the output\n"
                                                     << tmux.Screen();
  tmux.SendKey("C-s");
  ASSERT_EQ(::kill(tmux.Pid(), SIGTERM), 0);
  ASSERT_EQ(tmux.WaitForExit(1000), kTerminated);
  EXPECT_FALSE(fs::exists(session.dir() / "host.args"));
  session.ExpectBlockUntouched();
  session.ExpectTerminalGivenBack();
}

// kvhelp on a pseudo-terminal of our own, whose output side the test reads only when it says
// so, so that frames fill the terminal once enough of them are drawn; kvhelp runs in a process
// group of its own under the test (as a shell's job), so that a stop signal stops it, and is
// waited for directly, without a shell.
class TerminalOfOurOwn {
 public:
  explicit TerminalOfOurOwn(const fs::path& directory) {
    winsize size{.ws_row = 25, .ws_col = 80, .ws_xpixel = 0, .ws_ypixel = 0};
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::tcgetattr(slave_, &before_);
    ProgramToStart program(
        {kProgram, "--handover", "block", "--host", "./host.sh", "--pause-ms", "0"},
        {{"TERM", "xterm-256color"}, {"LC_ALL", "C.UTF-8"}});
    const std::string where = directory.string();
    child_ = ::fork();
    if (child_ == 0) {
      ::close(master_);
      if (::chdir(where.c_str()) != 0 || ::setpgid(0, 0) != 0) ::_exit(127);
      for (int fd : {0, 1, 2}) ::dup2(slave_, fd);
      ::close(slave_);
      program.Exec();
    }
  }
  ~TerminalOfOurOwn() {
    if (child_ > 0 && !reaped_) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    ::close(master_);
    ::close(slave_);
  }

  pid_t pid() const { return child_; }
  // Bytes the program has written that nobody has read.
  int Unread() const {
    int count = 0;
    return ::ioctl(master_, FIONREAD, &count) == 0 ? count : 0;
  }
  // What the program wrote since the last call.
  std::string Drain() {
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = ::read(master_, buffer, sizeof buffer)) > 0;) {
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
  }
  termios Modes() const {
    termios modes{};
    ::tcgetattr(slave_, &modes);
    return modes;
  }
  void Resize(unsigned short columns, unsigned short rows) {
    winsize size{.ws_row = rows, .ws_col = columns, .ws_xpixel = 0, .ws_ypixel = 0};
    ::ioctl(master_, TIOCSWINSZ, &size);
    ::kill(child_, SIGWINCH);  // the terminal is not the program's controlling terminal
  }
  // The wait status, or nothing when the program is still running after `timeout_ms`.
  std::optional<int> Wait(int timeout_ms) {
    std::optional<int> result;
    WaitUntil(
        [&] {
          int status = 0;
          if (::waitpid(child_, &status, WNOHANG) != child_) return false;
          reaped_ = true;
          result = status;
          return true;
        },
        timeout_ms);
    return result;
  }
  bool ModesAsBefore() const {
    termios after = Modes();
    return after.c_iflag == before_.c_iflag && after.c_oflag == before_.c_oflag &&
           after.c_cflag == before_.c_cflag && after.c_lflag == before_.c_lflag &&
           std::equal(std::begin(after.c_cc), std::end(after.c_cc), std::begin(before_.c_cc));
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  termios before_{};
  pid_t child_ = -1;
  bool reaped_ = false;
};

TEST(EndToEndSignals, TerminationEndsByItsSignalEvenWhileNobodyReadsTheTerminal) {
  for (bool fill : {false, true}) {
    SCOPED_TRACE(fill ? "the terminal full of unread frames" : "at a quiet prompt");
    Session session;  // only its directory, help set, block and host: no tmux
    WriteHelpSet(session.dir(), kHelpSet);
    WriteBlock(session.block(), 2);
    const std::string block_before = ReadFile(session.block());
    TerminalOfOurOwn terminal(session.dir());
    ASSERT_TRUE(WaitUntil([&] { return terminal.Unread() > 0; })) << "kvhelp drew nothing";
    if (fill) {
      // Every resize is a whole redraw: far more than a terminal holds unread.
      for (int round = 0; round < 200; ++round) {
        terminal.Resize(round % 2 == 0 ? 100 : 80, round % 2 == 0 ? 30 : 25);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
      }
    }
    ASSERT_EQ(::kill(terminal.pid(), SIGTERM), 0);
    std::optional<int> status = terminal.Wait(1000);
    ASSERT_TRUE(status.has_value()) << "still running a second after SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM)
        << "ended with wait status " << *status;
    EXPECT_TRUE(terminal.ModesAsBefore());
    EXPECT_FALSE(fs::exists(session.dir() / "host.args"));
    EXPECT_EQ(ReadFile(session.block()), block_before);
  }
}

// ---- An output that nobody reads any more ----

// kvhelp with its keys on `input` and its output on `output` (each the program's side; the
// test keeps the other), standard error in the directory's stderr.txt. Reads what it first
// says, closes the reading side, then keeps `feed` typing until kvhelp ends: the wait status
// and the processor time it used, or nothing when it is still running after 20 seconds.
struct ClosedOutputEnd {
  std::optional<int> status;
  double cpu_seconds = 0;
};
ClosedOutputEnd RunUntilTheOutputCloses(const fs::path& directory,
                                        const std::vector<std::string>& arguments,
                                        const std::map<std::string, std::string>& environment,
                                        int input, int output, int read_side,
                                        const std::function<void()>& feed) {
  ProgramToStart program(arguments, environment);
  const std::string where = directory.string();
  const std::string errors = (directory / "stderr.txt").string();
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(where.c_str()) != 0 || ::setsid() < 0) ::_exit(127);
    ::ioctl(input, TIOCSCTTY, 0);  // a terminal of keys is the controlling one, as in a shell
    ::dup2(input, 0);
    ::dup2(output, 1);
    ::dup2(::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    program.Exec();
  }
  ::close(output);
  // The first bytes said, and then nobody reads any more.
  WaitUntil([&] {
    pollfd ready{.fd = read_side, .events = POLLIN, .revents = 0};
    return ::poll(&ready, 1, 0) == 1;
  });
  char some[100];
  (void)!::read(read_side, some, sizeof some);
  ::close(read_side);
  ClosedOutputEnd end;
  rusage usage{};
  WaitUntil(
      [&] {
        int status = 0;
        if (::wait4(child, &status, WNOHANG, &usage) == child) {
          end.status = status;
          return true;
        }
        feed();
        return false;
      },
      20000);
  if (!end.status) {
    ::kill(child, SIGKILL);
    ::wait4(child, nullptr, 0, &usage);
  }
  end.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return end;
}

// A log cut short (`kvhelp --linear | head -c 100`) and a terminal shown no more: kvhelp finds
// its output gone without writing to it, while keys keep coming that change nothing or while
// none comes, and ends with status 1 naming it; it never spins meanwhile (the processor time
// it used is that of a start, not of seconds of work).
TEST(EndToEndOutput, AClosedOutputEndsTheRunWithoutAWriteAndWithoutSpinning) {
  constexpr double kMostCpuSeconds = 1.0;
  const std::string said = "the output was closed: nobody reads it; leaving without returning";
  struct Case {
    std::string what;
    bool full_screen;
    std::string keys;  // typed again and again until kvhelp ends; empty: none at all
  };
  const Case cases[] = {
      {.what = "linear, spaces without end (yes ' ')", .full_screen = false, .keys = "    "},
      {.what = "linear, no key at all", .full_screen = false, .keys = ""},
      {.what = "full screen, Enter at a legend it does not answer",
       .full_screen = true,
       .keys = "\r"},
      {.what = "full screen, no key at all", .full_screen = true, .keys = ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    Session session;  // only its directory and help set: no tmux
    WriteHelpSet(session.dir(), kHelpSet);
    int keys_side = -1;     // where the test types
    int program_keys = -1;  // kvhelp's standard input
    int program_output = -1;
    int read_side = -1;
    int output_terminal = -1;  // the full screen's output: a terminal of its own
    std::vector<std::string> arguments = {kProgram, "--preview", ".", "--pause-ms", "0"};
    if (test.full_screen) {
      winsize size{.ws_row = 25, .ws_col = 80, .ws_xpixel = 0, .ws_ypixel = 0};
      ASSERT_EQ(::openpty(&keys_side, &program_keys, nullptr, nullptr, &size), 0);
      ASSERT_EQ(::openpty(&read_side, &output_terminal, nullptr, nullptr, &size), 0);
      program_output = ::dup(output_terminal);
    } else {
      int keys[2];
      int output[2];
      ASSERT_EQ(::pipe(keys), 0);
      ASSERT_EQ(::pipe(output), 0);
      keys_side = keys[1];
      program_keys = keys[0];
      program_output = output[1];
      read_side = output[0];
      arguments.push_back("--linear");
    }
    ::fcntl(keys_side, F_SETFL, ::fcntl(keys_side, F_GETFL) | O_NONBLOCK);
    ::fcntl(keys_side, F_SETFD, FD_CLOEXEC);
    ::fcntl(read_side, F_SETFD, FD_CLOEXEC);
    const ClosedOutputEnd end = RunUntilTheOutputCloses(
        session.dir(), arguments, {{"TERM", "xterm-256color"}, {"LC_ALL", "C.UTF-8"}}, program_keys,
        program_output, read_side, [&] {
          if (!test.keys.empty()) (void)!::write(keys_side, test.keys.data(), test.keys.size());
        });
    ::close(program_keys);
    ::close(keys_side);
    if (output_terminal >= 0) ::close(output_terminal);
    ASSERT_TRUE(end.status.has_value()) << "still running 20 s after its output closed";
    EXPECT_TRUE(WIFEXITED(*end.status) && WEXITSTATUS(*end.status) == 1)
        << "wait status " << *end.status;
    EXPECT_NE(ReadFile(session.dir() / "stderr.txt").find(said), std::string::npos)
        << ReadFile(session.dir() / "stderr.txt");
    EXPECT_LT(end.cpu_seconds, kMostCpuSeconds);
  }
}

TEST(EndToEndSignals, SuspendGivesTheModesBackExactlyAndEachResumeRedraws) {
  Session session;  // only its directory, help set, block and host: no tmux
  WriteHelpSet(session.dir(), kHelpSet);
  WriteBlock(session.block(), 1);
  TerminalOfOurOwn terminal(session.dir());
  std::string shown;
  auto shows = [&](const std::string& text) {
    return WaitUntil([&] {
      shown += terminal.Drain();
      return shown.find(text) != std::string::npos;
    });
  };
  ASSERT_TRUE(shows("DRAW OVERVIEW 01")) << shown;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    shown.clear();
    ASSERT_EQ(::kill(terminal.pid(), SIGTSTP), 0);
    ASSERT_TRUE(WaitUntil([&] { return ProcessState(terminal.pid()) == 'T'; })) << "not stopped";
    EXPECT_TRUE(terminal.ModesAsBefore());
    EXPECT_TRUE(shows("\x1b[?1049l")) << "the alternate screen was not left";
    shown.clear();
    ASSERT_EQ(::kill(terminal.pid(), SIGCONT), 0);
    ASSERT_TRUE(shows("DRAW OVERVIEW 01")) << "no redraw after the resume: " << shown;
    EXPECT_NE(shown.find("\x1b[?1049h"), std::string::npos);
    const termios modes = terminal.Modes();
    EXPECT_EQ(modes.c_lflag & ICANON, 0u);
    EXPECT_EQ(modes.c_iflag & (IXON | IXOFF), 0u);
  }
  ASSERT_EQ(::kill(terminal.pid(), SIGTERM), 0);
  std::optional<int> status = terminal.Wait(1000);
  ASSERT_TRUE(status.has_value()) << "still running a second after SIGTERM";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
  EXPECT_TRUE(terminal.ModesAsBefore());
}

TEST(EndToEndSignals, CtrlCLeavesEvenFromAnErrorPromptThatComesBackOnEveryKey) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  Session session;
  WriteHelpSet(session.dir(), kHelpSet);
  kv::testing::WriteFile(session.dir() / format::kIndexFileName, "1 0 x\n");  // fails every time
  session.Start(1);
  TmuxSession& tmux = session.tmux();
  ASSERT_TRUE(tmux.WaitForText("DOS Error #  13   Hit any key")) << tmux.Screen();
  // Any key, Escape too, starts over, into the next failure: an index that now fails otherwise
  // shows that the run started over rather than left.
  kv::testing::WriteFile(session.dir() / format::kIndexFileName, "70000\n");
  tmux.SendKey("Escape");
  ASSERT_TRUE(tmux.WaitForText("OUT OF BOUNDS")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("DOS Error #  6   Hit any key"), std::string::npos);
  tmux.SendKey("C-c");
  session.ExpectReturnedToHost();
}

// ---- A current directory with a very long path ----

// A directory nested deeper than PATH_MAX, with a short name of its own: each step of relative
// symbolic links reaches ten levels further, so the short name resolves while the directory's
// real path, the one the process sees as its current directory, is longer than PATH_MAX.
fs::path MakeDeepDirectory(const fs::path& top) {
  const std::string level(200, 'd');
  std::string ten_levels;
  for (int i = 0; i < 10; ++i) ten_levels += (i ? "/" : "") + level;
  fs::path shown = top;
  std::size_t real_length = top.string().size();
  for (int step = 0; real_length <= PATH_MAX; ++step) {
    system::UniqueFd at(::open(shown.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int fd = ::dup(at.get());
    for (int i = 0; i < 10; ++i) {
      ::mkdirat(fd, level.c_str(), 0755);
      int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      fd = next;
      real_length += level.size() + 1;
    }
    ::close(fd);
    const std::string link = "s" + std::to_string(step);
    ::symlinkat(ten_levels.c_str(), at.get(), link.c_str());
    shown /= link;
  }
  return shown;
}

// Removes a tree that no path reaches whole, one directory at a time through descriptors.
void RemoveTree(int parent, const std::string& name) {
  int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    std::vector<std::string> entries;
    if (DIR* listing = ::fdopendir(::dup(fd))) {
      while (const dirent* entry = ::readdir(listing)) {
        std::string entry_name = entry->d_name;
        if (entry_name != "." && entry_name != "..") entries.push_back(entry_name);
      }
      ::closedir(listing);
    }
    for (const std::string& entry : entries) {
      if (::unlinkat(fd, entry.c_str(), 0) != 0) RemoveTree(fd, entry);
    }
    ::close(fd);
  }
  ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// The deep tree under a directory, removed when it goes (before the directory itself).
class DeepTree {
 public:
  explicit DeepTree(const fs::path& top)
      : top_(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~DeepTree() { RemoveTree(top_.get(), std::string(200, 'd')); }
  DeepTree(const DeepTree&) = delete;
  DeepTree& operator=(const DeepTree&) = delete;

 private:
  system::UniqueFd top_;
};

TEST(EndToEndLongPath, HelpFilesAreFoundInACurrentDirectoryLongerThanPathMax) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  kv::testing::TempDir run;
  DeepTree removed_at_the_end(run.path());
  const fs::path deep = MakeDeepDirectory(run.path());
  WriteHelpSet(deep, kHelpSet);
  WriteHost(deep / "host.sh");
  WriteBlock(deep / "block", 1);
  {
    TmuxSession tmux(deep);
    tmux.Start({kProgram, "--handover", "block", "--host", "./host.sh", "--pause-ms", "0"},
               {{"TERM", "tmux-256color"}, {"LC_ALL", "C.UTF-8"}});
    ASSERT_TRUE(tmux.WaitForText(kOverviewLegend)) << tmux.Screen();
    EXPECT_EQ(tmux.Rows()[10], "DRAW OVERVIEW 01");
    tmux.SendKey("Escape");
    ASSERT_EQ(tmux.WaitForExit(), 0);
    EXPECT_EQ(ReadFile(deep / "host.args"), "1\nblock\n");
    EXPECT_EQ(ReadFile(deep / "host.block")[pc::handover::kReturnFlag], 1);
  }
}

}  // namespace
}  // namespace kv::e2e
