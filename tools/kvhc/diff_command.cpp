// kvhc diff: two help sets compared as the viewer shows them. For every text that differs, its
// group, option and name, then a unified diff of its pages as the viewer draws them, page by
// page (each page headed by a line of its own, so that a page break that moves shows as one);
// texts added or removed are named. Exit status as diff's. The two sets are shown side by side
// a text at a time, each text compared and written before the next is shown, by a linear diff
// (tools/kvhc/line_diff), so that neither set is held whole.
#include <algorithm>
#include <bit>
#include <functional>

#include "data/menu_table.h"
#include "render/screen_render.h"
#include "system/printable.h"
#include "tools/kvhc/command.h"
#include "tools/kvhc/help_export.h"
#include "tools/kvhc/line_diff.h"
#include "viewer/help_pages.h"

namespace kv::kvhc {

namespace {

constexpr std::string_view kOldNew[] = {"OLD", "NEW"};
constexpr Flag kDiffFlags[] = {{.name = kPoFlag.name, .value = kPoFlag.value, .repeatable = true},
                               kColorFlag};

// One --po translates each set that is a source; two translate OLD and NEW in turn.
void CheckDiffUsage(const Command& command) {
  if (command.Values(kPoFlag.name).size() > 2) {
    throw UsageError("--po is given once, or twice: for OLD, then for NEW");
  }
}

// The lines of the unified diff's context around each change.
constexpr std::size_t kContext = 3;

// The line that heads each page of a text in the diff: "==== page 2 of 3 ====".
constexpr std::string_view kPageHeading = "==== page ";
constexpr std::size_t kMostHeadingBytes = 64;  // with two numbers of up to 20 digits each

using Slot = std::pair<std::int16_t, std::int16_t>;  // group, option number (0: overview)

// One text of a set as the viewer shows it, as the diff compares it: each page's heading line,
// then the page's rows as drawn (render::AppendDrawnRow's characters: two rows are alike exactly
// when they read alike), the blank rows at its foot left out; all of them in one buffer, each
// line known by where it ends.
class TextLines final : public ShownTextSink {
 public:
  void BeginText(std::int16_t, std::int16_t, std::size_t pages) override {
    bytes_.clear();
    ends_.clear();
    headings_.clear();
    pages_ = pages;
    // Room for the most the pages can draw, so that the text is never copied as it grows: what
    // is not written of it is never touched, and takes no memory.
    bytes_.reserve(pages * (kMostHeadingBytes + viewer::kHelpRows * pc::ScreenModel::kColumns));
    ends_.reserve(pages * (1 + viewer::kHelpRows));
  }

  void Page(const pc::ScreenModel& page, std::size_t number) override {
    headings_.push_back(ends_.size());
    bytes_.append(kPageHeading)
        .append(std::to_string(number))
        .append(" of ")
        .append(std::to_string(pages_))
        .append(" ====");
    ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    const std::size_t rows_from = ends_.size();
    for (int row = 1; row <= viewer::kHelpRows; ++row) {
      render::AppendDrawnRow(bytes_, page, row);
      ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    }
    while (ends_.size() > rows_from && ends_.back() == ends_[ends_.size() - 2]) ends_.pop_back();
  }

  void Menu(const pc::ScreenModel&) override {}
  void EndText() override {}

  std::size_t size() const { return ends_.size(); }
  std::string_view Line(std::size_t line) const {
    const std::size_t start = line == 0 ? 0 : ends_[line - 1];
    return std::string_view(bytes_).substr(start, ends_[line] - start);
  }
  bool IsHeading(std::size_t line) const {
    return std::binary_search(headings_.begin(), headings_.end(), line);
  }
  // The last page heading at or before `line`; none (size()) for a text without lines.
  std::size_t HeadingOf(std::size_t line) const {
    auto after = std::upper_bound(headings_.begin(), headings_.end(), line);
    return after == headings_.begin() ? size() : *(after - 1);
  }
  bool operator==(const TextLines& other) const {
    return bytes_ == other.bytes_ && ends_ == other.ends_ && headings_ == other.headings_;
  }

