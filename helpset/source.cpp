#include "helpset/source.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <tuple>
#include <utility>

#include "data/group_table.h"
#include "data/menu_table.h"
#include "helpset/alternatives.h"
#include "helpset/format.h"
#include "helpset/text.h"
#include "system/ascii.h"
#include "system/whole_number.h"

namespace kv::helpset {

namespace {

using system::EqualsIgnoringCase;

struct Token {
  std::string_view text;
  std::size_t offset = 0;  // byte offset in the line
};

std::vector<Token> SplitWords(std::string_view line) {
  std::vector<Token> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    std::size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
    if (at > start) words.push_back({.text = line.substr(start, at - start), .offset = start});
  }
  return words;
}

bool IsBlankLine(std::string_view line) {
  return line.find_first_not_of(' ') == std::string_view::npos;
}

std::string MenuNames(const data::OptionMenu& menu) {
  std::string names;
  int number = 0;
  for (const data::OptionLine& line : menu.lines) {
    if (!line.numbered) continue;
    names += (names.empty() ? "" : ", ") + std::to_string(++number) + " " +
             std::string(data::Mnemonic(line));
  }
  return names;
}

// The option a mnemonic names in a menu; a continuation line's name names the option above it.
std::optional<std::int16_t> OptionNamed(const data::OptionMenu& menu, std::string_view name) {
  std::int16_t number = 0;
  for (const data::OptionLine& line : menu.lines) {
    if (line.numbered) ++number;
    if (number > 0 && EqualsIgnoringCase(data::Mnemonic(line), name)) return number;
  }
  return std::nullopt;
}

// The byte offset in `utf8` of the character at `column` (from 1); the line's end past it.
std::size_t ByteOffsetOfColumn(std::string_view utf8, int column) {
  std::size_t at = 0;
  for (int seen = 1; at < utf8.size(); ++at) {
    if ((static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80 && seen++ == column) break;
  }
  return at;
}

// At most the first kQuotedLineBytes of a line, cut where a character starts.
std::string Quoted(std::string_view line) {
  if (line.size() <= kQuotedLineBytes) return std::string(line);
  std::size_t end = kQuotedLineBytes;
  while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
  return std::string(line.substr(0, end));
}

}  // namespace

std::string SectionName(std::int16_t group, std::int16_t option_number) {
  if (option_number == 0) return "group " + std::to_string(group) + " overview";
  std::string name = "group " + std::to_string(group) + " option " + std::to_string(option_number);
  std::string_view mnemonic = data::OptionMnemonic(group, option_number);
  if (!mnemonic.empty()) name.append(" ").append(mnemonic);
  return name;
}

std::optional<std::string> CapacityFault(std::int32_t line_count, std::int32_t last_record) {
  if (line_count > format::kMostPagedLines) {
    return "text of " + std::to_string(line_count) + " lines; the viewer pages at most " +
           std::to_string(format::kMostPagedLines);
  }
  if (last_record > format::kLastRecord) {
    return "the help text file is full: this text would end at record " +
           std::to_string(last_record) + ", past record " + std::to_string(format::kLastRecord) +
           ", the last the index can name";
  }
  return std::nullopt;
}

namespace {
// Code page 437's box drawing glyphs, whose lines a reader hears as noise without words.
constexpr std::uint8_t kFirstBoxByte = 179;
constexpr std::uint8_t kLastBoxByte = 218;
constexpr int kMostDrawingLines = kMostDrawingRecords;
}  // namespace

class HelpSourceReader::State {
 public:
  State(SectionLineSink sink, FixSink fixes) : sink_(std::move(sink)), fixes_(std::move(fixes)) {}
  void Line(std::string_view line);
  ParsedSource Finish();

 private:
  struct OpenSection {
    std::size_t index = 0;  // into sections_
    bool ended = false;     // closed by @end: its lines are final
  };

