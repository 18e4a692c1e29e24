#include "helpset/diagnostic_text.h"

#include <algorithm>
#include <vector>

#include "system/printable.h"
#include "system/utf8.h"

namespace kv::helpset {

namespace {

// One character of a quoted source line as shown: where it starts in the line, and the cells
// its shown form takes.
struct ShownUnit {
  std::size_t byte = 0;
  std::size_t cell = 0;
};

// The quoted line as it is shown (escaped; a tab as one blank, so that it keeps its one column)
// and where each of its characters starts; a byte of no character is a unit of its own.
std::string ShownLine(std::string_view line, std::vector<ShownUnit>& units) {
  std::string shown;
  std::size_t cells = 0;
  for (std::size_t at = 0; at < line.size();) {
    const system::Utf8Char decoded = system::DecodeUtf8(line.substr(at));
    const std::size_t length =
        decoded.status == system::Utf8Char::Status::kComplete ? decoded.length : 1;
    const std::string_view unit = line.substr(at, length);
    units.push_back({.byte = at, .cell = cells});
    std::string form = unit == "\t" ? std::string(" ") : system::Printable(unit);
    // A character shown as itself takes one cell; an escape, one a byte of it.
    cells += form == unit && length > 1 ? 1 : form.size();
    shown += form;
    at += length;
  }
  units.push_back({.byte = line.size(), .cell = cells});
  return shown;
}

// The cell where byte `byte` of the line is shown (the line's end past it).
std::size_t CellOf(const std::vector<ShownUnit>& units, std::size_t byte) {
  auto found =
      std::lower_bound(units.begin(), units.end(), byte,
                       [](const ShownUnit& unit, std::size_t at) { return unit.byte < at; });
  return found == units.end() ? units.back().cell : found->cell;
}

// `text` in `colour`, or as it is where there is none.
std::string Coloured(const std::string& text, const TerminalColours* colours,
                     const std::string TerminalColours::*colour) {
  if (colours == nullptr || text.empty()) return text;
  return colours->*colour + text + colours->reset;
}

}  // namespace

std::string ShowDiagnostic(std::string_view file, const Diagnostic& diagnostic,
                           const DiagnosticStyle& style) {
  const TerminalColours* colours = style.colours;
  const bool error = diagnostic.severity == Diagnostic::Severity::kError;
  const auto severity_colour = error ? &TerminalColours::error : &TerminalColours::warning;
  std::string locus = system::Printable(diagnostic.file.empty() ? file : diagnostic.file);
  if (diagnostic.line > 0) {
    locus += ":" + std::to_string(diagnostic.line) + ":" + std::to_string(diagnostic.column);
  }
  std::string text = Coloured(locus + ":", colours, &TerminalColours::bold) + " " +
                     Coloured(error ? "error:" : "warning:", colours, severity_colour) + " " +
                     system::Printable(diagnostic.message) + "\n";
  if (!style.show_line || diagnostic.line <= 0 || diagnostic.quoted_line.empty()) return text;
  std::vector<ShownUnit> units;
  const std::string shown = ShownLine(diagnostic.quoted_line, units);
  std::string number = std::to_string(diagnostic.line);
  const std::string gutter(std::max<std::size_t>(number.size(), 4) + 1, ' ');
  number.insert(0, gutter.size() - number.size(), ' ');
  text += number + " | " + shown + "\n";
  const auto start = static_cast<std::size_t>(std::max(diagnostic.byte_column, 1) - 1);
  const std::size_t first = CellOf(units, start);
  const std::size_t last = CellOf(units, start + diagnostic.byte_length);
  std::string marks = "^";
  if (last > first + 1) marks.append(last - first - 1, '~');
  text +=
      gutter + " | " + std::string(first, ' ') + Coloured(marks, colours, severity_colour) + "\n";
  if (diagnostic.fix && !diagnostic.fix->text.empty()) {
    text += gutter + " | " + std::string(first, ' ') +
            Coloured(system::Printable(diagnostic.fix->text), colours, &TerminalColours::fixit) +
            "\n";
  }
  return text;
}

}  // namespace kv::helpset
