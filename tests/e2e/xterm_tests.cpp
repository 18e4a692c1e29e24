// kvhelp in a real terminal window: xterm on a virtual X display (Xvfb, on a display number the
// server picks itself), a screenshot of the window (xwd, read by ImageMagick), and the contrast
// of the legend's key names and explanations against their bar, measured from its pixels:
// directly with 256 and with 8 colours, and through tmux inside an xterm of 8 colours (TERM=
// xterm), both once tmux has learnt from xterm's answers that it has 256 colours and with its
// questions left unanswered, when it brings 256 colours down to 8. Every wait has a deadline,
// and everything started is ended with its process group.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/contrast.h"
#include "tests/e2e/e2e_session.h"
#include "tests/e2e/tmux_session.h"

namespace kv::e2e {
namespace {

using testing::ContrastRatio;
using testing::Distance;
using testing::Hex;
using testing::Rgb;
using Clock = std::chrono::steady_clock;

constexpr int kStartMs = 10000;              // for the X server, a window, the first legend
constexpr int kStopMs = 3000;                // for a program to end once asked to
constexpr const char* kColours = "legible";  // the default, whatever the environment says
constexpr int kPumpPollMs = 50;
constexpr std::size_t kPumpBufferBytes = 1 << 20;

// ---- Programs in the background ----

// A program started in `directory`, in a process group of its own, without a shell, standard
// input from /dev/null and its output to `log`; `pass_fd` (when not -1) is handed to it as
// descriptor 3. Ending it ends its whole group: SIGTERM, then SIGKILL once kStopMs have passed.
class Background {
 public:
  Background(const std::vector<std::string>& arguments,
             const std::map<std::string, std::string>& environment, const fs::path& directory,
             const fs::path& log, int pass_fd = -1) {
    ProgramToStart program(arguments, environment);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      if (::chdir(directory.c_str()) != 0) ::_exit(126);
      int input = ::open("/dev/null", O_RDONLY);
      int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      ::dup2(input, 0);
      ::dup2(output, 1);
      ::dup2(output, 2);
      if (pass_fd >= 0) ::dup2(pass_fd, 3);
      program.Exec();
    }
    if (pid_ > 0) ::setpgid(pid_, pid_);
  }
  ~Background() { Stop(); }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  bool Running() {
    if (pid_ <= 0) return false;
    return ::waitpid(pid_, &status_, WNOHANG) == 0;
  }

  void Stop() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    if (!WaitUntil([&] { return !Running(); }, kStopMs)) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
    }
    ::kill(-pid_, SIGKILL);  // whatever of its group is left
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
};

bool Installed(const std::string& program) {
  return RunCommand({"sh", "-c", "command -v " + program}, {}, 5000).status == 0;
}

// What of xterm, Xvfb, xwd and ImageMagick (reading XWD) is missing, named by Debian package.
std::string MissingTools() {
  std::string missing;
  for (const auto& [program, package] : std::vector<std::pair<std::string, std::string>>{
           {"xterm", "xterm"}, {"Xvfb", "xvfb"}, {"xwd", "x11-apps"}}) {
    if (!Installed(program)) missing += " " + package;
  }
  CommandResult formats = RunCommand({"convert", "-list", "format"}, {}, 10000);
  if (formats.status != 0 || formats.output.find("XWD") == std::string::npos) {
    missing += " imagemagick";
  }
  return missing;
}

