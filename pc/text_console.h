// The text console: the cursor, the current colours, prints into the screen model, and the
// keyboard. Drawing is ours and the same for every back end; what a back end supplies is a
// ConsoleDevice: reading keys, blocking until one arrives, holding still for a pause, and
// presenting the screen model to the user.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pc/pc_keyboard.h"
#include "pc/pc_palette.h"
#include "pc/screen_model.h"

namespace kv::pc {

// Raised by a device when no key can ever come (end of input, hang-up, a used-up key script).
// It ends the run without passing the error handler.
class InputEnded : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised by a device when the user asks to leave by other means than a key (an interrupt,
// Ctrl-C): the viewer then leaves as Escape does, through LeaveHelp.
class LeaveRequested : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  // A key without waiting: "" when none waits, one character for a character key, a string
  // beginning with character 0 for a function or cursor key. Keys come in the order typed. May
  // throw as AwaitKey does: a request to leave comes before the keys typed ahead of it; and
  // LeaveRequested when the user asks to leave while the screen cannot be shown.
  virtual std::string ReadKey() = 0;
  // Blocks until a key may be waiting; the screen is shown first. Uses no CPU while it waits.
  // Throws InputEnded when no key will ever come, LeaveRequested when the user asks to leave.
  virtual void AwaitKey() = 0;
  // A fixed delay during which the keyboard is not read; the screen is shown first. May throw
  // as AwaitKey does.
  virtual void Hold(int delay_ms) = 0;
  // Hides the cursor from now on (the viewer's start-up does, for the whole run).
  virtual void HideCursor() = 0;
  // Gives the terminal back as it was found, before the host is started or a message is
  // written. Safe to call more than once; the device is not used after it. A device that took
  // nothing does nothing.
  virtual void Restore() {}
};

class TextConsole {
 public:
  static constexpr std::uint8_t kInitialForeground = pc_colour::kLightGrey;
  static constexpr std::uint8_t kInitialBackground = pc_colour::kBlack;

  TextConsole(ScreenModel& screen, ConsoleDevice& device) : screen_(screen), device_(device) {}

  void SetCursor(int row, int column) {
    row_ = row;
    column_ = column;
  }
  void SetColours(int foreground, int background);
  void SetForeground(int foreground);
  // Prints code page 437 bytes at the cursor; the cursor moves right by the text's length.
  // Nothing is printed past column 80: the console never wraps or scrolls.
  void Print(std::string_view text);
  // A blank (or a minus sign), the digits, and one blank after them.
  void PrintInteger(std::int16_t value);
  void HideCursor() { device_.HideCursor(); }

  std::string ReadKey() { return device_.ReadKey(); }
  void AwaitKey() { device_.AwaitKey(); }
  void Hold(int delay_ms) { device_.Hold(delay_ms); }

  int row() const { return row_; }
  int column() const { return column_; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  ScreenModel& screen() { return screen_; }

 private:
  ScreenModel& screen_;
  ConsoleDevice& device_;
  int row_ = 1;
  int column_ = 1;
  int foreground_ = kInitialForeground;
  int background_ = kInitialBackground;
};

}  // namespace kv::pc
