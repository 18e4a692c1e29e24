#include "tools/kvhc/help_find.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "helpset/format.h"
#include "helpset/text.h"
#include "system/failure.h"
#include "viewer/help_pages.h"

namespace kv::kvhc {

namespace {

// The most memory one pattern may take compiled (RE2's own default): a pattern whose program
// would need more is refused, and matching past its cache goes on more slowly, never with more.
constexpr std::int64_t kPatternMemoryBytes = std::int64_t{8} << 20;

// Whether RE2 refused `\N`: a backreference, which no linear-time matcher can follow.
bool IsBackreference(const re2::RE2& regex) {
  const std::string& argument = regex.error_arg();
  return regex.error_code() == re2::RE2::ErrorBadEscape && argument.size() == 2 &&
         argument[0] == '\\' && argument[1] >= '1' && argument[1] <= '9';
}

std::string Refusal(const re2::RE2& regex, std::string_view pattern) {
  const std::string quoted = "'" + std::string(pattern) + "'";
  switch (regex.error_code()) {
    case re2::RE2::ErrorBadUTF8:
      return "the pattern is not UTF-8";
    case re2::RE2::ErrorPatternTooLarge:
      return "the regular expression " + quoted + " is too large: compiled it would take more " +
             "than " + std::to_string(kPatternMemoryBytes >> 20) + " MB";
    case re2::RE2::ErrorRepeatSize:
      return "bad regular expression " + quoted + ": " + regex.error() +
             " (a count is at most 1000, nested counts multiplied together)";
    default:
      break;
  }
  if (IsBackreference(regex)) {
    return "bad regular expression " + quoted + ": backreferences such as " + regex.error_arg() +
           " are not supported: find matches in time linear in the text, which they rule out";
  }
  return "bad regular expression " + quoted + ": " + regex.error();
}

re2::RE2::Options MatcherOptions(FindOptions options) {
  re2::RE2::Options settings;
  settings.set_encoding(re2::RE2::Options::EncodingUTF8);
  settings.set_literal(!options.extended);  // a plain pattern is the one literal string
  settings.set_case_sensitive(!options.ignore_case);
  settings.set_never_capture(true);  // only whether a line matches
  settings.set_max_mem(kPatternMemoryBytes);
  settings.set_log_errors(false);  // a refusal is reported once, by us
  return settings;
}

// A line's text field without its trailing blanks, in place: eight blanks at a time first, as
// most of a field's end is padding.
std::string_view Trimmed(std::string_view line) {
  constexpr std::uint64_t kBlanks = 0x2020202020202020;
  std::size_t end = line.size();
  while (end >= sizeof kBlanks) {
    std::uint64_t word = 0;
    std::memcpy(&word, line.data() + end - sizeof word, sizeof word);
    if (word != kBlanks) break;
    end -= sizeof word;
  }
  while (end > 0 && line[end - 1] == ' ') --end;
  return line.substr(0, end);
}

}  // namespace

// Plain and -E patterns both compile to RE2, so that -i folds letter case one way for both.
struct LineMatcher::Compiled {
  Compiled(std::string_view pattern, FindOptions options)
      : regex(re2::StringPiece(pattern.data(), pattern.size()), MatcherOptions(options)),
        across_lines(!options.extended && pattern.find('\n') == std::string_view::npos) {}
  re2::RE2 regex;
  // A plain pattern without a line end matches within one line of lines joined by line ends
  // exactly where it matches that line alone: no match can take in a line end.
  bool across_lines;
  // The lines joined, and where each begins in it.
  mutable std::string text_utf8;
  mutable std::vector<std::size_t> line_starts;
  // Holds the UTF-8 form of the line being matched: one buffer for every line, grown to the
  // longest, so that a line costs no allocation.
  mutable std::string line_utf8;
};

LineMatcher::LineMatcher(std::string_view pattern, FindOptions options)
    : compiled_(std::make_unique<Compiled>(pattern, options)) {
  if (!compiled_->regex.ok()) throw PatternError(Refusal(compiled_->regex, pattern));
}

LineMatcher::~LineMatcher() = default;

int LineMatcher::MatchColumn(std::string_view line) const {
  std::string& buffer = compiled_->line_utf8;
  const std::size_t room = helpset::Cp437ToUtf8Room(line.size());
  if (buffer.size() < room) buffer.resize(room);
  const std::size_t length = helpset::Cp437ToUtf8(line, buffer.data());
  const re2::StringPiece text(buffer.data(), length);
  // Most lines hold no match: the plain test first, the match's place only for a line that has
  // one.
  if (!re2::RE2::PartialMatch(text, compiled_->regex)) return 0;
  re2::StringPiece found;
  if (!compiled_->regex.Match(text, 0, text.size(), re2::RE2::UNANCHORED, &found, 1)) return 0;
  return helpset::ColumnAt(std::string_view(text.data(), text.size()),
                           static_cast<std::size_t>(found.data() - text.data()));
}

void LineMatcher::MatchLines(std::span<const std::string_view> lines,
                             const std::function<void(std::size_t, int)>& found) const {
  if (!compiled_->across_lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (const int column = MatchColumn(lines[i]); column > 0) found(i, column);
    }
    return;
  }
  std::string& text = compiled_->text_utf8;
  std::vector<std::size_t>& starts = compiled_->line_starts;
  std::size_t room = 0;
  for (std::string_view line : lines) room += helpset::Cp437ToUtf8Room(line.size()) + 1;
  if (text.size() < room) text.resize(room);
  starts.clear();
  std::size_t length = 0;
  for (std::string_view line : lines) {
    starts.push_back(length);
    length += helpset::Cp437ToUtf8(line, text.data() + length);
    text[length++] = '\n';
  }
  starts.push_back(length);
  const re2::StringPiece whole(text.data(), length);
  // From the start of a line to the first match at or after it, which is the first match of
  // the line it lies in; then on from the start of the next line.
  std::size_t line = 0;
  re2::StringPiece match;
  while (line < lines.size() &&
         compiled_->regex.Match(whole, starts[line], length, re2::RE2::UNANCHORED, &match, 1)) {
    const auto at = static_cast<std::size_t>(match.data() - text.data());
    line = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) -
                                    starts.begin()) -
           1;
    if (line >= lines.size()) break;
    const std::string_view utf8(text.data() + starts[line], starts[line + 1] - starts[line] - 1);
    found(line, helpset::ColumnAt(utf8, at - starts[line]));
    ++line;
  }
}

