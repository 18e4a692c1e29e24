#include "tools/kvhc/help_dump.h"

#include <algorithm>
#include <map>
#include <set>

#include "data/group_table.h"
#include "system/failure.h"

namespace kv::kvhc {

namespace {

// The records of a text as the viewer reads them; trailing blanks go, as the source drops them.
std::vector<std::string> SourceLines(const format::HelpIndexEntry& entry,
                                     const pc::RecordFile& records) {
  std::vector<std::string> lines = helpset::ShownLines(entry, records);
  for (std::string& line : lines) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  return lines;
}

// The texts the viewer shows, each once, by group and option; the entries shown go into
// `shown`.
void AddShownTexts(std::span<const format::HelpIndexEntry> entries, const pc::RecordFile& records,
                   DumpPlan& result, std::set<int>& shown) {
  std::vector<helpset::ViewerLookup> lookups = helpset::AllViewerLookups(entries);
  std::map<std::int16_t, std::vector<const helpset::ViewerLookup*>> by_group;
  for (const helpset::ViewerLookup& lookup : lookups) by_group[lookup.group].push_back(&lookup);

  for (const data::GroupRow& row : data::kGroupTable) {
    auto found = by_group.find(row.group);
    if (found == by_group.end()) continue;
    const std::vector<const helpset::ViewerLookup*>& group_lookups = found->second;
    const helpset::HelpIndexLookup& overview = group_lookups.front()->found;
    if (overview.entry_number == 0) continue;  // the group has no entry: it stays without text
    // An overview whose entry carries an option's key is written as that option's text with no
    // overview: built again, it is the lowest key of the group and so again the first entry.
    bool overview_is_option = data::IsOptionKeyOf(row, overview.entry.option_key);
    for (const helpset::ViewerLookup* lookup : group_lookups) {
      bool is_overview = lookup->option_number == 0;
      if (!is_overview && lookup->found.entry_number == overview.entry_number) continue;
      auto option_number = static_cast<std::int16_t>(
          is_overview && overview_is_option ? overview.entry.option_key - row.option_base
                                            : lookup->option_number);
      const format::HelpIndexEntry& entry = lookup->found.entry;
      shown.insert(lookup->found.entry_number);
      std::string fault = EntryContentFault(entry, records.record_count());
      if (entry.line_count > 0 && !fault.empty()) {
        result.errors.push_back(EntryFinding(lookup->found.entry_number, fault));
        continue;
      }
      result.texts.push_back({.group = row.group, .option_number = option_number, .entry = entry});
    }
  }
}

// What the source leaves out: entries never shown, and records no entry points at.
void AddLeftOut(std::span<const format::HelpIndexEntry> entries, const std::set<int>& shown,
                std::int64_t record_count, std::vector<Finding>& notes) {
  // No entry can name a record past its first record plus its line count, both at most 32767:
  // beyond that the file is not looked at.
  std::int64_t limit = std::min<std::int64_t>(record_count, 65535);
  std::vector<bool> referenced(static_cast<std::size_t>(limit) + 1, false);
  for (int number = 1; number <= static_cast<int>(entries.size()); ++number) {
    const format::HelpIndexEntry& entry = entries[number - 1];
    std::int64_t first = std::max<std::int64_t>(entry.first_record, 1);
    std::int64_t last =
        std::min<std::int64_t>(std::int64_t{entry.first_record} + entry.line_count - 1, limit);
    for (std::int64_t r = first; r <= last; ++r) referenced[static_cast<std::size_t>(r)] = true;
    if (!shown.contains(number)) {
      notes.push_back(EntryFinding(
          number, "left out, the viewer never shows it: " + UnreachableReason(entries, number)));
    }
  }
  auto is_referenced = [&](std::int64_t r) {
    return r <= limit && referenced[static_cast<std::size_t>(r)];
  };
  for (std::int64_t r = 1; r <= record_count;) {
    if (is_referenced(r)) {
      ++r;
      continue;
    }
    std::int64_t first = r;
    while (r <= limit && !is_referenced(r)) ++r;
    if (r > limit) r = record_count + 1;
    std::string range = r - 1 == first
                            ? "record " + std::to_string(first)
                            : "records " + std::to_string(first) + " to " + std::to_string(r - 1);
    notes.push_back(HelpFileFinding(range + " left out: no index entry refers to " +
                                    (r - 1 == first ? "it" : "them")));
  }
}

// The decompiler, no text kept.
DumpPlan Decompile(const helpset::HelpIndex& index, const pc::RecordFile& records) {
  DumpPlan result;
  if (index.failure) {
    result.errors.push_back(EntryFinding(index.failure->entry_number,
                                         "the index cannot be read to its end; kvhc dumps only "
                                         "an index that the viewer reads without failing"));
    return result;
  }
  std::set<int> shown;
  AddShownTexts(index.entries, records, result, shown);
  std::stable_sort(
      result.texts.begin(), result.texts.end(), [](const DumpedText& a, const DumpedText& b) {
        return std::pair(a.group, a.option_number) < std::pair(b.group, b.option_number);
      });
  AddLeftOut(index.entries, shown, records.record_count(), result.notes);
  return result;
}

}  // namespace

DumpResult DumpHelpPair(const helpset::HelpIndex& index, const pc::RecordFile& records) {
  DumpPlan plan = Decompile(index, records);
  DumpResult result{
      .sections = {}, .notes = std::move(plan.notes), .errors = std::move(plan.errors)};
  for (const DumpedText& text : plan.texts) {
    result.sections.push_back({.group = text.group,
                               .option_number = text.option_number,
                               .lines = SourceLines(text.entry, records),
                               .header_line = 0,
                               .source_lines = {},
                               .alternatives = {}});
  }
  return result;
}

DumpPlan PlanDump(const helpset::HelpIndex& index, const pc::RecordFile& records) {
  return Decompile(index, records);
}

void WriteDumpedSource(const DumpPlan& plan, const pc::RecordFile& records,
                       std::string_view comment, std::ostream& out) {
  constexpr std::int64_t kRecordsAtATime = 256;
  helpset::HelpSourceWriter writer(out, comment);
  for (const DumpedText& text : plan.texts) {
    writer.Section(text.group, text.option_number);
    const std::int64_t last = std::int64_t{text.entry.first_record} + text.entry.line_count;
    for (std::int64_t first = text.entry.first_record; first < last; first += kRecordsAtATime) {
      const std::string bytes = records.ReadRecords(first, std::min(kRecordsAtATime, last - first));
      for (std::size_t at = 0; at < bytes.size(); at += format::kRecordLength) {
        writer.Line(std::string_view(bytes).substr(at, format::kTextFieldLength));
      }
    }
  }
  writer.Finish();
}

}  // namespace kv::kvhc
