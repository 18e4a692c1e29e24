#include "console/terminal/terminal_device.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "console/key_reader.h"
#include "console/key_wait.h"
#include "console/locale.h"
#include "console/signals.h"
#include "console/terminal/capabilities.h"
#include "console/terminal/frame_encoder.h"
#include "console/terminal/rendering.h"
#include "console/terminal/terminfo.h"

namespace kv::terminal {

namespace {

constexpr int kRows = pc::ScreenModel::kRows;
constexpr int kColumns = pc::ScreenModel::kColumns;

}  // namespace

struct TerminalDevice::State {
  State(const pc::ScreenModel& model, const TerminalSettings& wanted)
      : screen(model), settings(wanted) {}

  const pc::ScreenModel& screen;
  TerminalSettings settings;
  std::shared_ptr<const Terminfo> terminfo;
  std::optional<console::SignalCatcher> catcher;
  std::optional<console::ProgramInput> input;
  bool active = false;

  bool utf8 = false;
  std::optional<TerminalEntry> entry;  // the terminal's capabilities, read once
  std::optional<FrameEncoder> encoder;

  int rows = kRows;
  int columns = kColumns;
  bool notice_shown = false;
  bool cursor_hidden = false;
  bool drawn = false;  // whether anything has been written to the terminal
  std::string out;     // the frame being built: one write each

  std::optional<console::KeyReader> keys;

  void Open();
  void Close();
  void Present();
  // Writes the frame; a termination request that comes while the terminal takes no more ends
  // the write (the rest is dropped) and is thrown as TerminalSignalled.
  void Flush();
  // Writes `out` beside the catcher (WriteBeside: never blocking in write(2); unless
  // `wait_for_room`, what the terminal does not take at once is dropped). The termination
  // signal that cut the write short, or 0.
  int WriteOut(bool wait_for_room);
  // The terminal is smaller than the screen: the size notice stands in its place.
  bool TooSmall() const { return rows < kNeededRows || columns < kNeededColumns; }
  // Acts on the signals caught: a leave or end request throws; a redraw waits for the next
  // frame unless `redraw_now`.
  void HandleSignals(bool redraw_now = true);
  void Resize();
  void Suspend();
};

void TerminalDevice::State::Open() {
  // The input's modes, read once: they tell that it is a terminal, and are given back at the end.
  input.emplace(STDIN_FILENO);
  if (!input->is_terminal() || !::isatty(STDOUT_FILENO)) {
    input.reset();
    throw TerminalError("standard input and output must be a terminal", true);
  }
  if (settings.terminal_type.empty()) throw TerminalError("the terminal type (TERM) is not set");
  // Everything that can refuse the terminal comes before it is taken.
  terminfo = settings.terminfo
                 ? std::move(settings.terminfo)
                 : std::make_shared<const Terminfo>(settings.terminal_type, STDOUT_FILENO);
  entry.emplace(*terminfo);
  if (std::optional<CapabilityRow> missing = entry->MissingRequired()) {
    entry.reset();
    terminfo.reset();
    input.reset();
    throw TerminalError("the terminal type " + QuotedTerminalType(settings.terminal_type) +
                        " (TERM) cannot " + std::string(missing->use) +
                        ", which kvhelp needs; set TERM to the type of this terminal");
  }

  const int colours = entry->Number(Capability::kColours);
  const bool has_colours = colours > 0 && entry->Template(Capability::kSetForeground) != nullptr &&
                           entry->Template(Capability::kSetBackground) != nullptr;
  const ColourMode colour_mode = ChooseColourMode(settings.no_colour, has_colours, colours);
  utf8 = console::LocaleIsUtf8();
  keys.emplace(console::KeyReaderSettings{.fd = STDIN_FILENO,
                                          .utf8 = utf8,
                                          .escape_delay_ms = settings.escape_delay_ms,
                                          .keyboard = true});
  encoder.emplace(entry->ForEncoder(), console::LocaleGlyphs(utf8),
                  MakeLookTable(colour_mode, settings.colour_scheme));

  catcher.emplace();
  input->Take();
  // What a crash gives back without our help.
  catcher->SetCrashRestore(input->found_modes(), entry->GiveBack());
  active = true;
  out.reserve(8192);
  out += entry->String(Capability::kEnterScreen);
  Resize();
}

void TerminalDevice::State::Close() {
  if (!active) return;
  active = false;
  // With a termination request pending the terminal gets what it takes at once, no more.
  int end_signal = catcher->PendingEnd();
  out.clear();
  if (drawn) {
    out += entry->GiveBack();
    int cut_by = WriteOut(end_signal == 0);
    if (end_signal == 0) end_signal = cut_by;
    out.clear();
  }
  // The modes as found, at once: waiting for the output to drain could wait for ever.
  input->GiveBack();
  encoder.reset();
  entry.reset();
  terminfo.reset();
  if (end_signal == 0) end_signal = catcher->PendingEnd();
  catcher.reset();
  // A request that came while the terminal was being given back still ends the process, and
  // before any host is started.
  if (end_signal != 0) console::EndBySignal(end_signal);
}

void TerminalDevice::Notify(const std::string& title, bool bell) {
  State& state = *state_;
  if (!state.active) return;
  if (bell) state.out += state.terminfo->String("bel");
  const std::string to_status = state.terminfo->String("tsl");
  const std::string from_status = state.terminfo->String("fsl");
  if (!to_status.empty() && !from_status.empty()) {
    // Only printable ASCII goes into the title: the name may hold any byte.
    std::string shown;
    for (const char c : title) shown += c >= ' ' && c <= '~' ? c : '?';
    state.out += to_status + shown + from_status;
  }
  state.Flush();
}

int TerminalDevice::State::WriteOut(bool wait_for_room) {
  // A terminal that has gone away takes nothing more; the next wait finds its input ended.
  return console::WriteBeside(*catcher, STDOUT_FILENO, out, wait_for_room).end_signal;
}

void TerminalDevice::State::Flush() {
  if (out.empty()) return;
  drawn = true;
  int end_signal = WriteOut(true);
  out.clear();
  if (end_signal != 0) throw console::TerminalSignalled(end_signal);
}

void TerminalDevice::State::Present() {
  if (!active) return;
  if (TooSmall()) {
    if (!notice_shown) encoder->EncodeNotice(SizeNotice(columns, rows), out);
    notice_shown = true;
  } else {
    encoder->Encode(screen, out);
  }
  Flush();
}

void TerminalDevice::State::Resize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  } else if (entry->Number(Capability::kLines) > 0 && entry->Number(Capability::kColumns) > 0) {
    rows = entry->Number(Capability::kLines);
    columns = entry->Number(Capability::kColumns);
  }
  encoder->Forget(rows, columns);
  notice_shown = false;
}

