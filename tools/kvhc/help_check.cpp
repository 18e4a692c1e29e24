/*
 * Works out what the viewer would show for each lookup it can make in a help index, and words what
 * is wrong as findings. CheckHelpPair marks the entries those lookups reach, judges reached ones
 * by EntryContentFault and explains the others by UnreachableReason, then goes through the lookups
 * again for groups and options that get the wrong text. ViewerFailures takes a narrower view,
 * keeping what makes the viewer fail and leaving out what merely shows badly. A finding's `about`
 * decides which file and which of its fields the formatters use. Entry numbers count from 1, while
 * spans and runs are indexed from 0, hence the many steps of one between them.
 */
#include "tools/kvhc/help_check.h"

#include <algorithm>
#include <set>

#include "data/group_table.h"
#include "data/menu_table.h"
#include "helpset/alternatives.h"
#include "helpset/format.h"
#include "system/failure.h"

namespace kv::kvhc {

namespace {

std::string Range(std::int32_t first, std::int32_t last) {
  return first == last ? "record " + std::to_string(first)
                       : "records " + std::to_string(first) + " to " + std::to_string(last);
}

}  // namespace

// number_in_entry counts from 1, so an index that ends at number 3 of entry 7 is described as
// ending "after 2 of its four numbers".
std::string DescribeReadFailure(const helpset::IndexReadFailure& failure) {
  std::string entry = "entry " + std::to_string(failure.entry_number);
  // The number that could not be read, by its place and its name (kIndexEntryFields).
  const auto place = static_cast<std::size_t>(failure.number_in_entry);
  // The range test guards the table lookup: a place of 0 or past the last field gets no name in
  // brackets instead of an index outside kIndexEntryFields. A negative number becomes a huge one
  // in the cast and is caught as well.
  std::string number = "number " + std::to_string(failure.number_in_entry) +
                       (place >= 1 && place <= format::kNumbersPerEntry
                            ? " (" + std::string(format::kIndexEntryFields[place - 1].name) + ")"
                            : std::string()) +
                       " of " + entry;
  switch (failure.code) {
    case system::error_code::kInputPastEnd:
      return "the index ends inside " + entry + ", after " +
             std::to_string(failure.number_in_entry - 1) +
             " of its four numbers; every lookup that reads this far fails (error 62)";
    case system::error_code::kOverflow:
      return number +
             " is outside the 16-bit range -32768 to 32767; every lookup that reads "
             "this far fails (error 6)";
    case system::error_code::kMalformedNumber:
      return number +
             " is not a decimal number; every lookup that reads this far fails "
             "(error 13)";
    // Any code without a case above is worded as the entry limit, so a new kind of read failure
    // needs a case of its own.
    default:
      return "the index holds more than " + std::to_string(helpset::kMaxIndexEntries) +
             " entries; kvhc reads no further";
  }
}

namespace {

// Where the first run of each group begins and ends (entry indexes from 0, end excluded).
struct Run {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// For groups 1, 1, 2, 1 the first run of group 1 is begin 0, end 2, and the last entry is not part
// of it. A group without entries gives an empty run with both ends at entries.size().
Run FirstRun(std::span<const format::HelpIndexEntry> entries, std::int16_t group) {
  Run run{.begin = entries.size(), .end = entries.size()};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].group != group) continue;
    run.begin = i;
    run.end = i + 1;
    while (run.end < entries.size() && entries[run.end].group == group) ++run.end;
    break;
  }
  return run;
}

}  // namespace

// In this and the next three builders, the number that `about` does not use stays 0.
Finding EntryFinding(int entry_number, std::string message) {
  return {.about = Finding::About::kIndexEntry,
          .entry_number = entry_number,
          .group = 0,
          .message = std::move(message)};
}

Finding GroupFinding(std::int16_t group, std::string message) {
  return {.about = Finding::About::kGroup,
          .entry_number = 0,
          .group = group,
          .message = std::move(message)};
}

Finding HelpFileFinding(std::string message) {
  return {.about = Finding::About::kHelpFile,
          .entry_number = 0,
          .group = 0,
          .message = std::move(message)};
}