// A virtual X display of 24-bit colour; the server picks a free display number and says it.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const fs::path& directory) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
    // -noreset: the server would otherwise reset when one case's window closes, its last
    // client, and refuse the next case's window while it does.
    server_.emplace(
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp", "-nocursor", "-noreset"},
        std::map<std::string, std::string>{}, directory, directory / "xvfb.log", pipe_fds[1]);
    ::close(pipe_fds[1]);
    std::string number;
    auto deadline = Clock::now() + std::chrono::milliseconds(kStartMs);
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
      pollfd ready{.fd = pipe_fds[0], .events = POLLIN, .revents = 0};
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (::poll(&ready, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
      char bytes[16];
      ssize_t got = ::read(pipe_fds[0], bytes, sizeof bytes);
      if (got <= 0) break;
      number.append(bytes, static_cast<std::size_t>(got));
    }
    ::close(pipe_fds[0]);
    if (number.find('\n') != std::string::npos) name_ = ":" + number.substr(0, number.find('\n'));
  }

  // ":N", or empty when the server did not start.
  const std::string& name() const { return name_; }

 private:
  std::optional<Background> server_;
  std::string name_;
};

// A program on a terminal of our own, of 80 x 25, in a session of its own: what it writes goes
// on to `screen` (a FIFO the window shows), and nothing is ever typed at it, so no answer to a
// question it asks the terminal ever reaches it. Ends it, and its relay, when destroyed.
class UnansweredTerminal {
 public:
  UnansweredTerminal(const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& environment,
                     const fs::path& directory, const fs::path& screen)
      : screen_(screen) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    winsize size{.ws_row = 25, .ws_col = 80, .ws_xpixel = 0, .ws_ypixel = 0};
    ::ioctl(master_, TIOCSWINSZ, &size);
    std::string terminal = ::ptsname(master_);
    ProgramToStart program(arguments, environment);
    child_ = ::fork();
    if (child_ == 0) {
      ::setsid();
      int slave = ::open(terminal.c_str(), O_RDWR);
      if (slave < 0 || ::chdir(directory.c_str()) != 0) ::_exit(126);
      ::ioctl(slave, TIOCSCTTY, 0);
      ::dup2(slave, 0);
      ::dup2(slave, 1);
      ::dup2(slave, 2);
      program.Exec();
    }
    pump_ = std::thread([this] { Pump(); });
  }
  ~UnansweredTerminal() {
    stop_ = true;
    if (pump_.joinable()) pump_.join();
    if (child_ > 0) {
      ::kill(child_, SIGTERM);
      int status = 0;
      if (!WaitUntil([&] { return ::waitpid(child_, &status, WNOHANG) != 0; }, kStopMs)) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, &status, 0);
      }
    }
    if (master_ >= 0) ::close(master_);
  }
  UnansweredTerminal(const UnansweredTerminal&) = delete;
  UnansweredTerminal& operator=(const UnansweredTerminal&) = delete;

 private:
  // Copies the program's output to the window until told to stop, never blocking for longer
  // than a poll (a window gone away only ends the copying: SIGPIPE is blocked in this thread).
  void Pump() {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    int window = -1;
    WaitUntil(
        [&] {
          window = ::open(screen_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          return window >= 0 || stop_;
        },
        kStartMs);
    if (window < 0) return;
    std::string unsent;
    while (!stop_) {
      pollfd ends[2] = {{.fd = master_, .events = POLLIN, .revents = 0},
                        {.fd = window, .events = POLLOUT, .revents = 0}};
      if (::poll(ends, unsent.empty() ? 1 : 2, kPumpPollMs) <= 0) continue;
      if (ends[0].revents != 0 && unsent.size() < kPumpBufferBytes) {
        char bytes[4096];
        ssize_t got = ::read(master_, bytes, sizeof bytes);
        if (got <= 0) break;
        unsent.append(bytes, static_cast<std::size_t>(got));
      }
      if (!unsent.empty()) {
        ssize_t put = ::write(window, unsent.data(), unsent.size());
        if (put < 0 && errno != EAGAIN && errno != EINTR) break;
        if (put > 0) unsent.erase(0, static_cast<std::size_t>(put));
      }
    }
    ::close(window);
  }

  fs::path screen_;
  int master_ = -1;
  pid_t child_ = -1;
  std::atomic<bool> stop_{false};
  std::thread pump_;
};

