/*
 * Runs a full-screen ncurses session that shows a screen model and turns keyboard bytes into keys.
 * The constructor opens the terminal; AwaitKey and Hold then draw the model and wait, while
 * ReadKey takes one key from the bytes gathered in `pending`. These three also act on caught
 * signals, which can redraw the screen or leave by exception. One State holds the session, and its
 * `active` flag, cleared when the terminal is given back, guards the public methods.
 */
#include "platform/terminal/terminal_device.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cwchar>
#include <map>
#include <optional>
#include <utility>

#include "platform/io.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/rendering.h"
#include "platform/terminal/signals.h"

namespace kv::terminal {

namespace {

using Clock = std::chrono::steady_clock;

// Keys typed ahead beyond this are dropped rather than held without bound.
constexpr std::size_t kMostPendingBytes = 4096;

// Rounds up, so 0 means the deadline has really passed: 0.2 ms left gives 1. The cap keeps the
// value within an int for poll; callers loop and ask again.
int MillisecondsUntil(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 1'000'000 ? 1'000'000 : static_cast<int>(left);
}

std::string TerminfoString(const char* capability) {
  char* value = ::tigetstr(const_cast<char*>(capability));
  // tigetstr gives null for an absent capability and -1 for a name that is not a string
  // capability; both become empty, so they add nothing to the crash bytes.
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

}  // namespace

TerminalSignalled::TerminalSignalled(int signal_number)
    : std::runtime_error(std::string("ended by signal ") + ::strsignal(signal_number)),
      signal_number_(signal_number) {}

struct TerminalDevice::State {
  State(const platform::ScreenModel& model, const TerminalSettings& wanted)
      : screen(model), settings(wanted) {}

  // Held by reference and read at each Present, so the caller's model must outlive the device.
  const platform::ScreenModel& screen;
  TerminalSettings settings;
  std::optional<SignalCatcher> catcher;
  SCREEN* curses = nullptr;
  termios found_modes{};
  bool active = false;

  bool utf8 = false;
  ColourMode colour_mode = ColourMode::kNone;
  GlyphTable glyphs{};
  std::map<std::pair<int, int>, short> pairs;
  int next_pair = 1;

  // The cells last drawn, which Present compares with `screen`; they say nothing about the
  // terminal while `repaint_all` is set.
  platform::ScreenModel presented;
  bool repaint_all = true;

  std::string pending;  // bytes read from the keyboard, not yet taken as keys
  Clock::time_point last_arrival{};
  bool input_ended = false;

  void Open();
  void Close();
  void Present();
  void DrawCell(int row, int column, platform::Cell cell);
  short PairFor(const CellLook& look);
  void ReadAvailable();
  // Acts on the signals caught: a leave or end request throws; a redraw waits for the next
  // frame unless `redraw_now`.
  void HandleSignals(bool redraw_now = true);
  void Resize();
  void Suspend();
};

void TerminalDevice::State::Open() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    throw TerminalError("standard input and output must be a terminal");
  }
  if (settings.terminal_type.empty()) throw TerminalError("the terminal type (TERM) is not set");
  if (::tcgetattr(STDIN_FILENO, &found_modes) != 0) {
    throw TerminalError(std::string("cannot read the terminal's modes: ") + std::strerror(errno));
  }
  // Our handlers go in first: ncurses then leaves these signals to us.
  catcher.emplace();
  // newterm reports an unknown type by returning null, where initscr would end the process.
  curses = ::newterm(settings.terminal_type.c_str(), stdout, stdin);
  if (curses == nullptr) {
    catcher.reset();
    throw TerminalError("unknown terminal type '" + settings.terminal_type + "'");
  }
  active = true;
  ::set_term(curses);
  ::cbreak();
  ::noecho();
  ::nonl();
  ::intrflush(stdscr, FALSE);
  ::leaveok(stdscr, TRUE);
  ::scrollok(stdscr, FALSE);
  ::idlok(stdscr, FALSE);

  colour_mode = ColourMode::kNone;
  if (!settings.no_colour && ::has_colors()) {
    ::start_color();  // COLORS is known only once colour has been started
    colour_mode = ChooseColourMode(false, true, COLORS);
  }
  // The codeset and wcwidth both follow the process's current locale, so that must be set before
  // the device is constructed.
  const char* codeset = ::nl_langinfo(CODESET);
  utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  glyphs =
      ChooseGlyphs(utf8, [](char32_t glyph) { return ::wcwidth(static_cast<wchar_t>(glyph)); });

  // What a crash gives back without ncurses' help.
  std::string crash_bytes =
      TerminfoString("sgr0") + TerminfoString("cnorm") + TerminfoString("rmcup");
  catcher->SetCrashRestore(found_modes, crash_bytes);
  repaint_all = true;
}