  void ReadLine(std::string_view line);
  // A line settled in the open section: to the sink, or kept in the section.
  void Keep(std::string_view line, int source_line);
  void KeepHeldBlankLines();
  void ReadHeader(std::string_view line, const std::vector<Token>& words);
  // The group a header names (its second word), or nothing after an error.
  // An error of a header's word (the line's end past its last word), underlining that word or,
  // with `to_end`, the rest of the line from it.
  using WordError = std::function<void(std::size_t word, std::string message, bool to_end)>;
  std::optional<std::int16_t> HeaderGroup(const std::vector<Token>& words, const WordError& error);
  // The option a header "option" names (its fourth word, and a fifth naming it) with the
  // words the header takes, or nothing after an error.
  std::optional<std::pair<std::int16_t, std::size_t>> HeaderOption(std::int16_t group,
                                                                   const std::vector<Token>& words,
                                                                   const WordError& error);
  void CloseSection();
  // A text line, `text_offset` bytes into the source line (1 for a line written "@@").
  void AddText(std::string_view utf8, std::size_t text_offset);
  // The faults of text read from `byte_offset` of the line being read (`column_offset`
  // characters in), each with its run and its fix.
  void ReportFaults(std::vector<LineError> faults, std::size_t byte_offset, int column_offset);
  // An @alt line: the words of the drawing just above it, or more of them.
  void AddAlternative(std::string_view line, const std::vector<Token>& words);
  // An error where a drawing's words grow past what KV.ALT holds.
  void RefuseLongWords(std::size_t words_bytes);
  // The run of text lines that a blank line, a header, @end or the end of the source closes:
  // a box drawing among them without words is warned of.
  void EndRun();
  void CheckCapacity();
  void AddWarnings();
  // An error of the line being read, on `length` characters from `column`; the diagnostic
  // kept, or nullptr past kMostDiagnostics.
  Diagnostic* Error(int column, std::string message, int length = 1) {
    ++error_count_;
    if (diagnostics_.size() >= kMostDiagnostics) {  // errors come in line order: the rest go
      ++left_out_;
      return nullptr;
    }
    diagnostics_.push_back(
        {.severity = Diagnostic::Severity::kError,
         .line = line_number_,
         .column = column,
         .length = std::max(length, 1),
         .byte_column = static_cast<int>(ByteOffsetOfColumn(current_, column)) + 1,
         .byte_length = ByteOffsetOfColumn(current_, column + std::max(length, 1)) -
                        ByteOffsetOfColumn(current_, column),
         .message = std::move(message),
         .group = open_ ? sections_[open_->index].group : std::int16_t{0},
         .file = {},
         .quoted_line = Quoted(current_),
         .fix = std::nullopt});
    return &diagnostics_.back();
  }
  // A finding about a whole section, at its header's line (0: about the source as a whole).
  void AtHeader(Diagnostic::Severity severity, int line, std::string message, std::int16_t group) {
    auto header = header_texts_.find(line);
    AtLine(severity, line, header == header_texts_.end() ? std::string() : header->second,
           std::move(message), group);
  }
  // A finding about the whole of source line `line` (0: the source as a whole), which reads
  // `text`.
  void AtLine(Diagnostic::Severity severity, int line, const std::string& text, std::string message,
              std::int16_t group) {
    if (severity == Diagnostic::Severity::kError) ++error_count_;
    diagnostics_.push_back({.severity = severity,
                            .line = line,
                            .column = line > 0 ? 1 : 0,
                            .length = std::max(CharacterCount(text), 1),
                            .byte_column = line > 0 ? 1 : 0,
                            .byte_length = text.size(),
                            .message = std::move(message),
                            .group = group,
                            .file = {},
                            .quoted_line = text,
                            .fix = std::nullopt});
  }
  // The diagnostics in line order, those about the whole source last, at most kMostDiagnostics.
  void Order();