// ---- Screenshots ----

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// A binary PPM (P6) or PGM (P5) of 8-bit samples, as ImageMagick writes them.
std::optional<Image> ReadNetpbm(const std::string& bytes) {
  std::size_t at = 0;
  auto next_token = [&]() -> std::string {
    while (at < bytes.size() &&
           (std::isspace(static_cast<unsigned char>(bytes[at])) || bytes[at] == '#')) {
      if (bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      } else {
        ++at;
      }
    }
    std::size_t start = at;
    while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    return bytes.substr(start, at - start);
  };
  std::string magic = next_token();
  if (magic != "P6" && magic != "P5") return std::nullopt;
  Image image;
  try {
    image.width = std::stoi(next_token());
    image.height = std::stoi(next_token());
    if (std::stoi(next_token()) != 255) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  ++at;  // the one blank after the header
  const std::size_t samples = magic == "P6" ? 3 : 1;
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  if (image.width <= 0 || image.height <= 0 || bytes.size() < at + count * samples) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < count; ++i) {
    auto sample = [&](std::size_t k) {
      return static_cast<int>(static_cast<unsigned char>(bytes[at + i * samples + k]));
    };
    image.pixels.push_back(samples == 3 ? Rgb{sample(0), sample(1), sample(2)}
                                        : Rgb{sample(0), sample(0), sample(0)});
  }
  return image;
}

std::optional<Image> Screenshot(const std::string& display, const std::string& window,
                                const fs::path& directory) {
  fs::path dump = directory / "window.xwd";
  fs::path picture = directory / "window.ppm";
  if (RunCommand({"xwd", "-display", display, "-id", window, "-silent", "-out", dump.string()}, {},
                 kStartMs)
          .status != 0) {
    return std::nullopt;
  }
  if (RunCommand({"convert", dump.string(), "ppm:" + picture.string()}, {}, kStartMs).status != 0) {
    return std::nullopt;
  }
  return ReadNetpbm(kv::testing::ReadFile(picture));
}

// ---- The legend, measured ----

// The OverviewLegend's pieces, in columns of row 25 counted from 0.
struct LegendPiece {
  int first_column;
  int columns;
  bool key_name;
};
const LegendPiece kOverviewPieces[] = {
    {.first_column = 0, .columns = 5, .key_name = true},     // "<ESC>"
    {.first_column = 5, .columns = 23, .key_name = false},   // " - return to KORVELIN; "
    {.first_column = 28, .columns = 9, .key_name = true},    // "SPACE BAR"
    {.first_column = 37, .columns = 19, .key_name = false},  // " - options (if any)"
};

// What the legend bar shows: its colour, and the colour of the key names' and of the
// explanations' letters (the most common colour in their cells other than the bar's, or the
// bar's own where there is none).
struct LegendColours {
  Rgb bar;
  Rgb key_names;
  Rgb explanations;
  friend bool operator==(const LegendColours&, const LegendColours&) = default;
};

std::optional<Rgb> MostCommon(const std::map<std::uint32_t, int>& counts) {
  std::optional<Rgb> best;
  int most = 0;
  for (const auto& [packed, count] : counts) {
    if (count > most) {
      most = count;
      best = testing::FromHex(packed);
    }
  }
  return best;
}

std::uint32_t Pack(Rgb colour) {
  return static_cast<std::uint32_t>(colour.red << 16 | colour.green << 8 | colour.blue);
}

