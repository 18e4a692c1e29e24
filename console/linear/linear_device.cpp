#include "console/linear/linear_device.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <csignal>
#include <string>
#include <vector>

#include "console/key_reader.h"
#include "console/key_wait.h"
#include "console/linear/linear_presenter.h"
#include "console/locale.h"
#include "console/requests.h"
#include "console/signals.h"

namespace kv::linear {

struct LinearDevice::State {
  State(const pc::ScreenModel& model, const LinearSettings& wanted)
      : screen(model),
        settings(wanted),
        utf8(wanted.utf8.value_or(console::LocaleIsUtf8())),
        presenter(console::ChosenGlyphs(wanted.unicode_glyphs ? wanted.unicode_glyphs
                                                              : std::optional<bool>(utf8))),
        input(wanted.input_fd) {}

  const pc::ScreenModel& screen;
  LinearSettings settings;
  bool utf8;
  LinearPresenter presenter;
  std::optional<console::SignalCatcher> catcher;
  console::ProgramInput input;  // a terminal's modes, or input that is no terminal
  bool active = false;
  // A reader of the output that has gone (a pipe closed) ends the run as the input ending does,
  // rather than a SIGPIPE leaving the terminal in the program's modes.
  struct sigaction pipe_disposition {};
  bool output_gone = false;

  std::optional<console::KeyReader> keys;
  bool key_due = false;  // input that is not a terminal: the wait has let one key through
  std::vector<std::string> keys_taken;  // since the last wait

  // The output's width: a terminal's own, else the one given.
  void ReadWidth() {
    winsize size{};
    const bool terminal = ::ioctl(settings.output_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0;
    presenter.SetWidth(terminal ? size.ws_col : settings.columns);
  }

  void Open();
  void Close();
  // Writes `text` beside the catcher, never blocking in write(2) (WriteBeside): room is
  // waited for with poll() beside the signal pipe, unless `wait_for_room` is false (then what the
  // output does not take at once is dropped). A termination request that comes while the output
  // takes nothing ends the write, and is thrown as TerminalSignalled when `wait_for_room`.
  void Write(const std::string& text, bool wait_for_room = true);
  void Present() {
    Write(presenter.Present(screen, keys_taken));
    keys_taken.clear();
  }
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
  keys.emplace(console::KeyReaderSettings{.fd = settings.input_fd,
                                          .utf8 = utf8,
                                          .escape_delay_ms = settings.escape_delay_ms,
                                          .keyboard = input.is_terminal()});
  input.Take();
  if (input.is_terminal()) catcher->SetCrashRestore(input.found_modes(), "");
  ReadWidth();
  active = true;
}

void LinearDevice::State::Close() {
  if (!active) return;
  active = false;
  Write(presenter.Finish(), false);
  input.GiveBack();
  ::sigaction(SIGPIPE, &pipe_disposition, nullptr);
  catcher.reset();
}

void LinearDevice::State::Write(const std::string& text, bool wait_for_room) {
  if (text.empty() || output_gone) return;
  const console::WriteOutcome outcome =
      console::WriteBeside(*catcher, settings.output_fd, text, wait_for_room);
  if (outcome.failed) output_gone = true;  // a closed pipe, a terminal hung up
  if (outcome.end_signal != 0 && wait_for_room) {
    throw console::TerminalSignalled(outcome.end_signal);
  }
}

void LinearDevice::State::Suspend() {
  Write(presenter.Finish());  // the shell's word on the stop starts a line of its own
  input.GiveBack();
  catcher->RaiseWithDefault(SIGTSTP);
  // Continued: the program's modes, and where the user stands said again.
  input.Take();
  presenter.RepeatPrompt();
  Present();
}

void LinearDevice::State::HandleSignals() {
  // A termination request comes first: the run ends without suspending for the signals caught
  // with it.
  bool leave = false;
  for (int signal_number : console::TakeSignals(*catcher)) {
    switch (signal_number) {
      case SIGINT:
        leave = true;
        break;
      case SIGTSTP:
        Suspend();
        break;
      case SIGCONT:  // stopped from outside: the shell may have changed the modes meanwhile
        input.Take();
        break;
      case SIGWINCH:  // prose is wrapped to the new width from the next lines on
        ReadWidth();
        break;
      default:
        break;
    }
  }
  if (leave) throw pc::LeaveRequested("interrupted");
}

LinearDevice::LinearDevice(const pc::ScreenModel& screen, const LinearSettings& settings)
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
  if (!s.input.is_terminal() && !s.key_due) return {};
  std::string key = s.keys->TakeKey();
  if (!key.empty()) {
    s.key_due = false;
    s.keys_taken.push_back(key);
  }
  return key;
}

void LinearDevice::SetNotes(ScreenNotes notes) {
  state_->presenter.SetNotes(std::move(notes));
}

void LinearDevice::AwaitKey() {
  State& s = *state_;
  if (!s.active) throw pc::InputEnded("the terminal has been given back");
  s.Present();
  if (s.output_gone) throw pc::InputEnded(std::string(console::kOutputClosed));
  console::AwaitInput(
      *s.keys, *s.catcher, s.settings.reload_fd, [&s] { s.HandleSignals(); },
      s.input.is_terminal() ? "the terminal's input ended" : "the input of keys ended",
      s.settings.output_fd);
  s.key_due = true;
}

void LinearDevice::Hold(int delay_ms) {
  State& s = *state_;
  if (!s.active) return;
  // Only an error prompt is held before: said whole each time, even when it comes again.
  s.presenter.RepeatErrorRows();
  s.Present();
  if (s.output_gone) throw pc::InputEnded(std::string(console::kOutputClosed));
  console::HoldFor(delay_ms, *s.catcher, [&s] { s.HandleSignals(); });
}

}  // namespace kv::linear