  SectionLineSink sink_;
  FixSink fixes_;
  std::string_view current_;                 // the line being read
  std::map<int, std::string> header_texts_;  // each section's header, by its line
  std::vector<HelpSection> sections_;
  std::vector<int> line_counts_;       // each section's lines so far
  std::vector<int> held_blank_lines_;  // the source lines of blank lines the open section ends in
  bool first_line_ = true;
  std::vector<Diagnostic> diagnostics_;
  std::map<std::pair<std::int16_t, std::int16_t>, int> seen_;  // section -> header line
  std::optional<OpenSection> open_;
  bool discarding_ = false;  // inside a section whose header was refused
  bool stray_reported_ = false;
  int line_number_ = 0;
  // The run of text lines (no blank among them) that the open section ends in: an @alt right
  // after it gives its words.
  struct Run {
    int first_line = 0;  // in the section, from 1; 0: no run open
    int source_line = 0;
    std::string quoted_line;  // its first line as written
    DrawingHash hash;
    bool box_drawing = false;
    bool has_words = false;
  };
  Run run_;
  int last_alt_line_ = 0;  // the source line of the last @alt taken
  // Box drawings without words: each one's first source line, that line and its group.
  struct Drawing {
    int source_line = 0;
    std::string quoted_line;
    std::int16_t group = 0;
  };
  std::vector<Drawing> wordless_drawings_;
  int error_count_ = 0;
  int left_out_ = 0;  // diagnostics past kMostDiagnostics
};

void HelpSourceReader::State::Line(std::string_view line) {
  if (first_line_ && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);  // a byte order mark
  first_line_ = false;
  if (line.ends_with('\r')) line.remove_suffix(1);
  ++line_number_;
  current_ = line;
  ReadLine(line);
  current_ = {};
}

void HelpSourceReader::State::Order() {
  auto key = [](const Diagnostic& d) {
    return std::pair(d.line == 0 ? std::numeric_limits<int>::max() : d.line, d.column);
  };
  std::stable_sort(diagnostics_.begin(), diagnostics_.end(),
                   [&](const Diagnostic& a, const Diagnostic& b) { return key(a) < key(b); });
  if (diagnostics_.size() > kMostDiagnostics) {
    left_out_ += static_cast<int>(diagnostics_.size() - kMostDiagnostics);
    diagnostics_.resize(kMostDiagnostics);
  }
}

ParsedSource HelpSourceReader::State::Finish() {
  CloseSection();
  CheckCapacity();
  AddWarnings();
  Order();
  if (left_out_ > 0) {
    AtHeader(error_count_ > 0 ? Diagnostic::Severity::kError : Diagnostic::Severity::kWarning, 0,
             std::to_string(left_out_) + " more " +
                 (left_out_ == 1 ? "diagnostic" : "diagnostics") + " not shown",
             0);
  }
  return {.sections = std::move(sections_), .diagnostics = std::move(diagnostics_)};
}

void HelpSourceReader::State::ReadLine(std::string_view line) {
  if (line.starts_with("@@")) {
    AddText(line.substr(1), 1);
    return;
  }
  if (line.starts_with("@#")) return;  // a comment
  if (!line.starts_with('@')) {
    AddText(line, 0);
    return;
  }
  std::vector<Token> words = SplitWords(line);
  if (EqualsIgnoringCase(words[0].text, "@group")) {
    ReadHeader(line, words);
  } else if (EqualsIgnoringCase(words[0].text, "@alt")) {
    AddAlternative(line, words);
  } else if (EqualsIgnoringCase(words[0].text, "@end")) {
    if (words.size() > 1) {
      Error(ColumnAt(line, words[1].offset), "unexpected text after @end",
            CharacterCount(line.substr(words[1].offset)));
    } else if (!open_ || open_->ended) {
      if (!discarding_) Error(1, "@end outside a section", 4);
    } else {
      KeepHeldBlankLines();
      EndRun();
      open_->ended = true;
    }
    discarding_ = false;
  } else {
    Error(1,
          "unknown directive '" + std::string(words[0].text) +
              "'; a text line that starts with @ is written @@",
          CharacterCount(words[0].text));
  }
}

void HelpSourceReader::State::ReadHeader(std::string_view line, const std::vector<Token>& words) {
  CloseSection();
  discarding_ = true;  // until the header proves good, its lines belong to no section
  const WordError error = [&](std::size_t word, std::string message, bool to_end) {
    if (word >= words.size()) {
      Error(ColumnAt(line, line.size()), std::move(message));
      return;
    }
    const std::string_view run = to_end ? line.substr(words[word].offset) : words[word].text;
    Error(ColumnAt(line, words[word].offset), std::move(message), CharacterCount(run));
  };
  constexpr std::string_view kForm = "@group N overview' or '@group N option N [NAME]";
  if (words.size() < 3) {
    error(words.size(), "incomplete header; write '" + std::string(kForm) + "'", false);
    return;
  }
  const std::optional<std::int16_t> group = HeaderGroup(words, error);
  if (!group) return;
  std::int16_t option_number = 0;
  std::size_t used = 3;
  if (EqualsIgnoringCase(words[2].text, "option")) {
    const auto option = HeaderOption(*group, words, error);
    if (!option) return;
    std::tie(option_number, used) = *option;
  } else if (!EqualsIgnoringCase(words[2].text, "overview")) {
    error(2, "expected 'overview' or 'option', found '" + std::string(words[2].text) + "'", false);
    return;
  }
  if (words.size() > used) {
    error(used, "unexpected text after the header", true);
    return;
  }
  auto [previous, inserted] = seen_.try_emplace({*group, option_number}, line_number_);
  if (!inserted) {
    Error(1,
          "second text for " + SectionName(*group, option_number) + "; the first begins at line " +
              std::to_string(previous->second),
          CharacterCount(line.substr(0, line.find_last_not_of(" \t") + 1)));
    return;
  }
  header_texts_.emplace(line_number_, Quoted(line));
  discarding_ = false;
  sections_.push_back({.group = *group,
                       .option_number = option_number,
                       .lines = {},
                       .header_line = line_number_,
                       .source_lines = {},
                       .alternatives = {}});
  line_counts_.push_back(0);
  open_ = OpenSection{.index = sections_.size() - 1};
}

std::optional<std::int16_t> HelpSourceReader::State::HeaderGroup(const std::vector<Token>& words,
                                                                 const WordError& error) {
  std::optional<int> group = system::ParseWholeNumber(words[1].text);
  if (!group) {
    error(1, "expected a group number, found '" + std::string(words[1].text) + "'", false);
    return std::nullopt;
  }
  if (*group < data::kFirstGroup || *group > data::kLastGroup) {
    error(1,
          "group " + std::to_string(*group) + " is outside " + std::to_string(data::kFirstGroup) +
              " to " + std::to_string(data::kLastGroup),
          false);
    return std::nullopt;
  }
  const auto group16 = static_cast<std::int16_t>(*group);
  if (data::FindGroupRow(group16)->shows == data::GroupShows::kReturnToHost) {
    error(1,
          "group " + std::to_string(*group) + " has no help: the viewer returns to the host for it",
          false);
    return std::nullopt;
  }
  return group16;
}

std::optional<std::pair<std::int16_t, std::size_t>> HelpSourceReader::State::HeaderOption(
    std::int16_t group, const std::vector<Token>& words, const WordError& error) {
  const std::string group_name = std::to_string(group);
  const data::OptionMenu* menu = data::FindOptionMenu(group);
  if (menu == nullptr) {
    error(2, "group " + group_name + " has no options; only its overview can have a text", false);
    return std::nullopt;
  }
  if (words.size() < 4) {
    error(3, "expected an option number or name (" + MenuNames(*menu) + ")", false);
    return std::nullopt;
  }
  const int count = data::OptionCount(*menu);
  if (std::optional<int> number = system::ParseWholeNumber(words[3].text)) {
    if (*number < 1 || *number > count) {
      error(3,
            "group " + group_name + " has options 1 to " + std::to_string(count) +
                "; there is no option " + std::to_string(*number),
            false);
      return std::nullopt;
    }
    const auto option_number = static_cast<std::int16_t>(*number);
    if (words.size() <= 4) return std::make_pair(option_number, std::size_t{4});
    if (OptionNamed(*menu, words[4].text) != option_number) {
      error(4,
            "option " + std::to_string(*number) + " of group " + group_name + " is " +
                std::string(data::OptionMnemonic(group, option_number)) + ", not " +
                std::string(words[4].text),
            false);
      return std::nullopt;
    }
    return std::make_pair(option_number, std::size_t{5});
  }
  if (std::optional<std::int16_t> named = OptionNamed(*menu, words[3].text)) {
    return std::make_pair(*named, std::size_t{4});
  }
  error(3,
        "group " + group_name + " has no option '" + std::string(words[3].text) +
            "' (its options: " + MenuNames(*menu) + ")",
        false);
  return std::nullopt;
}

void HelpSourceReader::State::CloseSection() {
  // Blank lines at the end of a section that no @end closed are not part of it.
  held_blank_lines_.clear();
  if (open_) EndRun();
  open_.reset();
}

void HelpSourceReader::State::EndRun() {
  if (run_.first_line != 0 && run_.box_drawing && !run_.has_words) {
    wordless_drawings_.push_back({.source_line = run_.source_line,
                                  .quoted_line = std::move(run_.quoted_line),
                                  .group = sections_[open_->index].group});
  }
  run_ = {};
}

void HelpSourceReader::State::ReportFaults(std::vector<LineError> faults, std::size_t byte_offset,
                                           int column_offset) {
  for (LineError& fault : faults) {
    std::optional<Fix> fix;
    if (fault.fix) {
      fix = Fix{.byte_offset = byte_offset + fault.byte_offset,
                .byte_length = fault.byte_length,
                .text = std::move(*fault.fix)};
      if (fixes_) fixes_(line_number_, *fix);
    }
    // Columns as the converter counts them (a broken character is one), after the text's start.
    if (Diagnostic* kept =
            Error(fault.column + column_offset, std::move(fault.message), fault.length)) {
      kept->byte_column = static_cast<int>(byte_offset + fault.byte_offset) + 1;
      kept->byte_length = fault.byte_length;
      kept->fix = std::move(fix);
    }
  }
}

void HelpSourceReader::State::RefuseLongWords(std::size_t words_bytes) {
  // The viewer refuses a KV.ALT with longer words whole, and would say every drawing as drawn.
  if (words_bytes <= kMostWordsBytes) return;
  Error(1, "the words of this drawing (@alt) come to " + std::to_string(words_bytes) +
               " characters; " + std::string(kAlternativesFileName) + " holds at most " +
               std::to_string(kMostWordsBytes) + " for a drawing");
}

void HelpSourceReader::State::AddAlternative(std::string_view line,
                                             const std::vector<Token>& words) {
  if (discarding_) return;
  if (!open_ || open_->ended) {
    Error(1, "@alt outside a section: it follows the drawing it gives words for");
    return;
  }
  const std::size_t start = words.size() > 1 ? words[1].offset : line.size();
  std::string bytes;
  ReportFaults(Utf8LineToCp437(line.substr(start), bytes), start, ColumnAt(line, start) - 1);
  if (bytes.empty()) {
    Error(ColumnAt(line, line.size()), "@alt needs the words that stand for the drawing above it");
    return;
  }
  std::vector<SectionAlternative>& alternatives = sections_[open_->index].alternatives;
  if (last_alt_line_ == line_number_ - 1 && !alternatives.empty() && run_.has_words) {
    std::string& taken = alternatives.back().words;  // more words for the same drawing
    const bool fitted = taken.size() <= kMostWordsBytes;
    taken += " " + bytes;
    if (fitted) RefuseLongWords(taken.size());
    last_alt_line_ = line_number_;
    return;
  }
  if (run_.first_line == 0 || !held_blank_lines_.empty() || run_.has_words) {
    Error(1, "@alt comes right after the last line of the drawing it gives words for");
    return;
  }
  const int last_line = line_counts_[open_->index];
  if (last_line - run_.first_line >= kMostDrawingLines) {
    Error(1, "a drawing of " + std::to_string(last_line - run_.first_line + 1) +
                 " lines: @alt gives words for at most " + std::to_string(kMostDrawingLines) +
                 " (a page); a blank line ends a drawing");
    return;
  }
  RefuseLongWords(bytes.size());
  alternatives.push_back({.first_line = run_.first_line,
                          .last_line = last_line,
                          .words = std::move(bytes),
                          .drawing_hash = run_.hash.value(),
                          .source_line = line_number_});
  run_.has_words = true;
  last_alt_line_ = line_number_;
}

void HelpSourceReader::State::Keep(std::string_view line, int source_line) {
  ++line_counts_[open_->index];
  if (line.empty()) {
    EndRun();
  } else {
    if (run_.first_line == 0) {
      run_.first_line = line_counts_[open_->index];
      run_.source_line = source_line;
      run_.quoted_line = Quoted(current_);  // a text line is kept as it is read
    }
    run_.hash.Add(line);
    run_.box_drawing = run_.box_drawing || std::any_of(line.begin(), line.end(), [](char c) {
                         return static_cast<std::uint8_t>(c) >= kFirstBoxByte &&
                                static_cast<std::uint8_t>(c) <= kLastBoxByte;
                       });
  }
  if (sink_) {
    sink_(open_->index, line, source_line);
    return;
  }
  sections_[open_->index].lines.emplace_back(line);
  sections_[open_->index].source_lines.push_back(source_line);
}

void HelpSourceReader::State::KeepHeldBlankLines() {
  for (int source_line : held_blank_lines_) Keep({}, source_line);
  held_blank_lines_.clear();
}

void HelpSourceReader::State::AddText(std::string_view utf8, std::size_t text_offset) {
  if (discarding_) return;
  if (!open_ || open_->ended) {
    if (IsBlankLine(utf8)) return;
    // One report for a block of stray text; it starts again after the next header.
    if (!stray_reported_) {
      Error(1,
            open_ ? "text after @end; start a new section with a header"
                  : "text outside a section; start one with '@group N overview'",
            CharacterCount(current_.substr(0, current_.find_last_not_of(' ') + 1)));
      stray_reported_ = true;
    }
    return;
  }
  stray_reported_ = false;
  std::string bytes;
  ReportFaults(Utf8LineToCp437(utf8, bytes), text_offset, static_cast<int>(text_offset));
  if (bytes.empty()) {
    held_blank_lines_.push_back(line_number_);
    return;
  }
  KeepHeldBlankLines();
  Keep(bytes, line_number_);
}

void HelpSourceReader::State::CheckCapacity() {
  std::int32_t records = 0;
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    const HelpSection& section = sections_[i];
    auto count = static_cast<std::int32_t>(line_counts_[i]);
    records += count;
    if (std::optional<std::string> fault = CapacityFault(count, records)) {
      AtHeader(Diagnostic::Severity::kError, section.header_line, std::move(*fault), section.group);
      if (count <= format::kMostPagedLines) return;  // the file is full: nothing fits after it
    }
  }
}