Finding AlternativesFinding(std::string_view fault) {
  // The reader names the file at the start of what it says ("KV.ALT line 2: ..."): the finding
  // names it with its directory instead.
  const std::string name(helpset::kAlternativesFileName);
  if (fault.starts_with(name + " ")) fault.remove_prefix(name.size() + 1);
  return {.about = Finding::About::kAlternativesFile,
          .entry_number = 0,
          .group = 0,
          .message = std::string(fault) +
                     "; linear mode says those drawings as they are, the site without words"};
}

std::filesystem::path FindingFile(const helpset::HelpPairPaths& paths, const Finding& finding) {
  switch (finding.about) {
    case Finding::About::kIndexEntry:
    case Finding::About::kGroup:
      return paths.index;
    case Finding::About::kAlternativesFile:
      // KV.ALT is looked for in the directory of KV.HLP, not that of the index.
      return paths.help.parent_path() / helpset::kAlternativesFileName;
    case Finding::About::kHelpFile:
      break;
  }
  return paths.help;
}

std::string FormatFinding(const helpset::HelpPairPaths& paths, const Finding& finding) {
  const std::string file = FindingFile(paths, finding).string();
  switch (finding.about) {
    case Finding::About::kIndexEntry:
      return file + ": entry " + std::to_string(finding.entry_number) + ": " + finding.message;
    case Finding::About::kGroup:
      return file + ": group " + std::to_string(finding.group) + ": " + finding.message;
    case Finding::About::kAlternativesFile:
    case Finding::About::kHelpFile:
      break;
  }
  return file + ": " + finding.message;
}

std::string GroupLabel(std::int16_t group) {
  std::string label = "group " + std::to_string(group);
  if (const data::OptionMenu* menu = data::FindOptionMenu(group)) {
    label += ' ';
    for (char c : menu->title) {
      // Drops every space of the menu title, inner ones too, so a title spaced out as "D R A W"
      // would be labelled DRAW.
      if (c != ' ') label += c;
    }
  }
  return label;
}

std::string EntryName(const format::HelpIndexEntry& entry) {
  std::string name = GroupLabel(entry.group) + ", ";
  if (entry.option_key == 0) return name + "overview";
  if (std::optional<data::GroupRow> row = data::FindGroupRow(entry.group)) {
    // An entry holds a key, not an option number, so each number of the group's menu is turned
    // into its key until one matches. A key that none of them forms falls through to the "key"
    // wording.
    for (std::int16_t number = 1; number <= row->option_count; ++number) {
      if (data::OptionKeyOf(*row, number) != entry.option_key) continue;
      std::string_view mnemonic = data::OptionMnemonic(entry.group, number);
      return name + "option " + std::to_string(number) +
             (mnemonic.empty() ? "" : " " + std::string(mnemonic));
    }
  }
  return name + "key " + std::to_string(entry.option_key);
}

std::string FormatFinding(const helpset::HelpPairPaths& paths, const Finding& finding,
                          std::span<const format::HelpIndexEntry> entries) {
  switch (finding.about) {
    case Finding::About::kIndexEntry: {
      const auto at = static_cast<std::size_t>(finding.entry_number - 1);
      // A finding may name an entry that `entries` does not hold, as when reading failed: with 6
      // entries, entry 7 gives `at` 6 and takes the plain form with the number alone. Number 0
      // would wrap round in `at`, so it is tested by itself.
      if (finding.entry_number < 1 || at >= entries.size()) break;
      return paths.index.string() + ": entry " + std::to_string(finding.entry_number) + " (" +
             EntryName(entries[at]) + "): " + finding.message;
    }
    case Finding::About::kGroup:
      return paths.index.string() + ": " + GroupLabel(finding.group) + ": " + finding.message;
    case Finding::About::kHelpFile:
    case Finding::About::kAlternativesFile:
      break;
  }
  return FormatFinding(paths, finding);
}