void TerminalDevice::State::Close() {
  // Makes a second call harmless, as when the destructor follows an explicit Restore.
  if (!active) return;
  active = false;
  ::endwin();
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &found_modes);
  ::delscreen(curses);
  curses = nullptr;
  // Released only after the modes are back. From here the optional is empty, so `active` must be
  // checked before the catcher is used.
  catcher.reset();
}

// Gives each new colour combination the next free ncurses pair, counting from 1 because pair 0 is
// the terminal's default. With COLOR_PAIRS at 64, pairs 1 to 63 can be handed out; later
// combinations fall back to 0.
short TerminalDevice::State::PairFor(const CellLook& look) {
  if (colour_mode == ColourMode::kNone) return 0;
  auto key = std::make_pair(look.foreground, look.background);
  auto found = pairs.find(key);
  if (found != pairs.end()) return found->second;
  if (next_pair >= COLOR_PAIRS || next_pair > 0x7FFF) return 0;
  auto pair = static_cast<short>(next_pair++);
  ::init_pair(pair, static_cast<short>(look.foreground), static_cast<short>(look.background));
  pairs.emplace(key, pair);
  return pair;
}

void TerminalDevice::State::DrawCell(int row, int column, platform::Cell cell) {
  CellLook look = LookOf(cell.foreground, cell.background, colour_mode);
  attr_t attributes = A_NORMAL;
  if (look.bold) attributes |= A_BOLD;
  if (look.reverse) attributes |= A_REVERSE;
  wchar_t text[2] = {static_cast<wchar_t>(glyphs[cell.character]), L'\0'};
  cchar_t shown;
  ::setcchar(&shown, text, attributes, PairFor(look), nullptr);
  // The bottom right corner cannot move the cursor on; ncurses still draws it.
  mvwadd_wch(stdscr, row - 1, column - 1, &shown);
}

void TerminalDevice::State::Present() {
  if (!active) return;
  int rows = 0;
  int columns = 0;
  getmaxyx(stdscr, rows, columns);
  // A terminal of 80 x 24 is one row short and gets the notice. The notice overwrites the window,
  // so the next frame that fits must be drawn whole.
  if (rows < kNeededRows || columns < kNeededColumns) {
    ::werase(stdscr);
    ::wattrset(stdscr, A_NORMAL);
    int row = 0;
    for (const std::string& line : SizeNotice(columns, rows)) {
      mvwaddnstr(stdscr, row++, 0, line.c_str(), static_cast<int>(line.size()));
    }
    ::wrefresh(stdscr);
    repaint_all = true;
    return;
  }
  if (repaint_all) ::werase(stdscr);
  for (int row = 1; row <= platform::ScreenModel::kRows; ++row) {
    for (int column = 1; column <= platform::ScreenModel::kColumns; ++column) {
      platform::Cell cell = screen.At(row, column);
      if (!repaint_all && cell == presented.At(row, column)) continue;
      DrawCell(row, column, cell);
      presented.Put(row, column, cell);
    }
  }
  repaint_all = false;
  ::wrefresh(stdscr);
}