void TerminalDevice::State::Suspend() {
  out += entry->GiveBack();
  Flush();
  input->GiveBack();
  catcher->RaiseWithDefault(SIGTSTP);
  // Continued: the program's modes, the alternate screen and a whole redraw.
  input->Take();
  out += entry->String(Capability::kEnterScreen);
  if (cursor_hidden) out += entry->String(Capability::kHideCursor);
  Resize();
}

void TerminalDevice::State::HandleSignals(bool redraw_now) {
  // A termination request comes first: the run ends without suspending or redrawing for the
  // signals caught with it.
  bool leave = false;
  bool redraw = false;
  for (int signal_number : console::TakeSignals(*catcher)) {
    switch (signal_number) {
      case SIGWINCH:
        Resize();
        redraw = true;
        break;
      case SIGINT:
        leave = true;
        break;
      case SIGTSTP:
        Suspend();
        redraw = true;
        break;
      case SIGCONT:  // stopped from outside: the shell may have changed the modes meanwhile
        input->Take();
        Resize();
        redraw = true;
        break;
      default:
        break;
    }
  }
  if (leave) throw pc::LeaveRequested("interrupted");
  if (redraw && redraw_now) Present();
}

TerminalDevice::TerminalDevice(const pc::ScreenModel& screen, const TerminalSettings& settings)
    : state_(std::make_unique<State>(screen, settings)) {
  state_->Open();
}

TerminalDevice::~TerminalDevice() {
  Restore();
}

void TerminalDevice::Restore() {
  state_->Close();
}

std::string TerminalDevice::ReadKey() {
  State& s = *state_;
  if (!s.active) return {};
  // A request to leave or to end comes before any key typed ahead, however many there are.
  s.HandleSignals(false);
  std::string key = s.keys->TakeKey();
  // While the size notice hides the screen, keys do what it says: Escape leaves help, from any
  // prompt; every other key is dropped unseen.
  while (s.TooSmall() && !key.empty()) {
    if (LeavesAtSizeNotice(key)) throw pc::LeaveRequested("Escape at the size notice");
    key = s.keys->TakeKey();
  }
  return key;
}

void TerminalDevice::AwaitKey() {
  State& s = *state_;
  if (!s.active) throw pc::InputEnded("the terminal has been given back");
  s.Present();
  console::AwaitInput(
      *s.keys, *s.catcher, s.settings.reload_fd, [&s] { s.HandleSignals(); },
      "the terminal's input ended", STDOUT_FILENO);
}

void TerminalDevice::HideCursor() {
  State& s = *state_;
  if (!s.active || s.cursor_hidden) return;
  s.cursor_hidden = true;
  s.out += s.entry->String(Capability::kHideCursor);  // sent with the next frame
}

void TerminalDevice::Hold(int delay_ms) {
  State& s = *state_;
  if (!s.active) return;
  s.Present();
  console::HoldFor(delay_ms, *s.catcher, [&s] { s.HandleSignals(); });
}

}  // namespace kv::terminal
