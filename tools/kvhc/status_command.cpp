// kvhc status: how far a help set is written. For every text the viewer can show, in menu
// order: written, still the placeholder that kvhc new wrote, empty, missing (the viewer shows
// another text instead), or one the viewer fails on; its lines, pages and words; then the
// totals.
#include <algorithm>
#include <map>
#include <string_view>

#include "data/group_table.h"
#include "data/menu_table.h"
#include "helpset/format.h"
#include "helpset/text.h"
#include "tools/kvhc/command.h"
#include "tools/kvhc/help_skeleton.h"
#include "viewer/help_pages.h"

namespace kv::kvhc {

namespace {

constexpr std::string_view kHelpSet[] = {"SOURCE|DIR"};
constexpr Flag kStatusFlags[] = {
    {.name = "--todo", .value = {}, .repeatable = false}, kPoFlag, kColorFlag};

enum class TextState : std::uint8_t { kWritten, kPlaceholder, kEmpty, kMissing, kFails };

using Slot = std::pair<std::int16_t, std::int16_t>;  // group, option number (0: overview)

// The placeholder lines of every text of the skeleton, as kvhc new writes them.
const std::map<Slot, std::vector<std::string>>& Placeholders() {
  static const std::map<Slot, std::vector<std::string>> placeholders = [] {
    std::map<Slot, std::vector<std::string>> lines;
    for (helpset::HelpSection& section : helpset::ParseHelpSource(SkeletonSource()).sections) {
      lines[{section.group, section.option_number}] = std::move(section.lines);
    }
    return lines;
  }();
  return placeholders;
}

// A line's text field without its trailing blanks.
std::string_view Trimmed(std::string_view line) {
  const std::size_t end = line.find_last_not_of(' ');
  return line.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

// Whether a byte parts words, as a stream reading words takes it in the C locale: the blank,
// the tab, and the line ends and feeds from 10 to 13.
bool PartsWords(char byte) {
  return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// The words of a line: its runs of bytes that part no words.
int Words(std::string_view line) {
  int words = 0;
  bool in_word = false;
  for (const char byte : line) {
    const bool parts = PartsWords(byte);
    words += !parts && !in_word ? 1 : 0;
    in_word = !parts;
  }
  return words;
}

// What status counts of a text: its lines (their text fields, trailing blanks dropped) read a
// few records at a time, none kept, and whether they are the skeleton's `placeholder` lines.
struct TextCount {
  std::size_t lines = 0;
  int words = 0;
  bool placeholder = false;
};

TextCount CountText(const format::HelpIndexEntry& entry, const pc::RecordFile& records,
                    const std::vector<std::string>* placeholder) {
  constexpr std::int64_t kRecordsAtATime = 256;
  TextCount count;
  count.placeholder =
      placeholder != nullptr && placeholder->size() == static_cast<std::size_t>(entry.line_count);
  const std::int64_t last = std::int64_t{entry.first_record} + entry.line_count;
  std::string bytes;
  for (std::int64_t first = entry.first_record; first < last; first += kRecordsAtATime) {
    bytes = records.ReadRecords(first, std::min(kRecordsAtATime, last - first));
    for (std::size_t at = 0; at < bytes.size(); at += format::kRecordLength) {
      const std::string_view line =
          Trimmed(std::string_view(bytes).substr(at, format::kTextFieldLength));
      count.placeholder = count.placeholder && (*placeholder)[count.lines] == line;
      count.words += Words(line);
      ++count.lines;
    }
  }
  return count;
}

std::string Counted(std::size_t count, std::string_view one) {
  return std::to_string(count) + " " + std::string(one) + (count == 1 ? "" : "s");
}

std::string TextName(std::int16_t group, std::int16_t option_number) {
  std::string name = GroupLabel(group) + ", ";
  if (option_number == 0) return name + "overview";
  std::string_view mnemonic = data::OptionMnemonic(group, option_number);
  return name + "option " + std::to_string(option_number) +
         (mnemonic.empty() ? "" : " " + std::string(mnemonic));
}

// Where a line about a text begins: for a source, its place in it (SOURCE: alone for a source
// with no section to point at); nothing for a directory.
std::string PlaceOf(const helpset::HelpSet& set, const helpset::ViewerLookup& lookup) {
  if (!set.from_source()) return {};
  const int line = set.TextLine(lookup.group, lookup.option_number);
  return line > 0 ? set.Place(line) : set.given() + ": ";
}

// A translated source: every text's messages translated, fuzzy and untranslated (or not in the
// PO file), in menu order, then the totals.
Ending TranslationStatus(const Invocation& invocation, bool todo) {
  const helpset::HelpSet& set = invocation.sets[0].set;
  std::ostream& out = invocation.out;
  // With errors in the source or the PO file the translation is not applied (what can be read
  // is the source untranslated): there is nothing to count, rather than "0 of 0".
  if (set.source()->parsed.HasErrors()) {
    Say(invocation.err,
        "kvhc: no messages counted: " + invocation.command.Values(kPoFlag.name).front() +
            " is applied to " + set.given() + " only once both are without errors");
    return Ending::kClean;
  }
  std::vector<helpset::TextProgress> texts = *set.progress();
  std::sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) {
    return std::pair(a.group, a.option_number) < std::pair(b.group, b.option_number);
  });
  helpset::TextProgress total;
  for (const helpset::TextProgress& text : texts) {
    total.translated += text.translated;
    total.fuzzy += text.fuzzy;
    total.untranslated += text.untranslated;
    if (todo && text.fuzzy == 0 && text.untranslated == 0) continue;
    Say(out, set.Place(text.header_line) + TextName(text.group, text.option_number) + ": " +
                 std::to_string(text.translated) + " translated, " + std::to_string(text.fuzzy) +
                 " fuzzy, " + std::to_string(text.untranslated) + " untranslated");
  }
  const int all = total.translated + total.fuzzy + total.untranslated;
  Say(out, std::to_string(total.translated) + " of " +
               Counted(static_cast<std::size_t>(all), "message") + " translated, " +
               std::to_string(total.fuzzy) + " fuzzy, " + std::to_string(total.untranslated) +
               " untranslated");
  return todo && total.translated < all ? Ending::kTextsLeft : Ending::kClean;
}

Ending Status(const Invocation& invocation) {
  const helpset::HelpSet& set = invocation.sets[0].set;
  const helpset::HelpIndex& index = invocation.sets[0].index;
  std::ostream& out = invocation.out;
  const bool todo = invocation.command.Has("--todo");
  if (set.progress() != nullptr) return TranslationStatus(invocation, todo);
  pc::RecordFile records = set.Records();
  std::map<TextState, int> totals;
  for (const helpset::ViewerLookup& lookup : helpset::AllViewerLookups(index)) {
    const helpset::HelpIndexLookup& found = lookup.found;
    const bool own = found.entry_number != 0 && found.entry.option_key == lookup.option_key;
    const std::string fault =
        found.entry.line_count > 0 ? EntryContentFault(found.entry, records.record_count()) : "";
    TextState state = TextState::kMissing;
    std::string detail;
    if (lookup.fails != 0 || (found.entry_number != 0 && !fault.empty())) {
      // What the viewer fails on, in check's words.
      state = TextState::kFails;
      detail = ": " + (lookup.fails != 0 ? DescribeReadFailure(*index.failure) : fault);
    } else if (own) {
      auto placeholder = Placeholders().find({lookup.group, lookup.option_number});
      const TextCount count =
          CountText(found.entry, records,
                    placeholder == Placeholders().end() ? nullptr : &placeholder->second);
      state = count.lines == 0    ? TextState::kEmpty
              : count.placeholder ? TextState::kPlaceholder
                                  : TextState::kWritten;
      detail = ", " + Counted(count.lines, "line") + ", " +
               Counted(viewer::AllPages(found.entry.line_count).size(), "page") + ", " +
               Counted(static_cast<std::size_t>(count.words), "word");
    } else if (found.entry_number != 0) {
      detail = found.entry.option_key == 0 ? " (the viewer shows the overview instead)"
                                           : " (the viewer shows another text instead)";
    } else {
      detail = " (the viewer shows an empty page)";
    }
    ++totals[state];
    if (todo && state == TextState::kWritten) continue;
    constexpr std::string_view kStateNames[] = {"written", "placeholder", "empty", "missing",
                                                "fails"};
    Say(out, PlaceOf(set, lookup) + TextName(lookup.group, lookup.option_number) + ": " +
                 std::string(kStateNames[static_cast<int>(state)]) + detail);
  }
  int all = 0;
  for (const auto& [state, count] : totals) all += count;
  const int failing = totals[TextState::kFails];
  Say(out, std::to_string(totals[TextState::kPlaceholder]) + " of " + std::to_string(all) +
               " texts still placeholders, " + std::to_string(totals[TextState::kEmpty]) +
               " empty, " + std::to_string(totals[TextState::kMissing]) + " missing" +
               (failing > 0 ? ", " + std::to_string(failing) + " that the viewer fails on" : "") +
               "; " + std::to_string(totals[TextState::kWritten]) + " written");
  if (failing > 0) return Ending::kProblemsFound;  // as check ends on them
  return todo && totals[TextState::kWritten] < all ? Ending::kTextsLeft : Ending::kClean;
}

}  // namespace

const CommandRow kStatusCommand = {
    .name = "status",
    .operands = kHelpSet,
    .output = Output::kNone,
    .flags = kStatusFlags,
    .help_sets = {.count = 1, .loads = Loads::kWhatCanBeRead},
    .check_usage = nullptr,
    .run = Status,
    .usage = "SOURCE|DIR [--todo] [--po FILE] [--color WHEN]",
    .summary = "how far a help set is written: every text, and what is left",
    .details =
        "One line for every text the viewer can show, group by group in menu order:\n"
        "written; placeholder (still as kvhc new wrote it); empty; missing (the viewer\n"
        "shows the overview, or an empty page, instead); or fails (the viewer fails on\n"
        "it, and why, as check says); with its lines, pages and words. For a source\n"
        "each line begins with its place, SOURCE:LINE:, the line that check's finding\n"
        "about the text names. Then one line of totals. --todo lists only the texts that\n"
        "are not written. A source with errors is reported first and read as far as it\n"
        "can be.\n"
        "--po FILE: how far the PO file FILE translates the source instead: for every\n"
        "text its messages translated, fuzzy and untranslated (or not in FILE), then\n"
        "the totals; --todo lists only the texts with a message left, and ends with 1\n"
        "while any is.\n"
        "--color WHEN (auto, always or never) colours a source's errors as check does.\n"
        "Exit status: 0 (with --todo: everything written), 1 texts the viewer fails on\n"
        "(as check), or with --todo a text left, 2 unreadable or a source with errors."};

}  // namespace kv::kvhc