void TerminalDevice::State::ReadAvailable() {
  while (!input_ended) {
    pollfd keyboard{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
    // A timeout of 0 only asks what is there, so the read below is tried only once the descriptor
    // reports something.
    int ready = ::poll(&keyboard, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    // Hang-ups and errors go on to the read as well, which is what sets `input_ended`.
    if ((keyboard.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return;
    char bytes[256];
    ssize_t got = platform::ReadOnce(STDIN_FILENO, bytes, sizeof bytes);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (got <= 0) {  // end of input, or the terminal hung up (EIO)
      input_ended = true;
      return;
    }
    // The limit is tested before appending, so `pending` can reach 4095 + 256 = 4351 bytes. Beyond
    // it, bytes are still read, then dropped.
    if (pending.size() < kMostPendingBytes) pending.append(bytes, static_cast<std::size_t>(got));
    last_arrival = Clock::now();
  }
}

void TerminalDevice::State::Resize() {
  winsize size{};
  // A size reported as zero is ignored and ncurses keeps the one it has; the full repaint follows
  // either way.
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    ::resizeterm(size.ws_row, size.ws_col);
  }
  ::clearok(curscr, TRUE);
  repaint_all = true;
}

void TerminalDevice::State::Suspend() {
  ::endwin();
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &found_modes);
  // The terminal already has its original modes back here, so the shell finds it as it was before
  // the program started.
  catcher->RaiseWithDefault(SIGTSTP);
  // Continued: the next refresh puts the program's modes and the alternate screen back.
  ::reset_prog_mode();
  Resize();
}

// Goes through the whole batch before throwing, and an end signal outranks an interrupt: SIGINT
// and SIGTERM caught together throw TerminalSignalled. Several resizes in one batch cost a single
// Present. With `redraw_now` false, Resize has still set `repaint_all`, so the next Present draws
// everything.
void TerminalDevice::State::HandleSignals(bool redraw_now) {
  bool leave = false;
  int end_signal = 0;
  bool redraw = false;
  for (int signal_number : catcher->Take()) {
    switch (signal_number) {
      case SIGWINCH:
        Resize();
        redraw = true;
        break;
      case SIGINT:
        leave = true;
        break;
      case SIGTERM:  // a logout, a shutdown, a supervisor: not the user asking for the host
      case SIGHUP:
      case SIGQUIT:
        end_signal = signal_number;
        break;
      case SIGTSTP:
        Suspend();
        redraw = true;
        break;
      case SIGCONT:  // stopped from outside: the shell may have changed the modes meanwhile
        ::reset_prog_mode();
        Resize();
        redraw = true;
        break;
      default:
        break;
    }
  }
  if (end_signal != 0) throw TerminalSignalled(end_signal);
  if (leave) throw platform::LeaveRequested("interrupted");
  if (redraw && redraw_now) Present();
}

TerminalDevice::TerminalDevice(const platform::ScreenModel& screen,
                               const TerminalSettings& settings)
    : state_(std::make_unique<State>(screen, settings)) {
  state_->Open();
}

TerminalDevice::~TerminalDevice() {
  Restore();
}

void TerminalDevice::Restore() {
  state_->Close();
}

// Returns an empty string when no key is waiting, and blocks only to see whether an escape
// sequence goes on. Callers that want to wait call AwaitKey first.
std::string TerminalDevice::ReadKey() {
  State& s = *state_;
  if (!s.active) return {};
  // A request to leave or to end comes before any key typed ahead, however many there are.
  s.HandleSignals(false);
  s.ReadAvailable();
  if (s.pending.empty()) return {};
  // With true, DecodeKey may answer length 0, meaning the bytes so far could be the start of a
  // longer key.
  DecodedKey decoded = DecodeKey(s.pending, true, s.utf8);
  // The start of an escape sequence: the rest comes within the escape delay of its last byte,
  // or Escape was pressed alone.
  while (decoded.length == 0 && !s.input_ended) {
    // Worked out afresh on each pass, so every arrival extends the wait. With a delay of 50 ms, an
    // Escape at 0 and a '[' at 30 move the deadline from 50 to 80.
    auto deadline = s.last_arrival + std::chrono::milliseconds(s.settings.escape_delay_ms);
    int wait_ms = MillisecondsUntil(deadline);
    if (wait_ms == 0) break;
    pollfd keyboard{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
    ::poll(&keyboard, 1, wait_ms);
    std::size_t before = s.pending.size();
    s.ReadAvailable();
    // A poll cut short with time left goes round again; only silence up to the deadline ends the
    // wait.
    if (s.pending.size() == before && MillisecondsUntil(deadline) == 0) break;
    decoded = DecodeKey(s.pending, true, s.utf8);
  }
  // Nothing more is expected, so the bytes must now be decoded as they stand.
  if (decoded.length == 0) decoded = DecodeKey(s.pending, false, s.utf8);
  // Only this key's bytes go; keys typed ahead stay for the next call.
  s.pending.erase(0, decoded.length);
  return decoded.key;
}

// Draws the current frame, then blocks until at least one byte is pending. It takes nothing from
// `pending`; ReadKey does that.
void TerminalDevice::AwaitKey() {
  State& s = *state_;
  if (!s.active) throw platform::InputEnded("the terminal has been given back");
  s.Present();
  for (;;) {
    s.HandleSignals();
    s.ReadAvailable();
    // Tested before `input_ended`, so keys that arrived ahead of the end of input are still
    // delivered.
    if (!s.pending.empty()) return;
    if (s.input_ended) throw platform::InputEnded("the terminal's input ended");
    // The wait has no timeout, so the catcher's descriptor is polled beside the keyboard to let a
    // signal end it.
    pollfd waits[2] = {{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0},
                       {.fd = s.catcher->wake_fd(), .events = POLLIN, .revents = 0}};
    ::poll(waits, 2, -1);
  }
}

void TerminalDevice::HideCursor() {
  if (state_->active) ::curs_set(0);
}

// Shows the frame for the given time without reading the keyboard, so keys typed meanwhile wait
// for a later ReadKey. The deadline is fixed once, and a signal's redraw does not prolong it. A
// negative delay counts as 0, which still draws and handles signals once.
void TerminalDevice::Hold(int delay_ms) {
  State& s = *state_;
  if (!s.active) return;
  s.Present();
  auto deadline = Clock::now() + std::chrono::milliseconds(delay_ms < 0 ? 0 : delay_ms);
  for (;;) {
    s.HandleSignals();
    int wait_ms = MillisecondsUntil(deadline);
    if (wait_ms == 0) return;
    pollfd wake{.fd = s.catcher->wake_fd(), .events = POLLIN, .revents = 0};
    ::poll(&wake, 1, wait_ms);
  }
}

}  // namespace kv::terminal