// The legend's colours in a window of 80 x 25 cells; nothing until the legend is drawn.
std::optional<LegendColours> MeasureLegend(const Image& image) {
  if (image.width % 80 != 0 || image.height % 25 != 0 || image.width == 0) return std::nullopt;
  const int cell_width = image.width / 80;
  const int cell_height = image.height / 25;
  const int top = 24 * cell_height;
  std::map<std::uint32_t, int> all;
  std::map<std::uint32_t, int> by_kind[2];
  for (const LegendPiece& piece : kOverviewPieces) {
    for (int y = top; y < top + cell_height; ++y) {
      for (int x = piece.first_column * cell_width;
           x < (piece.first_column + piece.columns) * cell_width; ++x) {
        std::uint32_t colour = Pack(image.At(x, y));
        ++all[colour];
        ++by_kind[piece.key_name ? 1 : 0][colour];
      }
    }
  }
  std::optional<Rgb> bar = MostCommon(all);
  if (!bar) return std::nullopt;
  for (auto& counts : by_kind) {
    // The bar is the most common colour of both kinds of cell, or this is not one bar.
    if (MostCommon(counts) != bar) return std::nullopt;
    counts.erase(Pack(*bar));
  }
  // Drawn once the key names show; explanations in the bar's own colour cannot be seen.
  std::optional<Rgb> key_names = MostCommon(by_kind[1]);
  if (!key_names) return std::nullopt;
  return LegendColours{
      .bar = *bar, .key_names = *key_names, .explanations = MostCommon(by_kind[0]).value_or(*bar)};
}

// ---- The windows ----

struct WindowCase {
  std::string name;
  std::string outer_terminal;       // xterm's TERM
  std::string inner_terminal = {};  // the TERM kvhelp sees inside tmux; empty: no tmux
  // tmux's questions to the window go unanswered: it keeps to the 8 colours of TERM=xterm, as
  // it does until xterm's answers tell it of 256.
  bool unanswered = false;
};

class EndToEndInXterm : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    std::string missing = MissingTools();
    if (!missing.empty()) {
      GTEST_SKIP() << "not installed (Debian packages):" << missing
                   << "; scripts/ensure-packages.sh xterm installs them";
    }
    display_.emplace(dir_.path());
    ASSERT_FALSE(display_->name().empty())
        << "Xvfb did not start: " << kv::testing::ReadFile(dir_.path() / "xvfb.log");
  }

  // Runs kvhelp on group 1 in an xterm of 80 x 25 (in tmux when the case says so) and returns
  // the legend's colours once the window shows them the same in two screenshots running.
  std::optional<LegendColours> LegendInWindow(const WindowCase& test, const fs::path& run) {
    WriteHelpSet(run, kHelpSet);
    WriteBlock(run / "block", 1);
    WriteHost(run / "host.sh");
    const std::string socket =
        "kvhelp-xterm-" + std::to_string(::getpid()) + "-" + run.filename().string();
    const std::string kvhelp = "'" + kProgram + "' --handover block --host ./host.sh --pause-ms 0";
    const std::vector<std::string> tmux = {"tmux",
                                           "-L",
                                           socket,
                                           "-f",
                                           "tmux.conf",
                                           "new-session",
                                           "exec env TERM=" + test.inner_terminal + " " + kvhelp};
    std::string command = "exec " + kvhelp;
    if (!test.inner_terminal.empty()) {
      std::ofstream(run / "tmux.conf") << "set -g status off\n";
      command = "exec tmux -L " + socket + " -f tmux.conf new-session '" + tmux.back() + "'";
    }
    if (test.unanswered) {
      if (::mkfifo((run / "screen").c_str(), 0600) != 0) return std::nullopt;
      command = "stty -echo; exec cat screen";
    }
    std::ofstream(run / "run.sh") << "#!/bin/sh\n"
                                  << "echo \"$WINDOWID\" > window.part && mv window.part window\n"
                                  << command << "\n";
    fs::permissions(run / "run.sh", fs::perms::owner_all);
    Background xterm({"xterm", "-geometry", "80x25+0+0", "-b", "0", "-bw", "0", "+sb", "-fn",
                      "fixed", "-tn", test.outer_terminal, "-e", "./run.sh"},
                     {{"DISPLAY", display_->name()}, {"LC_ALL", "C"}, {"KV_COLORS", kColours}}, run,
                     run / "xterm.log");
    struct TmuxServer {
      std::string socket;
      bool used;
      ~TmuxServer() {
        if (used) RunCommand({"tmux", "-L", socket, "kill-server"}, {}, kStopMs);
      }
    } tmux_server{socket, !test.inner_terminal.empty()};
    std::optional<UnansweredTerminal> relay;
    if (test.unanswered) {
      relay.emplace(tmux,
                    std::map<std::string, std::string>{
                        {"TERM", test.outer_terminal}, {"LC_ALL", "C"}, {"KV_COLORS", kColours}},
                    run, run / "screen");
    }

    std::optional<LegendColours> seen;
    bool steady = false;
    WaitUntil(
        [&] {
          if (!fs::exists(run / "window")) return false;
          std::string window = kv::testing::ReadFile(run / "window");
          while (!window.empty() && window.back() == '\n') window.pop_back();
          std::optional<Image> shot = Screenshot(display_->name(), window, run);
          std::optional<LegendColours> now = shot ? MeasureLegend(*shot) : std::nullopt;
          steady = now && seen && *now == *seen;
          seen = now;
          return steady;
        },
        kStartMs);
    if (!test.inner_terminal.empty()) {
      CommandResult features = RunCommand(
          {"tmux", "-L", socket, "display-message", "-p", "#{client_termfeatures}"}, {}, kStopMs);
      std::printf("%s: tmux's features for the xterm: %s", test.name.c_str(),
                  features.output.c_str());
    }
    if (!steady) return std::nullopt;
    return seen;
  }

  const fs::path& dir() const { return dir_.path(); }

 private:
  kv::testing::TempDir dir_;
  std::optional<VirtualDisplay> display_;
};

