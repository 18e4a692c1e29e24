// kvhc diff: two help sets compared as the viewer shows them. For every text that differs, its
// group, option and name, then a unified diff of its pages as the viewer draws them, page by
// page (each page headed by a line of its own, so that a page break that moves shows as one);
// texts added or removed are named. Exit status as diff's.
#include <algorithm>
#include <map>
#include <optional>

#include "data/menu_table.h"
#include "render/screen_render.h"
#include "system/printable.h"
#include "tools/kvhc/command.h"
#include "tools/kvhc/help_export.h"
#include "viewer/help_pages.h"

namespace kv::kvhc {

namespace {

constexpr std::string_view kOldNew[] = {"OLD", "NEW"};
constexpr Flag kDiffFlags[] = {{.name = kPoFlag.name, .value = kPoFlag.value, .repeatable = true}};

// One --po translates each set that is a source; two translate OLD and NEW in turn.
void CheckDiffUsage(const Command& command) {
  if (command.Values(kPoFlag.name).size() > 2) {
    throw UsageError("--po is given once, or twice: for OLD, then for NEW");
  }
}

// The lines of the unified diff's context around each change.
constexpr std::size_t kContext = 3;
// The most cells the line-by-line comparison of one text may take; a larger change (after the
// lines the two share at either end are set aside) is shown as the old lines replaced whole.
constexpr std::size_t kMostCells = std::size_t{4} << 20;

// The line that heads each page of a text in the diff: "==== page 2 of 3 ====".
constexpr std::string_view kPageHeading = "==== page ";

using Slot = std::pair<std::int16_t, std::int16_t>;  // group, option number (0: overview)

// One text of a set: its own entry's pages as the viewer shows them, as lines of text.
struct SetText {
  bool own = false;  // the set has a text of its own for it (not the overview shown instead)
  std::vector<std::string> lines;
};

std::vector<std::string> SplitRows(const std::string& rows) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = rows.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(rows.substr(start, end - start));
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Every text of `set`, by group and option, its pages as lines: a heading line for each page,
// then the page's rows as shown (blank rows at its foot left out). Nothing when the set cannot
// be shown; what is wrong is then said on `err`.
std::optional<std::map<Slot, SetText>> SetTexts(const LoadedSet& loaded, std::ostream& err) {
  const auto& [set, index] = loaded;
  const std::vector<Finding> failures = ViewerFailures(index, set.Records().record_count());
  for (const Finding& failure : failures) Say(err, FormatSetFinding(set, index.entries, failure));
  if (!failures.empty()) {
    Say(err, "kvhc: the viewer fails on texts of " + set.given() + "; they are not compared");
    return std::nullopt;
  }
  std::map<Slot, SetText> texts;
  for (const helpset::ViewerLookup& lookup : helpset::AllViewerLookups(index.entries)) {
    texts[{lookup.group, lookup.option_number}].own =
        lookup.found.entry_number != 0 && lookup.found.entry.option_key == lookup.option_key;
  }
  std::vector<ShownGroup> groups;
  try {
    groups = ShowEveryText(*set.Drives(), index);
  } catch (const ExportError& error) {
    Say(err, "kvhc: " + set.given() + ": " + std::string(error.what()));
    return std::nullopt;
  }
  for (const ShownGroup& group : groups) {
    for (const ShownText& shown : group.texts) {
      std::vector<std::string>& lines = texts[{group.group, shown.option_number}].lines;
      for (std::size_t page = 0; page < shown.pages.size(); ++page) {
        lines.push_back(std::string(kPageHeading) + std::to_string(page + 1) + " of " +
                        std::to_string(shown.pages.size()) + " ====");
        for (std::string& row :
             SplitRows(render::ScreenRows(shown.pages[page], 1, viewer::kHelpRows, false))) {
          lines.push_back(std::move(row));
        }
      }
    }
  }
  return texts;
}

struct Edit {
  char kind;  // ' ' kept, '-' removed, '+' added
  std::size_t old_line;
  std::size_t new_line;  // both from 0: where the edit stands in each
};

// The edits that turn `old_lines` into `new_lines`, by the longest common subsequence of the
// lines between what they share at either end.
std::vector<Edit> Edits(const std::vector<std::string>& old_lines,
                        const std::vector<std::string>& new_lines) {
  std::size_t head = 0;
  while (head < old_lines.size() && head < new_lines.size() && old_lines[head] == new_lines[head]) {
    ++head;
  }
  std::size_t tail = 0;
  while (tail < old_lines.size() - head && tail < new_lines.size() - head &&
         old_lines[old_lines.size() - 1 - tail] == new_lines[new_lines.size() - 1 - tail]) {
    ++tail;
  }
  const std::size_t n = old_lines.size() - head - tail;
  const std::size_t m = new_lines.size() - head - tail;
  std::vector<Edit> edits;
  for (std::size_t i = 0; i < head; ++i) edits.push_back({' ', i, i});
  if ((n + 1) * (m + 1) <= kMostCells) {
    // lcs[i][j]: the longest common subsequence of the middles from old line i and new line j.
    std::vector<std::uint32_t> lcs((n + 1) * (m + 1), 0);
    auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return lcs[i * (m + 1) + j]; };
    for (std::size_t i = n; i-- > 0;) {
      for (std::size_t j = m; j-- > 0;) {
        at(i, j) = old_lines[head + i] == new_lines[head + j]
                       ? at(i + 1, j + 1) + 1
                       : std::max(at(i + 1, j), at(i, j + 1));
      }
    }
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n || j < m) {
      if (i < n && j < m && old_lines[head + i] == new_lines[head + j]) {
        edits.push_back({' ', head + i++, head + j++});
      } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
        edits.push_back({'-', head + i++, head + j});  // removals first, as diff -u shows them
      } else {
        edits.push_back({'+', head + i, head + j++});
      }
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) edits.push_back({'-', head + i, head});
    for (std::size_t j = 0; j < m; ++j) edits.push_back({'+', head + n, head + j});
  }
  for (std::size_t k = 0; k < tail; ++k) {
    edits.push_back({' ', head + n + k, head + m + k});
  }
  return edits;
}