namespace {

// The header that makes a section for an option (0: the overview).
std::string HeaderFor(std::int16_t group, std::int16_t option_number) {
  std::string header = "@group " + std::to_string(group);
  if (option_number == 0) return header + " overview";
  header += " option " + std::to_string(option_number);
  std::string_view mnemonic = data::OptionMnemonic(group, option_number);
  return mnemonic.empty() ? header : header + " " + std::string(mnemonic);
}

}  // namespace

void HelpSourceReader::State::AddWarnings() {
  using Severity = Diagnostic::Severity;
  for (const Drawing& drawing : wordless_drawings_) {
    AtLine(Severity::kWarning, drawing.source_line, drawing.quoted_line,
           "a box drawing without words: add '@alt WORDS' right after its last line, which "
           "linear mode says in its place and the site gives as its caption",
           drawing.group);
  }
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    const HelpSection& section = sections_[i];
    if (line_counts_[i] == 0) {
      AtHeader(Severity::kWarning, section.header_line,
               "empty text for " + SectionName(section.group, section.option_number) +
                   "; the viewer shows an empty page: write its text under this header",
               section.group);
    }
  }
  for (const data::GroupRow& row : data::kGroupTable) {
    if (row.shows == data::GroupShows::kReturnToHost) continue;
    const std::string group = "group " + std::to_string(row.group);
    const int place = PlaceOfText(sections_, row.group, 0);
    auto first = std::find_if(sections_.begin(), sections_.end(),
                              [&](const HelpSection& s) { return s.group == row.group; });
    if (first == sections_.end()) {
      auto near = std::find_if(sections_.begin(), sections_.end(),
                               [&](const HelpSection& s) { return s.header_line == place; });
      const std::string where = near == sections_.end() ? ""
                                : near->group > row.group
                                    ? " before this section"
                                    : " after the sections of group " + std::to_string(near->group);
      AtHeader(Severity::kWarning, place,
               group + " has no text; the viewer shows an empty page for it: add '" +
                   HeaderFor(row.group, 0) + "' and its text" + where,
               row.group);
      continue;
    }
    if (!seen_.contains({row.group, 0})) {
      std::int16_t lowest = row.option_count;
      for (const HelpSection& s : sections_) {
        if (s.group == row.group) lowest = std::min(lowest, s.option_number);
      }
      AtHeader(Severity::kWarning, place,
               group + " has option texts but no overview; the viewer shows the text of " +
                   SectionName(row.group, lowest) + " as its overview: add '" +
                   HeaderFor(row.group, 0) + "' and its text before this section",
               row.group);
      continue;
    }
    for (std::int16_t number = 1; number <= row.option_count; ++number) {
      if (seen_.contains({row.group, number})) continue;
      AtHeader(Severity::kWarning, PlaceOfText(sections_, row.group, number),
               SectionName(row.group, number) +
                   " has no text; the viewer shows the overview instead: add '" +
                   HeaderFor(row.group, number) + "' and its text after this section",
               row.group);
    }
  }
}

