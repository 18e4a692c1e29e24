// The help source: the UTF-8 text a help author writes, one section per help text, each
// headed by its group and option. This part owns that syntax: it reads a source into sections
// (code page 437 lines) with diagnostics in the FILE:LINE:COL form, applying every rule about
// groups, options and lines, and writes sections back as source text that reads the same.
// A source with errors is read on past them: its sections are what can be read of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::helpset {

// The replacement a diagnostic's hint names, when it names exactly one: `byte_length` bytes
// from `byte_offset` of the line (as the reader takes it: without a byte order mark or a
// carriage return) become `text`.
struct Fix {
  std::size_t byte_offset = 0;
  std::size_t byte_length = 0;
  std::string text;
};

struct Diagnostic {
  enum class Severity : std::uint8_t { kError, kWarning };
  Severity severity = Severity::kError;
  int line = 0;                 // 0: about the source as a whole
  int column = 0;               // characters from 1 (0 with line 0)
  int length = 1;               // the characters of the bad run from `column`
  int byte_column = 0;          // `column` counted in bytes from 1
  std::size_t byte_length = 0;  // the bytes of the bad run
  std::string message;
  std::int16_t group = 0;        // the group it concerns, where one is known; 0 otherwise
  std::string file = {};         // the file it is in where that is not the source (a translation's)
  std::string quoted_line = {};  // the line as written, at most kQuotedLineBytes of it
  std::optional<Fix> fix = {};
};

// The most of a diagnostic's line that it keeps, to show under it.
inline constexpr std::size_t kQuotedLineBytes = 1024;

// "FILE:LINE:COL: error: message", or "FILE: warning: message" for the source as a whole;
// FILE is the diagnostic's own file where it names one.
std::string FormatDiagnostic(std::string_view file, const Diagnostic& diagnostic);

// The words an author gives a drawing (@alt): lines `first_line` to `last_line` of the section
// (from 1), which are the drawing, hashed as helpset::DrawingHash hashes them.
struct SectionAlternative {
  int first_line = 0;
  int last_line = 0;
  std::string words;  // code page 437 bytes
  std::uint64_t drawing_hash = 0;
  int source_line = 0;  // the first @alt line
};

struct HelpSection {
  std::int16_t group = 0;
  std::int16_t option_number = 0;  // 0: the group's overview
  std::vector<std::string> lines;  // code page 437 bytes, trailing blanks dropped
  int header_line = 0;             // the section's header in the source; 0 when not from one
  std::vector<int> source_lines;   // each line's line in the source; empty when not from one
  std::vector<SectionAlternative> alternatives;  // in the order of their drawings
};

struct ParsedSource {
  std::vector<HelpSection> sections;  // in source order
  std::vector<Diagnostic> diagnostics;
  bool HasErrors() const;
};

// The name of a text, as a source's diagnostics and a translation's contexts say it:
// "group 1 overview", "group 1 option 3 RECT".
std::string SectionName(std::int16_t group, std::int16_t option_number);

// What keeps a text from the help files: more lines than the viewer pages, or an end past the
// last record the index can name (`last_record`, counted from 1); nothing when it fits.
std::optional<std::string> CapacityFault(std::int32_t line_count, std::int32_t last_record);

// At most this many diagnostics are kept for a source; one more says how many were left out.
inline constexpr std::size_t kMostDiagnostics = 50;

// Takes the text lines of the sections as the reader settles them, in source order: the
// section's index in ParsedSource::sections, the line (code page 437 bytes, trailing blanks
// dropped) and its line in the source.
using SectionLineSink =
    std::function<void(std::size_t section, std::string_view line, int source_line)>;

// Takes every fix of the source as its line is read, however many diagnostics are kept: the
// line's number and the fix.
using FixSink = std::function<void(int line, const Fix& fix)>;

// Reads a help source line by line, so that a source need not be held whole. Without a sink
// the lines are kept in the sections; with one they go to the sink, which gets every line the
// section keeps (blank lines at a section's end only once @end or more text makes them part of
// it), and the sections come out with no lines. A section whose header has an error is left
// out; every other section is read on past errors. The diagnostics, errors and warnings alike,
// come in line order (those about the source as a whole last). A warning about something
// missing points where the text is to be added (PlaceOfText) and says what to add.
class HelpSourceReader {
 public:
  explicit HelpSourceReader(SectionLineSink sink = {}, FixSink fixes = {});
  ~HelpSourceReader();
  HelpSourceReader(const HelpSourceReader&) = delete;
  HelpSourceReader& operator=(const HelpSourceReader&) = delete;

  // One line of the source without its "\n" (a "\r" before it, and a byte order mark at the
  // start of the source, are dropped here).
  void ReadLine(std::string_view line);
  // The whole source read: the sections and the diagnostics, in their order and bound.
  ParsedSource Finish();

  class State;

 private:
  std::unique_ptr<State> state_;
};

// Calls `line` for each line of `text`, as a help source is split into lines: at "\n", the
// last line needing none.
void ForEachSourceLine(std::string_view text, const std::function<void(std::string_view)>& line);

// Reads a whole help source in memory (HelpSourceReader without a sink).
ParsedSource ParseHelpSource(std::string_view text);

// The line of the header of the section of `group`'s option `option_number` (0: its
// overview) among `sections`; where there is none, the header that every report of the text
// missing points at: the option before it, the group's first section when it has no overview,
// the nearest group's section when it has none at all. 0 when there is no section.
int PlaceOfText(std::span<const HelpSection> sections, std::int16_t group,
                std::int16_t option_number);

// Writes source text section after section, as WriteHelpSource does, so that a caller need not
// hold the sections: Section starts one, Line adds a line of it (code page 437 bytes), and the
// next Section or Finish closes it.
class HelpSourceWriter {
 public:
  HelpSourceWriter(std::ostream& out, std::string_view comment);
  void Section(std::int16_t group, std::int16_t option_number);
  void Line(std::string_view bytes);
  void Finish();

 private:
  void CloseSection();
  std::ostream& out_;
  bool wrote_ = false;          // anything written yet
  bool ends_in_blank_ = false;  // the open section's last line is blank
  std::string utf8_;            // the line being written
};

// Source text for `sections`, in the order given, that ParseHelpSource reads back to the same
// sections. `comment` (one line, may be empty) is written as a comment at the top.
std::string WriteHelpSource(std::span<const HelpSection> sections, std::string_view comment);

}  // namespace kv::helpset