// The caller must pass a number within `entries`, since it is not checked, and one that no lookup
// reached. The tests run from the group to the run to the single key, and later ones rely on
// earlier ones having ruled their case out, so their order matters.
std::string UnreachableReason(std::span<const format::HelpIndexEntry> entries, int entry_number) {
  auto at = static_cast<std::size_t>(entry_number - 1);
  const format::HelpIndexEntry& entry = entries[at];
  std::string group = "group " + std::to_string(entry.group);
  std::string key = "key " + std::to_string(entry.option_key);
  std::optional<data::GroupRow> row = data::FindGroupRow(entry.group);
  if (!row) {
    return group + " is outside " + std::to_string(data::kFirstGroup) + " to " +
           std::to_string(data::kLastGroup) + "; no command group shows it";
  }
  if (row->shows == data::GroupShows::kReturnToHost) {
    return group + " returns to the host without help; the viewer never shows this entry";
  }
  Run run = FirstRun(entries, entry.group);
  // The run cannot be empty or begin after this entry, because the entry itself belongs to the
  // group; being past the end is thus the one way to be outside it. For groups 1, 1, 2, 1, entry 4
  // has `at` 3 and the message names entries 1 to 2: begin needs one added, while the excluded end
  // already is the last entry's number.
  if (at >= run.end) {
    return "a second run of " + group + "; the lookup reads only its first run, entries " +
           std::to_string(run.begin + 1) + " to " + std::to_string(run.end);
  }
  const format::HelpIndexEntry& first = entries[run.begin];
  std::string first_name = "entry " + std::to_string(run.begin + 1);
  // A first entry of key 0 or above would have been taken for the overview, key 0, by the lookup
  // rule worded further down; one left unreached therefore has a key below 0.
  if (at == run.begin) {
    return "the run's first entry has " + key +
           ", below 0: the lookup takes it only for a key without an entry of its own, and "
           "every key of " +
           group + " has one";
  }
  if (entry.option_key == first.option_key) {
    return key + " repeats the key of the run's first entry (" + first_name +
           "), which the lookup takes";
  }
  // With a first key of 3, an entry of key 2 later in the run is passed over, because a lookup for
  // 2 already stops at the first entry.
  if (entry.option_key < first.option_key) {
    return key + " is not above key " + std::to_string(first.option_key) +
           " of the run's first entry (" + first_name +
           "), which the lookup takes for every key up to " + std::to_string(first.option_key);
  }
  // Starts after the run's first entry, whose key was compared above, and stops before this one,
  // so the entry named is the earliest with the same key.
  for (std::size_t j = run.begin + 1; j < at; ++j) {
    if (entries[j].option_key == entry.option_key) {
      return key + " repeats entry " + std::to_string(j + 1) +
             " of the same run; the lookup takes the first";
    }
  }
  // Has to come before the next test, whose message forms the keys of option 1 and of the last
  // option.
  if (row->option_count == 0) return group + " has no options; only its overview is shown";
  if (!data::IsOptionKeyOf(*row, entry.option_key)) {
    return key + " is no option of " + group + ", whose menu forms keys " +
           std::to_string(data::OptionKeyOf(*row, 1)) + " to " +
           std::to_string(data::OptionKeyOf(*row, row->option_count));
  }
  return "no lookup of the viewer reaches it";
}

// The line count is judged before the records, so that `last` is worked out from a count between 1
// and kMostPagedLines. An entry with several faults gets the first one found.
std::string EntryContentFault(const format::HelpIndexEntry& entry, std::int64_t record_count) {
  std::int32_t count = entry.line_count;
  if (count < 0) {
    return "line count " + std::to_string(count) + " is below 0; the viewer shows no line";
  }
  if (count == 0) return "line count 0; the viewer shows an empty page";
  if (count > format::kMostPagedLines) {
    return "line count " + std::to_string(count) + " is above " +
           std::to_string(format::kMostPagedLines) + ", more than the viewer pages";
  }
  std::int32_t first = entry.first_record;
  // Worked out in 32 bits: index numbers go up to 32767, and a text of 10 lines from record 32767
  // ends at 32776, past the 16-bit range.
  std::int32_t last = first + count - 1;
  // With 100 records, a text of 10 lines from record 95 ends at 104 and is reported as records 95
  // to 104, even though its first six exist.
  if (first < 1 || last > record_count) {
    std::string holds = record_count == 0
                            ? "which is empty"
                            : "which holds records 1 to " + std::to_string(record_count);
    return Range(first, last) + (first == last ? " lies" : " lie") + " outside KV.HLP, " + holds +
           "; the viewer fails (error 63) on this text";
  }
  // Reached when KV.HLP does hold the records, so this reports the limit of the paging and not a
  // short file.
  if (last > format::kLastRecord) {
    return "the text ends at record " + std::to_string(last) + ", past record " +
           std::to_string(format::kLastRecord) + ", beyond the viewer's paging";
  }
  return {};
}