int PlaceOfText(std::span<const HelpSection> sections, std::int16_t group,
                std::int16_t option_number) {
  auto section_of = [&](std::int16_t number) -> const HelpSection* {
    for (const HelpSection& s : sections) {
      if (s.group == group && s.option_number == number) return &s;
    }
    return nullptr;
  };
  if (const HelpSection* own = section_of(option_number)) return own->header_line;
  const HelpSection* first = nullptr;
  // Where a group has no section at all: the first section of the lowest group above it, else
  // the last one of the highest group below it.
  const HelpSection* below = nullptr;
  const HelpSection* above = nullptr;
  for (const HelpSection& s : sections) {
    if (s.group == group && first == nullptr) first = &s;
    if (s.group < group && (below == nullptr || s.group >= below->group)) below = &s;
    if (s.group > group && (above == nullptr || s.group < above->group)) above = &s;
  }
  if (first == nullptr) {
    const HelpSection* near = above != nullptr ? above : below;
    return near == nullptr ? 0 : near->header_line;
  }
  if (section_of(0) == nullptr) return first->header_line;
  // The section of the option just before it, or the overview.
  for (std::int16_t before = option_number; before-- > 0;) {
    if (const HelpSection* section = section_of(before)) return section->header_line;
  }
  return first->header_line;
}

