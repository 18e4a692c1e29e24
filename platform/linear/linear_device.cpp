#include "platform/linear/linear_device.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "platform/io.h"
#include "platform/linear/linear_presenter.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/rendering.h"
#include "platform/terminal/signals.h"
#include "platform/terminal/terminal_device.h"

namespace kv::linear {

namespace {

using Clock = std::chrono::steady_clock;

// Keys typed ahead on a terminal beyond this are dropped rather than held without bound.
constexpr std::size_t kMostPendingBytes = 4096;
// Input that is not a terminal is read no further ahead than this: enough for the longest key,
// so that a long file of keys is taken key by key and never cut.
constexpr std::size_t kLookAheadBytes = 32;

int MillisecondsUntil(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 1'000'000 ? 1'000'000 : static_cast<int>(left);
}

bool IsEndSignal(int signal_number) {
  return signal_number == SIGTERM || signal_number == SIGHUP || signal_number == SIGQUIT;
}

bool LocaleIsUtf8() {
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// Keys one at a time, unechoed, Enter as a carriage return, Ctrl-S and Ctrl-Q keys like any
// other rather than flow control (nothing typed can freeze the output), Ctrl-C and Ctrl-Z still
// signals (without flushing what was typed ahead). Output is left as found: its line ends are
// the terminal's to translate.
termios ProgramModes(const termios& found) {
  termios modes = found;
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  modes.c_lflag |= ISIG | NOFLSH;
  modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON | IXOFF);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

}  // namespace

struct LinearDevice::State {
  State(const platform::ScreenModel& model, const LinearSettings& wanted)
      : screen(model),
        settings(wanted),
        utf8(wanted.utf8.value_or(LocaleIsUtf8())),
        presenter(terminal::ChooseGlyphs(
            utf8, [](char32_t glyph) { return ::wcwidth(static_cast<wchar_t>(glyph)); })) {}

  const platform::ScreenModel& screen;
  LinearSettings settings;
  bool utf8;
  LinearPresenter presenter;
  std::optional<terminal::SignalCatcher> catcher;
  bool terminal_input = false;
  termios found_modes{};
  termios program_modes{};
  bool active = false;
  // A reader of the output that has gone (a pipe closed) ends the run as the input ending does,
  // rather than a SIGPIPE leaving the terminal in the program's modes.
  struct sigaction pipe_disposition {};
  bool output_gone = false;

  std::vector<int> held_signals;  // caught while a write waited, not yet acted on
  std::string pending;            // bytes read, not yet taken as keys
  Clock::time_point last_arrival{};
  bool input_ended = false;
  bool key_due = false;  // input that is not a terminal: the wait has let one key through

  void Open();
  void Close();
  // Writes `text` without ever blocking in write(2): room is waited for with poll() beside the
  // signal pipe, unless `wait_for_room` is false (then what the output does not take at once
  // is dropped). A termination request that comes while the output takes nothing ends the
  // write, and is thrown as TerminalSignalled when `wait_for_room`.
  void Write(const std::string& text, bool wait_for_room = true);
  // The signals caught since the last look, those held by a write first.
  std::vector<int> TakeSignals();
  void Present() { Write(presenter.Present(screen)); }
  void ReadAvailable();
  std::string TakeKey();
  // Acts on the signals caught: a leave or end request throws.
  void HandleSignals();
  void Suspend();
};

void LinearDevice::State::Open() {
  catcher.emplace();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &pipe_disposition);
  terminal_input =
      ::isatty(settings.input_fd) == 1 && ::tcgetattr(settings.input_fd, &found_modes) == 0;
  if (terminal_input) {
    program_modes = ProgramModes(found_modes);
    ::tcsetattr(settings.input_fd, TCSANOW, &program_modes);
    catcher->SetCrashRestore(found_modes, "");
  }
  active = true;
}

void LinearDevice::State::Close() {
  if (!active) return;
  active = false;
  Write(presenter.Finish(), false);
  // The modes as found, at once: waiting for the output to drain could wait for ever.
  if (terminal_input) ::tcsetattr(settings.input_fd, TCSANOW, &found_modes);
  ::sigaction(SIGPIPE, &pipe_disposition, nullptr);
  catcher.reset();
}

void LinearDevice::State::Write(const std::string& text, bool wait_for_room) {
  if (text.empty() || output_gone) return;
  const int fd = settings.output_fd;
  const int flags = ::fcntl(fd, F_GETFL);
  const bool toggle = flags >= 0 && (flags & O_NONBLOCK) == 0;
  if (toggle) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int end_signal = 0;
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
      continue;
    }
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      output_gone = true;  // a closed pipe, a terminal hung up
      break;
    }
    if (!wait_for_room) break;
    for (int signal_number : catcher->Take()) {
      held_signals.push_back(signal_number);
      if (end_signal == 0 && IsEndSignal(signal_number)) end_signal = signal_number;
    }
    if (end_signal != 0) break;
    pollfd waits[2] = {{.fd = fd, .events = POLLOUT, .revents = 0},
                       {.fd = catcher->wake_fd(), .events = POLLIN, .revents = 0}};
    ::poll(waits, 2, -1);
  }
  if (toggle) ::fcntl(fd, F_SETFL, flags);
  if (end_signal != 0) throw terminal::TerminalSignalled(end_signal);
}

std::vector<int> LinearDevice::State::TakeSignals() {
  std::vector<int> caught = std::exchange(held_signals, {});
  for (int signal_number : catcher->Take()) caught.push_back(signal_number);
  return caught;
}