TEST_F(EndToEndInXterm, LegendKeyNamesAndExplanationsAreLegibleInTheWindow) {
  const std::vector<WindowCase> cases = {
      {.name = "xterm, TERM=xterm-256color", .outer_terminal = "xterm-256color"},
      {.name = "xterm, TERM=xterm (8 colours)", .outer_terminal = "xterm"},
      {.name = "tmux (TERM=tmux-256color) in xterm, TERM=xterm",
       .outer_terminal = "xterm",
       .inner_terminal = "tmux-256color"},
      {.name = "tmux (TERM=screen) in xterm, TERM=xterm",
       .outer_terminal = "xterm",
       .inner_terminal = "screen"},
      {.name = "tmux (TERM=tmux-256color) in xterm, TERM=xterm, unanswered",
       .outer_terminal = "xterm",
       .inner_terminal = "tmux-256color",
       .unanswered = true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const WindowCase& test = cases[i];
    SCOPED_TRACE(test.name);
    fs::path run = dir() / ("window-" + std::to_string(i));
    fs::create_directories(run);
    std::optional<LegendColours> legend = LegendInWindow(test, run);
    ASSERT_TRUE(legend.has_value())
        << "no legend in the window; xterm said: " << kv::testing::ReadFile(run / "xterm.log");
    double key_names = ContrastRatio(legend->key_names, legend->bar);
    double explanations = ContrastRatio(legend->explanations, legend->bar);
    std::printf("%-48s key names %s on %s %5.2f : 1, explanations %s %5.2f : 1\n",
                test.name.c_str(), Hex(legend->key_names).c_str(), Hex(legend->bar).c_str(),
                key_names, Hex(legend->explanations).c_str(), explanations);
    EXPECT_GE(key_names, testing::kLegibleContrast)
        << Hex(legend->key_names) << " on " << Hex(legend->bar);
    EXPECT_GE(explanations, testing::kLegibleContrast)
        << Hex(legend->explanations) << " on " << Hex(legend->bar);
    EXPECT_GE(Distance(legend->key_names, legend->explanations), testing::kVisiblyApart)
        << "key names " << Hex(legend->key_names) << ", explanations " << Hex(legend->explanations);
  }
}

}  // namespace
}  // namespace kv::e2e
