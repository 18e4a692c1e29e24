#include "tools/kvhc/diagnostic_display.h"

#include <algorithm>
#include <vector>

#include "system/printable.h"
#include "system/utf8.h"

namespace kv::kvhc {

namespace {

using helpset::Diagnostic;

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

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : system::Printable(text)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;  // Printable leaves no control byte and only valid UTF-8
  }
  return out + "\"";
}

// A path as a URI reference: every byte but the unreserved ones and '/' percent-encoded; an
// absolute path as a file: URI.
std::string UriOf(std::string_view path) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = path.starts_with('/') ? "file://" : "";
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0x0F];
    }
  }
  return uri;
}

std::string SarifRegion(const MachineFinding& finding) {
  return "{\"startLine\": " + std::to_string(finding.line) +
         ", \"startColumn\": " + std::to_string(finding.column) +
         ", \"endColumn\": " + std::to_string(finding.column + std::max(finding.length, 1)) + "}";
}

}  // namespace

DiagnosticStyle StyleFor(const Display& display, bool to_terminal, ColourWhen when) {
  const bool wanted = when == ColourWhen::kAlways ||
                      (when == ColourWhen::kAuto && to_terminal && !display.no_color);
  const bool colour = wanted && display.Colours().Any();
  return {.show_line = to_terminal, .colours = colour ? &display.Colours() : nullptr};
}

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

MachineFinding MachineFindingOf(std::string_view file, const Diagnostic& diagnostic) {
  return {.file = std::string(diagnostic.file.empty() ? file : diagnostic.file),
          .line = diagnostic.line,
          .column = diagnostic.line > 0 ? diagnostic.column : 0,
          .length = diagnostic.line > 0 ? std::max(diagnostic.length, 1) : 0,
          .error = diagnostic.severity == Diagnostic::Severity::kError,
          .message = diagnostic.message,
          .replacement = diagnostic.fix ? std::optional(diagnostic.fix->text) : std::nullopt};
}

std::string FindingsAsJson(std::span<const MachineFinding> findings) {
  std::string out = "[";
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const MachineFinding& finding = findings[i];
    out +=
        std::string(i == 0 ? "\n" : ",\n") + "  {\"file\": " + JsonString(finding.file) +
        ", \"line\": " + std::to_string(finding.line) +
        ", \"column\": " + std::to_string(finding.column) +
        ", \"length\": " + std::to_string(finding.length) + ", \"severity\": \"" +
        (finding.error ? "error" : "warning") + "\", \"message\": " + JsonString(finding.message) +
        ", \"replacement\": " + (finding.replacement ? JsonString(*finding.replacement) : "null") +
        "}";
  }
  return out + (findings.empty() ? "]\n" : "\n]\n");
}

std::string FindingsAsSarif(std::span<const MachineFinding> findings, std::string_view version) {
  std::string results;
  for (const MachineFinding& finding : findings) {
    const std::string artifact = "{\"uri\": " + JsonString(UriOf(finding.file)) + "}";
    std::string result =
        "        {\"level\": \"" + std::string(finding.error ? "error" : "warning") +
        "\", \"message\": {\"text\": " + JsonString(finding.message) +
        "}, \"locations\": [{\"physicalLocation\": {\"artifactLocation\": " + artifact;
    if (finding.line > 0) result += ", \"region\": " + SarifRegion(finding);
    result += "}}]";
    if (finding.replacement && finding.line > 0) {
      result += ", \"fixes\": [{\"description\": {\"text\": " +
                JsonString("write " + *finding.replacement + " instead") +
                "}, \"artifactChanges\": [{\"artifactLocation\": " + artifact +
                ", \"replacements\": [{\"deletedRegion\": " + SarifRegion(finding) +
                ", \"insertedContent\": {\"text\": " + JsonString(*finding.replacement) + "}}]}]}]";
    }
    results += (results.empty() ? "\n" : ",\n") + result + "}";
  }
  return "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
         "  \"version\": \"2.1.0\",\n"
         "  \"runs\": [\n    {\n"
         "      \"tool\": {\"driver\": {\"name\": \"kvhc\", \"version\": " +
         JsonString(version) +
         "}},\n"
         "      \"columnKind\": \"unicodeCodePoints\",\n"
         "      \"results\": [" +
         results + (results.empty() ? "]\n" : "\n      ]\n") + "    }\n  ]\n}\n";
}

}  // namespace kv::kvhc
