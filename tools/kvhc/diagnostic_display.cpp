#include "tools/kvhc/diagnostic_display.h"

#include <algorithm>
#include <vector>

#include "system/printable.h"

namespace kv::kvhc {

namespace {

using helpset::Diagnostic;

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : system::Printable(text)) {
    // Only the quote and the backslash still need escaping here, so a"b becomes a\"b.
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
    // Unsigned, so that a byte from 0x80 up shifts to an index within kHex: 0xC3 gives 12 and 3,
    // written %C3. A plain char may be negative there.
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
  // SARIF's endColumn is the column after the last character: column 5 with length 3 ends at 8. A
  // length below 1 counts as 1, so the region is never empty.
  return "{\"startLine\": " + std::to_string(finding.line) +
         ", \"startColumn\": " + std::to_string(finding.column) +
         ", \"endColumn\": " + std::to_string(finding.column + std::max(finding.length, 1)) + "}";
}

}  // namespace

DiagnosticStyle StyleFor(const Display& display, bool to_terminal, ColourWhen when) {
  const bool wanted = when == ColourWhen::kAlways ||
                      (when == ColourWhen::kAuto && to_terminal && !display.no_color);
  // The order matters: Colours() may query the terminal, so it is called only once colour is
  // wanted.
  const bool colour = wanted && display.Colours().Any();
  // The style points into the display's cached colours, so the display must outlive it.
  return {.show_line = to_terminal, .colours = colour ? &display.Colours() : nullptr};
}

MachineFinding MachineFindingOf(std::string_view file, const Diagnostic& diagnostic) {
  // A diagnostic that names its own file keeps it; `file` is only the fallback.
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
  // With no findings this closes to "[]" on one line.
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
    // The last brace closes the result object, left open above so that the fixes could be added.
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