std::string FormatDiagnostic(std::string_view file, const Diagnostic& diagnostic) {
  std::string text(diagnostic.file.empty() ? file : std::string_view(diagnostic.file));
  if (diagnostic.line > 0) {
    text.append(":").append(std::to_string(diagnostic.line));
    text.append(":").append(std::to_string(diagnostic.column));
  }
  text += diagnostic.severity == Diagnostic::Severity::kError ? ": error: " : ": warning: ";
  return text + diagnostic.message;
}

bool ParsedSource::HasErrors() const {
  return std::any_of(diagnostics.begin(), diagnostics.end(), [](const Diagnostic& d) {
    return d.severity == Diagnostic::Severity::kError;
  });
}

HelpSourceReader::HelpSourceReader(SectionLineSink sink, FixSink fixes)
    : state_(std::make_unique<State>(std::move(sink), std::move(fixes))) {}

HelpSourceReader::~HelpSourceReader() = default;

void HelpSourceReader::ReadLine(std::string_view line) {
  state_->Line(line);
}

ParsedSource HelpSourceReader::Finish() {
  return state_->Finish();
}

void ForEachSourceLine(std::string_view text, const std::function<void(std::string_view)>& line) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    line(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
}

ParsedSource ParseHelpSource(std::string_view text) {
  HelpSourceReader reader;
  ForEachSourceLine(text, [&](std::string_view line) { reader.ReadLine(line); });
  return reader.Finish();
}

