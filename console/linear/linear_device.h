// The linear back end: a ConsoleDevice that says the screen model as plain lines on its output
// at each wait (LinearPresenter) instead of painting it, for screen readers, braille displays,
// terminals without cursor addressing and logs. Not one escape sequence is written: no cursor
// movement, no colour, no alternate screen.
//
// Keys are read as the terminal back end reads them, with the console's key reader and waits
// (console/key_wait.h), so every key does what it does in the full screen. On a terminal the
// input is taken one key at a time (no canonical input, no echo, no flow control; Ctrl-C and
// Ctrl-Z still signals) and given back as found by Restore. Input that is not a terminal (a file, a
// pipe of keys) is read as bytes with no timing of its own: each key is taken as typed at a wait,
// one at each, so that no legend drops it as a key typed ahead. The end of the input ends the run
// (InputEnded), and so does output that nobody reads any more (a closed pipe: SIGPIPE is ignored
// while the device runs).
//
// Signals as in the terminal back end: an interrupt surfaces as LeaveRequested, a termination
// request, a hang-up or a quit as console::TerminalSignalled, each before any key typed ahead
// and even while the output takes nothing (a write never blocks the signals); Ctrl-Z suspends,
// and the prompt is said again on continuing.
#pragma once

#include <unistd.h>

#include <memory>
#include <optional>

#include "console/key_reader.h"
#include "console/linear/linear_presenter.h"
#include "pc/screen_model.h"
#include "pc/text_console.h"

namespace kv::linear {

struct LinearSettings {
  int input_fd = STDIN_FILENO;
  int output_fd = STDOUT_FILENO;
  std::optional<bool> utf8 = std::nullopt;  // keys in UTF-8; unset: as the locale's character set
  // Glyphs in Unicode (UTF-8) or ASCII stand-ins; unset: as `utf8`.
  std::optional<bool> unicode_glyphs = std::nullopt;
  int escape_delay_ms = console::kEscapeDelayMs;  // how long Escape waits for a sequence's rest
  // As the terminal device's: a key wait that sees it ready throws console::ReloadRequested.
  int reload_fd = -1;
  // The width prose is wrapped to where the output is not a terminal (a terminal's own width is
  // read from it, at the start and at each resize); 0: not wrapped.
  int columns = 0;
};

class LinearDevice : public pc::ConsoleDevice {
 public:
  // Takes the input as described above. Throws std::system_error when the signals cannot be
  // caught.
  LinearDevice(const pc::ScreenModel& screen, const LinearSettings& settings);
  ~LinearDevice() override;
  LinearDevice(const LinearDevice&) = delete;
  LinearDevice& operator=(const LinearDevice&) = delete;

  std::string ReadKey() override;
  void AwaitKey() override;
  void Hold(int delay_ms) override;
  void HideCursor() override {}  // the cursor stays at the end of the prompt line
  // What the run knows of the screens to come (LinearPresenter::SetNotes).
  void SetNotes(ScreenNotes notes);
  // Ends the open line and gives the terminal's modes back as found. Safe to call more than
  // once; after it the device must not be used again.
  void Restore() override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kv::linear