 private:
  std::string bytes_;
  std::vector<std::uint32_t> ends_;    // a text has at most 32,767 lines and its headings
  std::vector<std::size_t> headings_;  // the lines that head pages, in order
  std::size_t pages_ = 0;
};

// Whether line `a` of `old_text` and line `b` of `new_text` are the same: the same characters,
// and both a page's heading or both a row (a row that reads like a heading is still a row).
bool SameLine(const TextLines& old_text, std::size_t a, const TextLines& new_text, std::size_t b) {
  return old_text.Line(a) == new_text.Line(b) && old_text.IsHeading(a) == new_text.IsHeading(b);
}

// Numbers for the lines of two texts, equal exactly for the same lines (SameLine): a table of
// the first line of each number, found by the lines' hashes in open addressing, a few bytes a
// line and no allocation a line. A first line is known by its text (old or new) and number,
// and the low half of its hash, which turns most other lines away without a look at them.
class LineNumbers {
 public:
  LineNumbers(const TextLines& old_text, const TextLines& new_text, std::size_t lines)
      : texts_{&old_text, &new_text},
        // At least a third of the slots free, so that a search stops soon.
        slots_(std::bit_ceil(std::max<std::size_t>(lines + lines / 2, 16)), 0) {
    firsts_.reserve(lines);
  }

  std::uint32_t Of(const TextLines& text, std::size_t line) {
    const std::string_view characters = text.Line(line);
    const bool heading = text.IsHeading(line);
    // A heading hashes apart from a row of the same characters.
    const std::size_t hash =
        std::hash<std::string_view>{}(characters) ^ (heading ? 0x9e3779b97f4a7c15 : 0);
    const auto short_hash = static_cast<std::uint32_t>(hash);
    const std::uint32_t side = &text == texts_[0] ? 0 : 1;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const std::uint32_t held = slots_[at];  // a number + 1; 0 for a free slot
      if (held == 0) {
        firsts_.push_back({.side_and_line = static_cast<std::uint32_t>(line) << 1 | side,
                           .short_hash = short_hash});
        slots_[at] = static_cast<std::uint32_t>(firsts_.size());
        return slots_[at] - 1;
      }
      const First& first = firsts_[held - 1];
      if (first.short_hash == short_hash &&
          SameLine(*texts_[first.side_and_line & 1], first.side_and_line >> 1, text, line)) {
        return held - 1;
      }
    }
  }

