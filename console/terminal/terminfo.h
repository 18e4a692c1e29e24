// The terminal's terminfo entry, through ncurses' terminfo library (tinfo): loaded once for
// the terminal type, its capabilities read by name, parametrised strings formatted, and padding
// applied as tputs applies it. The only code that includes an ncurses header; no ncurses type
// or macro leaves it.
#pragma once

#include <string>
#include <string_view>

namespace kv::terminal {

// A terminal type as a message shows it: quoted and escaped as every name in a message is
// (system::Printable), so that no TERM value can reach the terminal raw.
std::string QuotedTerminalType(std::string_view terminal_type);

class Terminfo {
 public:
  // Loads the entry of `terminal_type` for the terminal on `fd`. Throws TerminalError when
  // the type is unknown or no terminfo database can be read; nothing is left allocated then.
  Terminfo(const std::string& terminal_type, int fd);
  ~Terminfo();
  Terminfo(const Terminfo&) = delete;
  Terminfo& operator=(const Terminfo&) = delete;

  // A string capability ready to send (padding applied); empty when the entry lacks it.
  std::string String(const char* name) const;
  // A string capability as the entry holds it, for Format; nullptr when the entry lacks it.
  const char* Template(const char* name) const;
  // What Template gave, ready to send (padding applied); empty for nullptr.
  std::string Ready(const char* template_string) const;
  // A numeric capability; -1 when the entry lacks it.
  int Number(const char* name) const;
  bool Flag(const char* name) const;

  // Appends `template_string` formatted with the parameters (tiparm), padding applied. The
  // entry's own cup, when it is the common ANSI form, and cuf, setaf and setab in their common
  // ANSI and xterm forms, are formatted here without tiparm, to the same bytes.
  void Format(std::string& out, const char* template_string, int first, int second = 0) const;

  /// Whether `template_string` is cup in the common ANSI form (CSI row;column H, from 1).
  static bool IsAnsiMove(const char* template_string);
  /// Whether `template_string` is cuf in the common ANSI form (CSI count C).
  static bool IsAnsiRight(const char* template_string);
  /// The bytes Format gives for the ANSI cup (row and column from 0), without a lookup.
  static void AppendAnsiMove(std::string& out, int row, int column);
  /// The bytes Format gives for the ANSI cuf, without a lookup.
  static void AppendAnsiRight(std::string& out, int count);

 private:
  const char* ansi_move_ = nullptr;  // the entry's cup, when it is the ANSI form
};

}  // namespace kv::terminal
