// A help source's diagnostic as a compiler shows it: the plain line (FILE:LINE:COL: error:
// message) and, for a terminal, the source line under it with a caret under the column and ~
// under the rest of the bad run, and the replacement its hint names, as GCC draws them; in
// colour where the caller has the terminal's colours. Columns count characters from 1. Every
// byte that came from outside is escaped (system::Printable) before it is written.
#pragma once

#include <string>
#include <string_view>

#include "helpset/source.h"

namespace kv::helpset {

/// The terminal's colour sequences as its terminfo entry gives them; all empty where it has none.
struct TerminalColours {
  std::string bold, error, warning, fixit, reset;
  bool Any() const { return !reset.empty(); }
};

/// How ShowDiagnostic shows a diagnostic.
struct DiagnosticStyle {
  bool show_line = false;                    // the source line and the caret under it
  const TerminalColours* colours = nullptr;  // nullptr: no colour
};

// A diagnostic of the source `file`, its lines each ending in a line end: the plain line, and
// with `style.show_line` the source line (as written, escaped), the caret line and the
// replacement of its fix, each behind a gutter of the line number as GCC draws it.
std::string ShowDiagnostic(std::string_view file, const helpset::Diagnostic& diagnostic,
                           const DiagnosticStyle& style);

}  // namespace kv::helpset
