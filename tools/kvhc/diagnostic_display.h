// How kvhc shows what it finds in a help source: where each stream goes (a terminal or not,
// NO_COLOR, the terminal's colours) and --color decide the style in which
// helpset/diagnostic_text draws a diagnostic; and the findings of check for CI, a JSON list or
// a SARIF 2.1.0 log. Columns count characters from 1; every byte that came from outside is
// escaped (system::Printable) before it is written.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "helpset/diagnostic_text.h"
#include "helpset/source.h"

namespace kv::kvhc {

using helpset::DiagnosticStyle;
using helpset::ShowDiagnostic;
using helpset::TerminalColours;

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

// The style for a stream: the source line where it is a terminal, colour as `when` says.
DiagnosticStyle StyleFor(const Display& display, bool to_terminal, ColourWhen when);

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
