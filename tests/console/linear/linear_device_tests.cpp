// The linear device: on descriptors of the test's own, a termination request ends a write that
// the output does not take (a log nobody reads), instead of waiting for ever. And the same keys
// take the viewer through the same steps on every back end: the host screen
// calls of a run (recorded by the headless back end's RecordingHostScreen around the real host
// screen) are the same on the headless console, on the linear one reading a pipe and reading a
// terminal, and on the terminal back end. The terminal runs, which need a terminal of their
// own, run in a child in a pseudo-terminal; the test types each key when the child says it
// waits, and every wait has a deadline.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/headless/headless.h"
#include "console/linear/linear_device.h"
#include "console/terminal/terminal_device.h"
#include "pc/chain.h"
#include "pc/drives.h"
#include "pc/handover_block.h"
#include "pc/screen_model.h"
#include "pc/text_console.h"
#include "screen/paged_host_screen.h"
#include "support/temp_dir.h"
#include "support/viewer_harness.h"
#include "viewer/viewer.h"

namespace kv::linear {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Group 1: a three-line overview and option 3; group 2: a text of 30 lines (two pages).
void WriteHelpSet(const fs::path& directory) {
  std::string records = kv::testing::LabelledRecords("OVERVIEW", 3) +
                        kv::testing::HelpRecord("RECT: DRAWS RECTANGLES") +
                        kv::testing::LabelledRecords("LONG", 30);
  kv::testing::WriteFile(directory / "KV.HLP", records);
  kv::testing::WriteFile(directory / "KV.IDX", "1 0 1 3\n1 21 4 1\n2 0 5 30\n");
}

// What a run did: its host screen calls, how it ended, and the chain it made.
struct Steps {
  std::vector<std::string> calls{};
  viewer::RunEnd end = viewer::RunEnd::kInputEnded;
  std::size_t chains = 0;
  std::string Text() const {
    std::string text = "end " + std::to_string(static_cast<int>(end)) + ", chains " +
                       std::to_string(chains) + "\n";
    for (const std::string& call : calls) text += call + "\n";
    return text;
  }
};

Steps RunOn(pc::ConsoleDevice& device, pc::ScreenModel& screen, const fs::path& directory,
            std::int16_t group, headless::ScriptedDevice* scripted = nullptr) {
  pc::TextConsole console(screen, device);
  screen::PagedHostScreen paged(console);
  headless::Trace trace;
  headless::RecordingHostScreen recording(paged, trace, scripted);
  pc::Drives drives({.current_directory = directory, .drive_b = std::nullopt});
  pc::HandoverBlock block = pc::HandoverBlock::InMemory(pc::HandoverBlock::Compose(group, 1));
  pc::RecordingChain chain;
  viewer::RunResult result = viewer::RunViewer({.console = console,
                                                .host_screen = recording,
                                                .drives = drives,
                                                .block = block,
                                                .chain = chain,
                                                .pause_ms = 0});
  Steps steps{.end = result.end, .chains = chain.calls.size()};
  for (const headless::HostCall& call : recording.calls()) steps.calls.push_back(call.Describe());
  return steps;
}

Steps Headless(const fs::path& directory, std::int16_t group,
               const std::vector<std::string>& keys) {
  headless::HeadlessConsole headless;
  std::vector<headless::ScriptedKey> script;
  for (const std::string& key : keys) script.push_back(headless::At(key));
  headless.device.Script(script);
  return RunOn(headless.device, headless.screen, directory, group, &headless.device);
}

// The linear device on a pipe of the keys, its lines into a file.
std::string LinearOnAPipe(const fs::path& directory, std::int16_t group,
                          const std::vector<std::string>& keys) {
  int keys_pipe[2];
  EXPECT_EQ(::pipe(keys_pipe), 0);
  std::string typed;
  for (const std::string& key : keys) typed += key;
  EXPECT_EQ(::write(keys_pipe[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  ::close(keys_pipe[1]);
  const fs::path said = directory / "said.txt";
  int output = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  pc::ScreenModel screen;
  Steps steps;
  {
    LinearDevice device(screen, {.input_fd = keys_pipe[0], .output_fd = output, .utf8 = true});
    steps = RunOn(device, screen, directory, group);
  }
  ::close(keys_pipe[0]);
  ::close(output);
  EXPECT_EQ(kv::testing::ReadFile(said).find('\x1b'), std::string::npos);
  return steps.Text();
}

// A device that tells the test each time the viewer waits for a key, before it waits.
class SayingWhenItWaits : public pc::ConsoleDevice {
 public:
  SayingWhenItWaits(pc::ConsoleDevice& inner, int fd) : inner_(inner), fd_(fd) {}
  std::string ReadKey() override { return inner_.ReadKey(); }
  void AwaitKey() override {
    const char byte = 'w';
    [[maybe_unused]] ssize_t written = ::write(fd_, &byte, 1);
    inner_.AwaitKey();
  }
  void Hold(int delay_ms) override { inner_.Hold(delay_ms); }
  void HideCursor() override { inner_.HideCursor(); }
  void Restore() override { inner_.Restore(); }

 private:
  pc::ConsoleDevice& inner_;
  int fd_;
};

using MakeDevice = std::function<std::unique_ptr<pc::ConsoleDevice>(const pc::ScreenModel&)>;

// A run in a child in a pseudo-terminal of 80 x 25, on the device `make` gives, each key typed
// when the child waits; its steps come back through a file.
std::string InATerminal(const fs::path& directory, std::int16_t group,
                        const std::vector<std::string>& keys, const MakeDevice& make) {
  int waits[2];
  if (::pipe2(waits, O_CLOEXEC) != 0) return "no pipe";
  const fs::path result_path = directory / "steps.txt";
  fs::remove(result_path);
  winsize size{.ws_row = 25, .ws_col = 80, .ws_xpixel = 0, .ws_ypixel = 0};
  int master = -1;
  pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    ::close(waits[0]);
    int status = 0;
    try {
      pc::ScreenModel screen;
      std::unique_ptr<pc::ConsoleDevice> device = make(screen);
      SayingWhenItWaits saying(*device, waits[1]);
      Steps steps = RunOn(saying, screen, directory, group);
      device->Restore();
      kv::testing::WriteFile(result_path, steps.Text());
    } catch (...) {
      status = 1;
    }
    ::_exit(status);
  }
  ::close(waits[1]);
  std::size_t next_key = 0;
  auto deadline = Clock::now() + std::chrono::seconds(10);
  int status = -1;
  while (Clock::now() < deadline) {
    pollfd fds[2] = {{.fd = master, .events = POLLIN, .revents = 0},
                     {.fd = waits[0], .events = POLLIN, .revents = 0}};
    ::poll(fds, 2, 20);
    char bytes[4096];
    if ((fds[0].revents & POLLIN) != 0 && ::read(master, bytes, sizeof bytes) < 0) continue;
    if ((fds[1].revents & POLLIN) != 0 && ::read(waits[0], bytes, 1) == 1 &&
        next_key < keys.size()) {
      const std::string& key = keys[next_key++];
      [[maybe_unused]] ssize_t sent = ::write(master, key.data(), key.size());
    }
    if (::waitpid(child, &status, WNOHANG) == child) break;
  }
  if (Clock::now() >= deadline) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ADD_FAILURE() << "the run in the terminal did not end";
  }
  ::close(master);
  ::close(waits[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  return kv::testing::ReadFile(result_path);
}

TEST(SameSteps, TheSameKeysTakeEveryBackEndThroughTheSameHostScreenCalls) {
  struct Case {
    std::int16_t group;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      // An answer the legend does not take, the menu, an option, the menu again, Escape.
      {.group = 1, .keys = {"\r", " ", "3", " ", "\x1b"}},
      // A long text paged on and round to its first page, then Escape.
      {.group = 2, .keys = {"\r", "\r", "x", "\x1b"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE("group " + std::to_string(test.group));
    kv::testing::TempDir directory;
    WriteHelpSet(directory.path());
    const Steps headless = Headless(directory.path(), test.group, test.keys);
    ASSERT_EQ(headless.end, viewer::RunEnd::kDone);
    ASSERT_EQ(headless.chains, 1u);
    ASSERT_GT(headless.calls.size(), 10u);

    EXPECT_EQ(LinearOnAPipe(directory.path(), test.group, test.keys), headless.Text());
    const std::string linear_terminal =
        InATerminal(directory.path(), test.group, test.keys, [](const pc::ScreenModel& s) {
          return std::make_unique<LinearDevice>(s, LinearSettings{.utf8 = true});
        });
    EXPECT_EQ(linear_terminal, headless.Text());
    const std::string terminal =
        InATerminal(directory.path(), test.group, test.keys, [](const pc::ScreenModel& s) {
          return std::make_unique<terminal::TerminalDevice>(
              s, terminal::TerminalSettings{.terminal_type = "xterm"});
        });
    EXPECT_EQ(terminal, headless.Text());
  }
}

TEST(LinearDevice, ATerminationRequestEndsAWriteThatTheOutputDoesNotTake) {
  int keys[2];
  int output[2];
  ASSERT_EQ(::pipe2(keys, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(output, O_CLOEXEC | O_NONBLOCK), 0);
  // The output pipe full, and nobody reading it.
  const std::string block(4096, 'x');
  while (::write(output[1], block.data(), block.size()) > 0) {
  }
  ::fcntl(output[1], F_SETFL, ::fcntl(output[1], F_GETFL) & ~O_NONBLOCK);

  pc::ScreenModel screen;
  screen.Put(12, 1, {.character = 'A'});
  {
    LinearDevice device(screen, {.input_fd = keys[0], .output_fd = output[1], .utf8 = false});
    std::thread terminate([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ::kill(::getpid(), SIGTERM);
    });
    try {
      device.AwaitKey();
      ADD_FAILURE() << "the wait returned";
    } catch (const console::TerminalSignalled& signalled) {
      EXPECT_EQ(signalled.signal_number(), SIGTERM);
    }
    terminate.join();
  }
  for (int fd : {keys[0], keys[1], output[0], output[1]}) ::close(fd);
}

}  // namespace
}  // namespace kv::linear