HelpSourceWriter::HelpSourceWriter(std::ostream& out, std::string_view comment) : out_(out) {
  if (comment.empty()) return;
  out_ << "@# " << comment << "\n";
  wrote_ = true;
}

void HelpSourceWriter::Section(std::int16_t group, std::int16_t option_number) {
  CloseSection();
  if (wrote_) out_ << "\n";
  wrote_ = true;
  out_ << "@group " << group;
  if (option_number == 0) {
    out_ << " overview\n";
    return;
  }
  out_ << " option " << option_number;
  std::string_view mnemonic = data::OptionMnemonic(group, option_number);
  if (!mnemonic.empty()) out_ << " " << mnemonic;
  out_ << "\n";
}

void HelpSourceWriter::Line(std::string_view bytes) {
  while (!bytes.empty() && bytes.back() == ' ') bytes.remove_suffix(1);
  ends_in_blank_ = bytes.empty();
  utf8_.resize(Cp437ToUtf8Room(bytes.size()) + 2);
  std::size_t length = 0;
  if (bytes.starts_with('@')) utf8_[length++] = '@';
  length += Cp437ToUtf8(bytes, utf8_.data() + length);
  utf8_[length++] = '\n';
  out_.write(utf8_.data(), static_cast<std::streamsize>(length));
}

void HelpSourceWriter::CloseSection() {
  // Blank lines at the end of a section only count when @end closes it.
  if (ends_in_blank_) out_ << "@end\n";
  ends_in_blank_ = false;
}

void HelpSourceWriter::Finish() {
  CloseSection();
}

std::string WriteHelpSource(std::span<const HelpSection> sections, std::string_view comment) {
  std::ostringstream out;
  HelpSourceWriter writer(out, comment);
  for (const HelpSection& section : sections) {
    writer.Section(section.group, section.option_number);
    for (const std::string& bytes : section.lines) writer.Line(bytes);
  }
  writer.Finish();
  return std::move(out).str();
}

}  // namespace kv::helpset
