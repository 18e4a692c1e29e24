// The terminal device on a pseudo-terminal of the test's own, with a terminfo entry of our own
// compiled into a temporary database: every way the terminal is given back (a restore, a
// suspend, a crash) writes the same bytes, attributes off, the cursor shown and the alternate
// screen left, as the last thing before the terminal changes hands.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>

#include "console/terminal/terminal_device.h"
#include "pc/screen_model.h"
#include "support/temp_dir.h"
#include "system/printable.h"

namespace kv::terminal {
namespace {

constexpr const char* kEntry =
    "kv-giveback|a screen whose give-back strings are plain to see,\n"
    "\tcols#80, lines#25, clear=\\E[H\\E[2J, cup=\\E[%i%p1%d;%p2%dH,\n"
    "\tsgr0=\\E[0m, cnorm=\\E[?25h, civis=\\E[?25l, smcup=\\E[?1049h, rmcup=\\E[?1049l,\n";
// sgr0, cnorm, rmcup of the entry above, in that order.
const std::string kGiveBack = "\x1b[0m\x1b[?25h\x1b[?1049l";
const std::string kEnterScreen = "\x1b[?1049h";

enum class WayOut { kRestore, kSuspend, kCrash };

// Runs a device in a child on a new pseudo-terminal of 80 x 25: one frame, then `way_out`.
// A stopped child is continued. Gives everything the child wrote to the terminal.
std::string RunDevice(WayOut way_out) {
  int master = -1;
  int slave = -1;
  winsize size{.ws_row = 25, .ws_col = 80, .ws_xpixel = 0, .ws_ypixel = 0};
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return "openpty failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(master);
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    ::close(slave);
    pc::ScreenModel screen;
    TerminalDevice device(screen, {.terminal_type = "kv-giveback"});
    device.Hold(0);  // the first frame
    switch (way_out) {
      case WayOut::kRestore:
        break;
      case WayOut::kSuspend:
        ::raise(SIGTSTP);
        device.Hold(0);  // suspends, then redraws once continued
        break;
      case WayOut::kCrash: {
        const rlimit no_core{.rlim_cur = 0, .rlim_max = 0};  // the crash leaves no core file
        ::setrlimit(RLIMIT_CORE, &no_core);
        std::abort();
      }
    }
    device.Restore();
    ::_exit(0);
  }
  ::close(slave);
  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool exited = false;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd readable{.fd = master, .events = POLLIN, .revents = 0};
    if (::poll(&readable, 1, 50) > 0) {
      char bytes[4096];
      const ssize_t got = ::read(master, bytes, sizeof bytes);
      if (got > 0) {
        output.append(bytes, static_cast<std::size_t>(got));
        continue;
      }
      if (exited) break;  // every byte read: the child's side is closed
    }
    int status = 0;
    const pid_t waited = ::waitpid(child, &status, WNOHANG | WUNTRACED);
    if (waited == child && WIFSTOPPED(status)) ::kill(child, SIGCONT);
    if (waited == child && (WIFEXITED(status) || WIFSIGNALED(status))) exited = true;
  }
  if (!exited) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    output += "[the child did not end]";
  }
  ::close(master);
  return output;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(TerminalGiveBack, EveryWayOutWritesTheSameBytesLast) {
  if (std::system("command -v tic >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "tic (ncurses-bin) is missing: no terminfo entry can be compiled";
  }
  testing::TempDir database;
  testing::WriteFile(database.path() / "entry.src", kEntry);
  const std::string command = "tic -o '" + database.path().string() + "' '" +
                              (database.path() / "entry.src").string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  ::setenv("TERMINFO", database.path().c_str(), 1);
  struct Case {
    WayOut way_out;
    const char* name;
    std::size_t give_backs;  // how often the terminal is given back
  };
  const Case cases[] = {
      {.way_out = WayOut::kRestore, .name = "restore", .give_backs = 1},
      {.way_out = WayOut::kSuspend, .name = "suspend, continue, restore", .give_backs = 2},
      {.way_out = WayOut::kCrash, .name = "crash", .give_backs = 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string output = RunDevice(test.way_out);
    EXPECT_EQ(output.rfind(kEnterScreen, 0), 0u) << system::Printable(output);
    ASSERT_GE(output.size(), kGiveBack.size());
    EXPECT_EQ(output.substr(output.size() - kGiveBack.size()), kGiveBack)
        << system::Printable(output);
    EXPECT_EQ(Count(output, kGiveBack), test.give_backs) << system::Printable(output);
    // Suspending gives the terminal back before the stop; continuing takes it again.
    if (test.way_out == WayOut::kSuspend) {
      EXPECT_NE(output.find(kGiveBack + kEnterScreen), std::string::npos)
          << system::Printable(output);
    }
  }
  ::unsetenv("TERMINFO");
}

}  // namespace
}  // namespace kv::terminal