// "start,count" of a hunk's range, as diff -u writes it (the line before an empty range).
std::string Range(std::size_t first, std::size_t count) {
  const std::size_t start = count == 0 ? first : first + 1;
  return std::to_string(start) + (count == 1 ? "" : "," + std::to_string(count));
}

// The unified diff of two texts' lines: hunks of the changes, each with its context.
std::string UnifiedDiff(const std::vector<std::string>& old_lines,
                        const std::vector<std::string>& new_lines) {
  std::vector<Edit> edits = Edits(old_lines, new_lines);
  std::string out;
  std::size_t k = 0;
  while (k < edits.size()) {
    while (k < edits.size() && edits[k].kind == ' ') ++k;
    if (k == edits.size()) break;
    const std::size_t begin = k >= kContext ? k - kContext : 0;
    // The hunk runs on while the next change is close enough to share its context.
    std::size_t last = k;
    for (std::size_t e = k + 1; e < edits.size(); ++e) {
      if (edits[e].kind != ' ') {
        last = e;
      } else if (e - last > 2 * kContext) {
        break;
      }
    }
    const std::size_t end = std::min(edits.size(), last + 1 + kContext);
    std::size_t old_count = 0;
    std::size_t new_count = 0;
    for (std::size_t e = begin; e < end; ++e) {
      if (edits[e].kind != '+') ++old_count;
      if (edits[e].kind != '-') ++new_count;
    }
    // Like diff -p's function, the page the hunk begins on: the last page heading before it.
    std::string page;
    for (std::size_t line = std::min(edits[begin].new_line + 1, new_lines.size()); line-- > 0;) {
      if (new_lines[line].starts_with(kPageHeading)) {
        page = " " + new_lines[line];
        break;
      }
    }
    out += "@@ -" + Range(edits[begin].old_line, old_count) + " +" +
           Range(edits[begin].new_line, new_count) + " @@" + page + "\n";
    for (std::size_t e = begin; e < end; ++e) {
      const Edit& edit = edits[e];
      out += edit.kind;
      out += edit.kind == '+' ? new_lines[edit.new_line] : old_lines[edit.old_line];
      out += '\n';
    }
    k = end;
  }
  return out;
}

std::string TextName(const Slot& slot) {
  std::string name = GroupLabel(slot.first) + ", ";
  if (slot.second == 0) return name + "overview";
  std::string_view mnemonic = data::OptionMnemonic(slot.first, slot.second);
  return name + "option " + std::to_string(slot.second) +
         (mnemonic.empty() ? "" : " " + std::string(mnemonic));
}

Ending Diff(const Invocation& invocation) {
  const helpset::HelpSet& old_set = invocation.sets[0].set;
  const helpset::HelpSet& new_set = invocation.sets[1].set;
  std::ostream& out = invocation.out;
  std::optional<std::map<Slot, SetText>> old_texts = SetTexts(invocation.sets[0], invocation.err);
  std::optional<std::map<Slot, SetText>> new_texts = SetTexts(invocation.sets[1], invocation.err);
  if (!old_texts || !new_texts) return Ending::kTrouble;
  bool differ = false;
  // Both sets hold every text the viewer can show, in the same (menu) order.
  for (const auto& [slot, old_text] : *old_texts) {
    const SetText& new_text = (*new_texts)[slot];
    const std::string name = TextName(slot);
    if (old_text.own != new_text.own) {
      differ = true;
      Say(out, name + (new_text.own ? ": added" : ": removed"));
      continue;
    }
    // A text neither set has is the overview shown again, compared where it is the overview.
    if (!old_text.own || old_text.lines == new_text.lines) continue;
    differ = true;
    Say(out, name + ": changed");
    out << "--- " << system::Printable(old_set.given()) << "\n+++ "
        << system::Printable(new_set.given()) << "\n"
        << UnifiedDiff(old_text.lines, new_text.lines);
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
    .usage = "OLD NEW [--po FILE]...",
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
        "Exit status, as diff's: 0 the same, 1 different, 2 trouble (unreadable, a\n"
        "source with errors, texts the viewer fails on)."};

}  // namespace kv::kvhc