std::vector<Finding> ViewerFailures(const helpset::HelpIndex& index, std::int64_t record_count) {
  std::vector<Finding> failures;
  std::set<int> seen;
  bool index_fails = false;
  // This takes the whole index, not just its entries, because `fails` tells whether a lookup runs
  // into the place where reading stopped.
  for (const helpset::ViewerLookup& lookup : helpset::AllViewerLookups(index)) {
    index_fails = index_fails || lookup.fails != 0;
    const int number = lookup.found.entry_number;
    // Number 0 means no entry was found, and a count of 0 or less shows nothing without failing,
    // so both are skipped here though CheckHelpPair reports such counts. Several lookups can land
    // on one entry; `seen` keeps it to one finding.
    if (number == 0 || lookup.found.entry.line_count <= 0 || !seen.insert(number).second) continue;
    std::string fault = EntryContentFault(lookup.found.entry, record_count);
    if (!fault.empty()) failures.push_back(EntryFinding(number, std::move(fault)));
  }
  // An index failure that no lookup reads as far as is left out. The dereference relies on a
  // lookup failing only when index.failure is set.
  if (index_fails) {
    failures.push_back(
        EntryFinding(index.failure->entry_number, DescribeReadFailure(*index.failure)));
  }
  return failures;
}

std::vector<Finding> CheckHelpPair(const helpset::HelpIndex& index, std::uintmax_t help_size) {
  std::vector<Finding> findings;
  if (help_size % format::kRecordLength != 0) {
    findings.push_back(HelpFileFinding("its size, " + std::to_string(help_size) +
                                       " bytes, is not a multiple of 80; the last record is cut "
                                       "short"));
  }
  // Rounds up, so a record cut short still counts: 8050 bytes make 101 records, the last of 50
  // bytes. An empty file makes 0.
  auto record_count =
      static_cast<std::int64_t>((help_size + format::kRecordLength - 1) / format::kRecordLength);
  std::span<const format::HelpIndexEntry> entries = index.entries;
  std::vector<helpset::ViewerLookup> lookups = helpset::AllViewerLookups(entries);
  std::set<int> reached;
  for (const helpset::ViewerLookup& lookup : lookups) {
    if (lookup.found.entry_number > 0) reached.insert(lookup.found.entry_number);
  }
  for (int number = 1; number <= static_cast<int>(entries.size()); ++number) {
    // An entry that is never shown gets the reason for that alone; its line count and records are
    // not judged.
    std::string fault = reached.contains(number)
                            ? EntryContentFault(entries[number - 1], record_count)
                            : "never shown: " + UnreachableReason(entries, number);
    if (!fault.empty()) findings.push_back(EntryFinding(number, fault));
  }
  // The lookups above saw the entries read before the failure, so going on would report a group
  // whose entries lie beyond it as having none.
  if (index.failure) {
    findings.push_back(
        EntryFinding(index.failure->entry_number, DescribeReadFailure(*index.failure)));
    return findings;  // what the groups show past this point is the failure
  }
  for (const helpset::ViewerLookup& lookup : lookups) {
    const helpset::HelpIndexLookup& found = lookup.found;
    // An empty message stands for nothing to report; the finding is kept at the end of the loop if
    // a branch below has filled it in.
    Finding finding = GroupFinding(lookup.group, "");
    if (lookup.option_number == 0) {
      if (found.entry_number == 0) {
        finding.message = "no entry in the index; the viewer shows an empty page for this group";
      } else if (found.entry.option_key != 0) {
        finding.message = "no overview: the viewer shows entry " +
                          std::to_string(found.entry_number) + ", of key " +
                          std::to_string(found.entry.option_key) + ", as the overview";
      }
    } else if (found.entry_number != 0 && found.entry.option_key != lookup.option_key) {
      finding.message = "option " + std::to_string(lookup.option_number) + " " +
                        std::string(data::OptionMnemonic(lookup.group, lookup.option_number)) +
                        " (key " + std::to_string(lookup.option_key) +
                        ") has no text; the viewer shows entry " +
                        std::to_string(found.entry_number) +
                        (found.entry.option_key == 0 ? ", the overview," : "") + " instead";
    }
    if (!finding.message.empty()) findings.push_back(std::move(finding));
  }
  return findings;
}

}  // namespace kv::kvhc