 private:
  struct First {
    std::uint32_t side_and_line;  // the line's number in its text, then 0 old, 1 new
    std::uint32_t short_hash;
  };
  const TextLines* texts_[2];
  std::vector<std::uint32_t> slots_;
  std::vector<First> firsts_;
};

// The changes between two texts: the lines they share at either end set aside, the rest
// numbered (equal numbers for the same lines) and compared by LineChanges.
std::vector<LineChange> TextChanges(const TextLines& old_text, const TextLines& new_text) {
  const std::size_t old_size = old_text.size();
  const std::size_t new_size = new_text.size();
  std::size_t head = 0;
  while (head < old_size && head < new_size && SameLine(old_text, head, new_text, head)) ++head;
  std::size_t tail = 0;
  while (tail < old_size - head && tail < new_size - head &&
         SameLine(old_text, old_size - 1 - tail, new_text, new_size - 1 - tail)) {
    ++tail;
  }
  LineNumbers numbers(old_text, new_text, old_size - head - tail + new_size - head - tail);
  auto numbered = [&](const TextLines& text, std::size_t first, std::size_t last) {
    std::vector<std::uint32_t> lines;
    lines.reserve(last - first);
    for (std::size_t line = first; line < last; ++line) lines.push_back(numbers.Of(text, line));
    return lines;
  };
  const std::vector<std::uint32_t> old_lines = numbered(old_text, head, old_size - tail);
  const std::vector<std::uint32_t> new_lines = numbered(new_text, head, new_size - tail);
  std::vector<LineChange> changes = LineChanges(old_lines, new_lines);
  for (LineChange& change : changes) {
    change.old_first += head;
    change.new_first += head;
  }
  return changes;
}

// "start,count" of a hunk's range, as diff -u writes it (the line before an empty range).
std::string Range(std::size_t first, std::size_t count) {
  const std::size_t start = count == 0 ? first : first + 1;
  return std::to_string(start) + (count == 1 ? "" : "," + std::to_string(count));
}

// A line of the diff: its mark (' ' kept, '-' removed, '+' added), then the line in UTF-8.
void AppendLine(std::string& out, char mark, std::string_view characters) {
  out += mark;
  render::AppendDrawnUtf8(out, characters);
  out += '\n';
}

// What the diff writes at a time.
constexpr std::size_t kWrittenAtATime = std::size_t{1} << 16;

// The unified diff of two texts, after what `out` holds, written to `stream`: hunks of the
// changes, each with its context; in a hunk each change's removed lines before its added ones,
// as diff -u shows them.
void WriteUnifiedDiff(std::string& out, const TextLines& old_text, const TextLines& new_text,
                      std::span<const LineChange> changes, std::ostream& stream) {
  for (std::size_t first = 0; first < changes.size();) {
    // The hunk runs on while the next change is close enough to share its context: no more
    // than twice the context of kept lines between them.
    std::size_t last = first;
    while (last + 1 < changes.size() &&
           changes[last + 1].old_first - (changes[last].old_first + changes[last].old_count) <=
               2 * kContext) {
      ++last;
    }
    // Kept lines come in pairs, one in each text: as many before a change, and after it, in both.
    const std::size_t before = std::min(kContext, changes[first].old_first);
    const std::size_t old_end = changes[last].old_first + changes[last].old_count;
    const std::size_t after = std::min(kContext, old_text.size() - old_end);
    const std::size_t old_start = changes[first].old_first - before;
    const std::size_t new_start = changes[first].new_first - before;
    const std::size_t old_count = old_end + after - old_start;
    const std::size_t new_count =
        changes[last].new_first + changes[last].new_count + after - new_start;
    out.append("@@ -")
        .append(Range(old_start, old_count))
        .append(" +")
        .append(Range(new_start, new_count))
        .append(" @@");
    // Like diff -p's function, the page the hunk begins on: the last page heading before it.
    if (new_text.size() > 0) {
      const std::size_t heading = new_text.HeadingOf(std::min(new_start, new_text.size() - 1));
      if (heading < new_text.size()) {
        out += ' ';
        render::AppendDrawnUtf8(out, new_text.Line(heading));
      }
    }
    out += '\n';
    std::size_t kept = old_start;  // the next kept line of the old text
    for (std::size_t at = first; at <= last; ++at) {
      const LineChange& change = changes[at];
      for (; kept < change.old_first; ++kept) AppendLine(out, ' ', old_text.Line(kept));
      for (std::size_t line = 0; line < change.old_count; ++line) {
        AppendLine(out, '-', old_text.Line(change.old_first + line));
      }
      for (std::size_t line = 0; line < change.new_count; ++line) {
        AppendLine(out, '+', new_text.Line(change.new_first + line));
      }
      kept = change.old_first + change.old_count;
    }
    for (; kept < old_end + after; ++kept) AppendLine(out, ' ', old_text.Line(kept));
    first = last + 1;
    // Written a buffer at a time, so that a long text's diff is never held whole.
    if (out.size() >= kWrittenAtATime) {
      stream.write(out.data(), static_cast<std::streamsize>(out.size()));
      out.clear();
    }
  }
  stream.write(out.data(), static_cast<std::streamsize>(out.size()));
  out.clear();
}

// Whether the viewer shows every text of `loaded`, as far as its index and the size of KV.HLP
// tell (no text is read); what it fails on is said on `err` otherwise, as check says it.
bool Showable(const LoadedSet& loaded, std::ostream& err) {
  const helpset::HelpSet& set = loaded.set;
  const helpset::HelpIndex& index = loaded.index;
  const std::vector<Finding> failures = ViewerFailures(index, set.Records().record_count());
  for (const Finding& failure : failures) Say(err, FormatSetFinding(set, index.entries, failure));
  if (failures.empty()) return true;
  Say(err, "kvhc: the viewer fails on texts of " + set.given() + "; they are not compared");
  return false;
}

// Whether a set has a text of its own for a lookup (not the overview shown instead).
bool OwnText(const helpset::ViewerLookup& lookup) {
  return lookup.found.entry_number != 0 && lookup.found.entry.option_key == lookup.option_key;
}

std::string TextName(const Slot& slot) {
  std::string name = GroupLabel(slot.first) + ", ";
  if (slot.second == 0) return name + "overview";
  std::string_view mnemonic = data::OptionMnemonic(slot.first, slot.second);
  return name + "option " + std::to_string(slot.second) +
         (mnemonic.empty() ? "" : " " + std::string(mnemonic));
}

// A set as the diff's heads name it: as given, and for a translation the PO file too.
std::string HeadName(const helpset::HelpSet& set) {
  const helpset::CompiledSource* source = set.source();
  if (source == nullptr || !source->po) return set.given();
  return set.given() + " translated by " + source->po->name();
}

Ending Diff(const Invocation& invocation) {
  const LoadedSet& old_set = invocation.sets[0];
  const LoadedSet& new_set = invocation.sets[1];
  std::ostream& out = invocation.out;
  const bool old_showable = Showable(old_set, invocation.err);
  if (!Showable(new_set, invocation.err) || !old_showable) return Ending::kTrouble;
  const std::string heads = "--- " + system::Printable(HeadName(old_set.set)) + "\n+++ " +
                            system::Printable(HeadName(new_set.set)) + "\n";
  // Both sets have a lookup for every text the viewer can show, in the same (menu) order.
  const std::vector<helpset::ViewerLookup> old_lookups =
      helpset::AllViewerLookups(old_set.index.entries);
  const std::vector<helpset::ViewerLookup> new_lookups =
      helpset::AllViewerLookups(new_set.index.entries);
  const TextShower old_shower(old_set.set.Drives());
  const TextShower new_shower(new_set.set.Drives());
  TextLines old_text;
  TextLines new_text;
  std::string written;
  bool differ = false;
  for (std::size_t at = 0; at < old_lookups.size(); ++at) {
    const helpset::ViewerLookup& old_lookup = old_lookups[at];
    const helpset::ViewerLookup& new_lookup = new_lookups[at];
    const std::string name = TextName({old_lookup.group, old_lookup.option_number});
    if (OwnText(old_lookup) != OwnText(new_lookup)) {
      differ = true;
      Say(out, name + (OwnText(new_lookup) ? ": added" : ": removed"));
      continue;
    }
    // A text neither set has is the overview shown again, compared where it is the overview.
    if (!OwnText(old_lookup)) continue;
    try {
      old_shower.Show(old_lookup, old_text);
    } catch (const ExportError& error) {
      throw Failure(Ending::kTrouble, old_set.set.given() + ": " + std::string(error.what()));
    }
    try {
      new_shower.Show(new_lookup, new_text);
    } catch (const ExportError& error) {
      throw Failure(Ending::kTrouble, new_set.set.given() + ": " + std::string(error.what()));
    }
    if (old_text == new_text) continue;
    differ = true;
    written.assign(name).append(": changed\n").append(heads);
    WriteUnifiedDiff(written, old_text, new_text, TextChanges(old_text, new_text), out);
  }
  return differ ? Ending::kDifferent : Ending::kClean;
}

}  // namespace

const CommandRow kDiffCommand = {
    .name = "diff",
    .operands = kOldNew,
    .output = Output::kNone,
    .flags = kDiffFlags,
    .help_sets = {.count = 2, .loads = Loads::kWhatCanBeRead},
    .check_usage = CheckDiffUsage,
    .run = Diff,
    .usage = "OLD NEW [--po FILE]... [--color WHEN]",
    .summary = "compare two help sets as the viewer shows them",
    .details =
        "OLD and NEW are each a help source (compiled in memory) or a directory. For\n"
        "every text that differs: its group, option and name, then a unified diff of\n"
        "its pages as the viewer shows them, each page headed by a line of its own, so\n"
        "that a moved page break shows. A text one set has and the other does not is\n"
        "named as added or removed.\n"
        "--po FILE compares each set that is a source as the PO file FILE translates it\n"
        "(what a change of the source does to the translation); given twice, the first\n"
        "translates OLD and the second NEW (two translations compared).\n"
        "--color WHEN (auto, always or never) colours a source's errors as check does.\n"
        "Exit status, as diff's: 0 the same, 1 different, 2 trouble (unreadable, a\n"
        "source with errors, texts the viewer fails on)."};

}  // namespace kv::kvhc
