// The real terminal, drawn through its terminfo entry: a ConsoleDevice that presents the screen
// model (the frame encoder's bytes for the cells that look different, one write a frame), reads
// keys as the console expects them, and waits without spinning (poll on the keyboard and on
// caught signals). It refuses a terminal it cannot draw on (not a terminal, an unknown type,
// no cursor addressing) before taking it. It owns the terminal from its construction until
// Restore, which gives it back as found: modes, attributes, cursor shown, alternate screen
// left. Resizing redraws; a terminal smaller than 80 x 25 shows a notice instead.
//
// Signals: an interrupt (Ctrl-C) surfaces from a key read or a wait as LeaveRequested, so the
// viewer leaves as Escape does; a termination request, a hang-up or a quit surfaces as
// TerminalSignalled, to end the run without ReturnFlag and without the chain; end of input as
// InputEnded; the reload descriptor, when given, as ReloadRequested. A key read acts on a pending
// request before it takes any key typed ahead. Writing to the terminal never holds a termination
// request up: a frame the terminal does not take (nobody reads it) is abandoned when one comes, and
// giving the terminal back with one pending writes only what the terminal takes at once. Flow
// control (Ctrl-S) is off while the device owns the terminal. No ncurses type appears in this
// header.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "console/key_reader.h"
#include "console/requests.h"
#include "console/terminal/rendering.h"
#include "pc/screen_model.h"
#include "pc/text_console.h"

namespace kv::terminal {

class Terminfo;

struct TerminalSettings {
  std::string terminal_type;  // the terminfo name (TERM)
  bool no_colour = false;     // draw without colour whatever the terminal offers
  ColourScheme colour_scheme = ColourScheme::kLegible;  // how PC colours look, with colour
  // Glyphs in Unicode or ASCII stand-ins whatever the locale; unset: as the locale says.
  std::optional<bool> unicode_glyphs = std::nullopt;
  int escape_delay_ms =
      console::kEscapeDelayMs;  // how long Escape waits for the rest of a key's sequence
  // A descriptor whose readiness ends a key wait with ReloadRequested (the preview watching its
  // help set); -1: none. Keys typed ahead are delivered first. The device only polls it: the
  // owner reads it.
  int reload_fd = -1;
  // The entry of terminal_type when the caller has loaded it already (to choose the back end),
  // so that a start reads it once; loaded here when unset.
  std::shared_ptr<const Terminfo> terminfo = nullptr;
};

// The terminal cannot be used: not a terminal, an unknown type, one that cannot address the
// cursor.
class TerminalError : public std::runtime_error {
 public:
  explicit TerminalError(const std::string& message, bool not_a_terminal = false)
      : std::runtime_error(message), not_a_terminal_(not_a_terminal) {}
  // Standard input or output is not a terminal at all (a pipe, a file), whatever TERM says.
  bool not_a_terminal() const { return not_a_terminal_; }

 private:
  bool not_a_terminal_;
};

class TerminalDevice : public pc::ConsoleDevice {
 public:
  // Takes over the terminal on standard input and output. Throws TerminalError.
  TerminalDevice(const pc::ScreenModel& screen, const TerminalSettings& settings);
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  std::string ReadKey() override;
  void AwaitKey() override;
  void Hold(int delay_ms) override;
  void HideCursor() override;
  // Rings the bell when `bell` (where the entry has bel) and sets the window's title to
  // `title` (where it has a status line: tsl and fsl), leaving the screen as it is.
  void Notify(const std::string& title, bool bell);

  // Gives the terminal back exactly as it was found. Safe to call more than once; after it the
  // device must not be used again. A termination request caught and not yet acted on ends the
  // process by its signal once the terminal is given back.
  void Restore() override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kv::terminal