std::vector<Finding> FindInHelp(const helpset::HelpIndex& index, const pc::RecordFile& records,
                                const LineMatcher& matcher,
                                const std::function<void(const FindMatch&)>& found) {
  // The records of a text read at a time: a plain pattern, searched in the lines joined, can
  // match in no more of them than one line.
  constexpr int kRecordsAtATime = 256;
  std::vector<Finding> troubles;
  if (index.failure) {
    troubles.push_back(EntryFinding(
        index.failure->entry_number,
        "the index cannot be read past this entry; the lookups that read this far fail"));
  }
  std::set<int> searched;
  std::vector<std::string_view> lines;  // the lines read, and the page each first shows on
  std::vector<int> pages;
  std::string bytes;
  for (const helpset::ViewerLookup& lookup : helpset::AllViewerLookups(index.entries)) {
    const int number = lookup.found.entry_number;
    if (number == 0 || !searched.insert(number).second) continue;
    const format::HelpIndexEntry& entry = lookup.found.entry;
    // Each line once, in order, with the page on which it first appears: the first page that
    // shows as far as it. Lines no page shows are not searched.
    const std::vector<viewer::PageView> views = viewer::AllPages(entry.line_count);
    const int shown =
        views.empty()
            ? 0
            : std::max_element(views.begin(), views.end(), [](const auto& a, const auto& b) {
                return a.last_line < b.last_line;
              })->last_line;
    const std::string_view outside =
        "records outside KV.HLP; the viewer fails on this text, which is not searched";
    // A text that does not lie whole within KV.HLP is not searched at all.
    if (entry.line_count > 0 &&
        (entry.first_record < 1 ||
         std::int64_t{entry.first_record} + entry.line_count - 1 > records.record_count())) {
      troubles.push_back(EntryFinding(number, std::string(outside)));
      continue;
    }
    std::size_t view = 0;
    for (int first = 1; first <= shown; first += kRecordsAtATime) {
      const int count = std::min(kRecordsAtATime, shown - first + 1);
      try {
        bytes = records.ReadRecords(entry.first_record + first - 1, count);
      } catch (const system::RunFailure&) {
        troubles.push_back(EntryFinding(number, std::string(outside)));
        break;
      }
      lines.clear();
      pages.clear();
      for (int line = first; line < first + count; ++line) {
        while (views[view].last_line < line) ++view;
        lines.push_back(Trimmed(std::string_view(bytes).substr(
            static_cast<std::size_t>(line - first) * format::kRecordLength,
            format::kTextFieldLength)));
        pages.push_back(static_cast<int>(view) + 1);
      }
      matcher.MatchLines(lines, [&](std::size_t at, int column) {
        const int line = first + static_cast<int>(at);
        found({.group = lookup.group,
               .option_number = lookup.option_number,
               .page = pages[at],
               .line = line,
               .text = helpset::Cp437ToUtf8(lines[at]),
               .record = entry.first_record + line - 1,
               .column = column});
      });
    }
  }
  return troubles;
}

std::string FormatMatch(const FindMatch& match) {
  return std::to_string(match.group) + ":" + std::to_string(match.option_number) + ":" +
         std::to_string(match.page) + ":" + std::to_string(match.line) + ": " + match.text;
}

std::string FormatMatch(const FindMatch& match, const helpset::HelpSet& set) {
  return set.RecordPlace(match.record, match.column) + FormatMatch(match);
}

}  // namespace kv::kvhc