void LinearDevice::State::ReadAvailable() {
  while (!input_ended) {
    std::size_t room = kMostPendingBytes;
    if (!terminal_input) {
      if (pending.size() >= kLookAheadBytes) return;
      room = kLookAheadBytes - pending.size();
    }
    pollfd input{.fd = settings.input_fd, .events = POLLIN, .revents = 0};
    int ready = ::poll(&input, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    if ((input.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return;
    char bytes[256];
    ssize_t got = platform::ReadOnce(settings.input_fd, bytes, std::min(room, sizeof bytes));
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (got <= 0) {  // end of input, or the terminal hung up (EIO)
      input_ended = true;
      return;
    }
    if (pending.size() < kMostPendingBytes) pending.append(bytes, static_cast<std::size_t>(got));
    last_arrival = Clock::now();
  }
}

std::string LinearDevice::State::TakeKey() {
  ReadAvailable();
  if (pending.empty()) return {};
  terminal::DecodedKey decoded = terminal::DecodeKey(pending, true, utf8);
  // The start of an escape sequence: the rest comes within the escape delay of its last byte,
  // or Escape was pressed alone.
  while (decoded.length == 0 && !input_ended) {
    auto deadline = last_arrival + std::chrono::milliseconds(settings.escape_delay_ms);
    if (MillisecondsUntil(deadline) == 0) break;
    pollfd input{.fd = settings.input_fd, .events = POLLIN, .revents = 0};
    ::poll(&input, 1, MillisecondsUntil(deadline));
    std::size_t before = pending.size();
    ReadAvailable();
    if (pending.size() == before && MillisecondsUntil(deadline) == 0) break;
    decoded = terminal::DecodeKey(pending, true, utf8);
  }
  if (decoded.length == 0) decoded = terminal::DecodeKey(pending, false, utf8);
  pending.erase(0, decoded.length);
  return decoded.key;
}

void LinearDevice::State::Suspend() {
  Write(presenter.Finish());  // the shell's word on the stop starts a line of its own
  if (terminal_input) ::tcsetattr(settings.input_fd, TCSANOW, &found_modes);
  catcher->RaiseWithDefault(SIGTSTP);
  // Continued: the program's modes, and where the user stands said again.
  if (terminal_input) ::tcsetattr(settings.input_fd, TCSANOW, &program_modes);
  presenter.RepeatPrompt();
  Present();
}

void LinearDevice::State::HandleSignals() {
  bool leave = false;
  int end_signal = 0;
  for (int signal_number : TakeSignals()) {
    switch (signal_number) {
      case SIGINT:
        leave = true;
        break;
      case SIGTERM:  // a logout, a shutdown, a supervisor: not the user asking for the host
      case SIGHUP:
      case SIGQUIT:
        if (end_signal == 0) end_signal = signal_number;
        break;
      case SIGTSTP:
        Suspend();
        break;
      case SIGCONT:  // stopped from outside: the shell may have changed the modes meanwhile
        if (terminal_input) ::tcsetattr(settings.input_fd, TCSANOW, &program_modes);
        break;
      default:  // a resize: lines have no size
        break;
    }
  }
  if (end_signal != 0) throw terminal::TerminalSignalled(end_signal);
  if (leave) throw platform::LeaveRequested("interrupted");
}

LinearDevice::LinearDevice(const platform::ScreenModel& screen, const LinearSettings& settings)
    : state_(std::make_unique<State>(screen, settings)) {
  state_->Open();
}

LinearDevice::~LinearDevice() {
  Restore();
}

void LinearDevice::Restore() {
  state_->Close();
}

std::string LinearDevice::ReadKey() {
  State& s = *state_;
  if (!s.active) return {};
  // A request to leave or to end comes before any key typed ahead, however many there are.
  s.HandleSignals();
  if (!s.terminal_input && !s.key_due) return {};
  std::string key = s.TakeKey();
  if (!key.empty()) s.key_due = false;
  return key;
}

void LinearDevice::AwaitKey() {
  State& s = *state_;
  if (!s.active) throw platform::InputEnded("the terminal has been given back");
  s.Present();
  if (s.output_gone) throw platform::InputEnded("the output was closed");
  for (;;) {
    s.HandleSignals();
    s.ReadAvailable();
    if (!s.pending.empty()) {
      s.key_due = true;
      return;
    }
    if (s.input_ended) throw platform::InputEnded("the input ended");
    pollfd waits[2] = {{.fd = s.settings.input_fd, .events = POLLIN, .revents = 0},
                       {.fd = s.catcher->wake_fd(), .events = POLLIN, .revents = 0}};
    ::poll(waits, 2, -1);
  }
}

void LinearDevice::Hold(int delay_ms) {
  State& s = *state_;
  if (!s.active) return;
  // Only an error prompt is held before: said whole each time, even when it comes again.
  s.presenter.RepeatErrorRows();
  s.Present();
  if (s.output_gone) throw platform::InputEnded("the output was closed");
  auto deadline = Clock::now() + std::chrono::milliseconds(delay_ms < 0 ? 0 : delay_ms);
  for (;;) {
    s.HandleSignals();
    int wait_ms = MillisecondsUntil(deadline);
    if (wait_ms == 0) return;
    pollfd wake{.fd = s.catcher->wake_fd(), .events = POLLIN, .revents = 0};
    ::poll(&wake, 1, wait_ms);
  }
}

}  // namespace kv::linear
