// How kvhc shows what it finds in a help source: the plain line every compiler writes
// (FILE:LINE:COL: error: message); where it goes to a terminal, the source line under it with a
// caret under the column and ~ under the rest of the bad run, and the replacement a hint names,
// as GCC shows them; colour where the terminal has it and the user wants it (--color,
// NO_COLOR). And the findings of check for CI: a JSON list, or a SARIF 2.1.0 log. Columns count
// characters from 1. Every byte that came from outside is escaped (system::Printable) before
// it is written.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "helpset/source.h"

namespace kv::kvhc {

/// The terminal's colour sequences as its terminfo entry gives them; all empty where it has none.
struct TerminalColours {
  std::string bold, error, warning, fixit, reset;
  bool Any() const { return !reset.empty(); }
};

/// What kvhc's main knows of the places its output goes.
struct Display {
  bool out_is_terminal = false;
  bool err_is_terminal = false;
  bool no_color = false;  // NO_COLOR is set and not empty
  // The terminal's colours (TERM), read only when a diagnostic is to be coloured; none without.
  std::function<TerminalColours()> read_colours = {};
  mutable std::optional<TerminalColours> colours = {};  // as read_colours gave them, once read
  // The colours, read once.
  const TerminalColours& Colours() const {
    if (!colours) colours = read_colours ? read_colours() : TerminalColours{};
    return *colours;
  }
};

/// --color WHEN: auto (colour on a terminal unless NO_COLOR is set), always, never.
enum class ColourWhen : std::uint8_t { kAuto, kAlways, kNever };

/// How ShowDiagnostic shows a diagnostic.
struct DiagnosticStyle {
  bool show_line = false;                    // the source line and the caret under it
  const TerminalColours* colours = nullptr;  // nullptr: no colour
};

// The style for a stream: the source line where it is a terminal, colour as `when` says.
DiagnosticStyle StyleFor(const Display& display, bool to_terminal, ColourWhen when);

// A diagnostic of the source `file`, its lines each ending in a line end: the plain line, and
// with `style.show_line` the source line (as written, escaped), the caret line and the
// replacement of its fix, each behind a gutter of the line number as GCC draws it.
std::string ShowDiagnostic(std::string_view file, const helpset::Diagnostic& diagnostic,
                           const DiagnosticStyle& style);

// One finding as the machine formats give it: a place in a file (line 0: the file as a whole)
// and, where its hint names one replacement, that replacement of the place's characters.
struct MachineFinding {
  std::string file;
  int line = 0;
  int column = 0;  // characters from 1; 0 with line 0
  int length = 0;  // the characters of the bad run
  bool error = true;
  std::string message;
  std::optional<std::string> replacement;
};

// The machine finding of a source's diagnostic.
MachineFinding MachineFindingOf(std::string_view file, const helpset::Diagnostic& diagnostic);

// The findings as a JSON array of objects (file, line, column, length, severity, message,
// replacement), one a line.
std::string FindingsAsJson(std::span<const MachineFinding> findings);
// The findings as a SARIF 2.1.0 log of one run of kvhc `version`, the columns counted in
// Unicode code points, each replacement as a fix.
std::string FindingsAsSarif(std::span<const MachineFinding> findings, std::string_view version);

}  // namespace kv::kvhc
