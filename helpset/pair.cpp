/*
 * Builds the two help files from sections, reads an index back, and checks or looks up what it
 * holds. In building, one entry order drives the index text, the alternatives' record numbers and
 * the writing of the records; these agree only while they walk the same order and count the same
 * lines. In reading, numbers are gathered into entries up to the first failure, which is kept
 * beside them so that lookups can tell whether they would have run into it.
 */
#include "helpset/pair.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "data/group_table.h"
#include "pc/drives.h"
#include "system/failure.h"

namespace kv::helpset {

namespace {

// Failures that come from what the index holds rather than from reading the file.
bool IsContentFailure(std::int16_t code) {
  // ReadHelpIndex keeps failures with these codes in its result and lets the others pass to its
  // caller.
  return code == system::error_code::kOverflow || code == system::error_code::kMalformedNumber ||
         code == system::error_code::kInputPastEnd;
}

}  // namespace

// Returns indexes into `sections`: index entry N is section order[N - 1]. SearchHelpIndex reads
// only the first run of a group and treats the run's first entry specially, so groups must lie
// together with their keys ascending.
std::vector<std::size_t> EntryOrder(std::span<const SectionExtent> sections) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < sections.size(); ++i) order.push_back(i);
  auto key = [&](std::size_t i) {
    return std::pair(sections[i].group,
                     data::OptionKeyOf(sections[i].group, sections[i].option_number));
  };
  // Stable, so sections with the same group and key stay in source order. Groups and keys (2,1),
  // (1,5), (1,3) give the order 2, 1, 0.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
  return order;
}

std::string IndexText(std::span<const SectionExtent> sections, std::span<const std::size_t> order) {
  std::string text;
  // Records count from 1. Sections of 3, 0 and 2 lines start at records 1, 4 and 4: an empty one
  // shares its start with the next. The numbers are narrowed to 16 bits when written, so the
  // caller must keep the total within that range.
  int next_record = 1;
  for (std::size_t at : order) {
    const SectionExtent& section = sections[at];
    text += format::IndexEntryLine(
        {.group = section.group,
         .option_key = data::OptionKeyOf(section.group, section.option_number),
         .first_record = static_cast<std::int16_t>(next_record),
         .line_count = static_cast<std::int16_t>(section.line_count)});
    next_record += section.line_count;
  }
  return text;
}

// The line counts come from `extents` rather than from the sections, because CompileSourceLines
// has its lines in the spill. Both spans must be indexed alike.
std::vector<TextAlternative> RecordAlternatives(std::span<const HelpSection> sections,
                                                std::span<const SectionExtent> extents,
                                                std::span<const std::size_t> order) {
  std::vector<TextAlternative> alternatives;
  std::int32_t next_record = 1;
  for (std::size_t at : order) {
    for (const SectionAlternative& alternative : sections[at].alternatives) {
      alternatives.push_back({.group = sections[at].group,
                              .option_number = sections[at].option_number,
                              .first_record = next_record + alternative.first_line - 1,
                              .last_record = next_record + alternative.last_line - 1,
                              .drawing_hash = alternative.drawing_hash,
                              .words = alternative.words});
    }
    next_record += extents[at].line_count;
  }
  return alternatives;
}

// Gives each record the same length, which is what lets a record be found by its number. If the
// field were 10 wide, "abc" would get 7 spaces, and a line of 12 bytes would lose its last 2.
void AppendRecord(std::string& records, std::string_view line) {
  const std::size_t length = std::min<std::size_t>(line.size(), format::kTextFieldLength);
  records.append(line, 0, length);
  records.append(format::kTextFieldLength - length, ' ');
  records += kRecordEnd;
}

HelpFiles LayOutHelpFiles(std::span<const HelpSection> sections) {
  HelpFiles files;
  std::vector<SectionExtent> extents;
  std::size_t records = 0;
  for (const HelpSection& section : sections) {
    extents.push_back({.group = section.group,
                       .option_number = section.option_number,
                       .line_count = static_cast<int>(section.lines.size())});
    records += section.lines.size();
  }
  files.order = EntryOrder(extents);
  files.index_text = IndexText(extents, files.order);
  files.help_bytes.reserve(records * format::kRecordLength);
  // The records have to follow the order used for the index, or its first_record values would
  // point at other sections' text.
  for (std::size_t at : files.order) {
    for (const std::string& line : sections[at].lines) AppendRecord(files.help_bytes, line);
  }
  const std::vector<TextAlternative> alternatives =
      RecordAlternatives(sections, extents, files.order);
  if (!alternatives.empty()) files.alternatives_text = AlternativesText(alternatives);
  return files;
}

HelpIndex ReadHelpIndex(pc::NumberReader& numbers) {
  HelpIndex index;
  while (!numbers.AtEnd()) {
    int entry_number = static_cast<int>(index.entries.size()) + 1;
    // Tested before a number of the new entry is read, so the failure names number 1 of the first
    // entry too many and keeps its default code.
    if (entry_number > kMaxIndexEntries) {
      index.failure = IndexReadFailure{.entry_number = entry_number, .number_in_entry = 1};
      return index;
    }
    format::HelpIndexEntry entry;
    for (std::size_t i = 0; i < format::kNumbersPerEntry; ++i) {
      try {
        entry.*format::kIndexEntryFields[i].member = numbers.ReadNumber();
      } catch (const system::RunFailure& failure) {
        // A failure in reading the file itself goes on to the caller; only what the index holds
        // becomes part of the result.
        if (!IsContentFailure(failure.code())) throw;
        index.failure = IndexReadFailure{.entry_number = entry_number,
                                         .number_in_entry = static_cast<int>(i) + 1,
                                         .code = failure.code()};
        return index;
      }
    }
    // Reached only once all the entry's numbers are read, so a partial entry is dropped. A bad
    // third number in entry 2 leaves one entry and a failure at entry 2, number 3.
    index.entries.push_back(entry);
  }
  return index;
}

std::int16_t EntryNumbers::ReadNumber() {
  // A caller must test AtEnd first; reading on is a mistake in the program, not in the index.
  if (AtEnd()) throw std::logic_error("index entries read past their end");
  // next_ counts numbers, not entries. With four numbers to an entry, position 6 is in entry 6 / 4
  // = 1, field 6 % 4 = 2, both from 0.
  const format::HelpIndexEntry& entry = entries_[next_ / format::kNumbersPerEntry];
  const format::IndexEntryField& field =
      format::kIndexEntryFields[next_++ % format::kNumbersPerEntry];
  return entry.*field.member;
}

namespace {

// Every lookup over `entries`; `failure` is the code of the number after the last of them, which
// a lookup reading on fails at (0: none).
std::vector<ViewerLookup> Lookups(std::span<const format::HelpIndexEntry> entries,
                                  std::int16_t failure) {
  std::vector<ViewerLookup> lookups;
  for (const data::GroupRow& row : data::kGroupTable) {
    if (row.shows == data::GroupShows::kReturnToHost) continue;
    // Inclusive at both ends: an option_count of 3 gives four lookups, number 0 among them.
    for (std::int16_t number = 0; number <= row.option_count; ++number) {
      const std::int16_t key = data::OptionKeyOf(row, number);
      // Made anew for each lookup, because SearchHelpIndex reads from where the reader stands and
      // needs the index's start.
      EntryNumbers numbers(entries);
      const HelpIndexLookup found = helpset::SearchHelpIndex(numbers, row.group, key);
      lookups.push_back({.group = row.group,
                         .option_number = number,
                         .option_key = key,
                         .found = found,
                         .fails = numbers.WantedMore() ? failure : std::int16_t{0}});
    }
  }
  return lookups;
}

}  // namespace

std::vector<ViewerLookup> AllViewerLookups(std::span<const format::HelpIndexEntry> entries) {
  return Lookups(entries, 0);
}

std::vector<ViewerLookup> AllViewerLookups(const HelpIndex& index) {
  // A lookup that found its entry before the bad number does not fail, so the code is passed on
  // for Lookups to apply where it matters.
  return Lookups(index.entries, index.failure ? index.failure->code : std::int16_t{0});
}

pc::MemoryDrives::Files MemoryFiles(std::string help_bytes, std::string index_text) {
  return {{std::string(format::kHelpFileName), std::move(help_bytes)},
          {std::string(format::kIndexFileName), std::move(index_text)}};
}

pc::MemoryDrives::Files MemoryFiles(const HelpFiles& files) {
  pc::MemoryDrives::Files memory = MemoryFiles(files.help_bytes, files.index_text);
  // The file is present only when there is something in it, as in HelpSet::Drives.
  if (!files.alternatives_text.empty()) {
    memory.emplace(std::string(kAlternativesFileName), files.alternatives_text);
  }
  return memory;
}

bool PairFits(std::string_view help_bytes, std::string_view index_text) {
  pc::NumberReader numbers(std::make_unique<pc::StringByteStream>(std::string(index_text)));
  const HelpIndex index = ReadHelpIndex(numbers);
  if (index.failure) return false;
  // Rounded up, so that a partial last record counts. With records of 10 bytes, 25 bytes make (25
  // + 9) / 10 = 3.
  const std::int64_t records =
      (static_cast<std::int64_t>(help_bytes.size()) + format::kRecordLength - 1) /
      format::kRecordLength;
  // An entry without lines fits whatever its first record. Otherwise its last record must exist:
  // first 4 with 3 lines needs record 6. The sum is made in 64 bits so it cannot overflow. An
  // index without entries passes.
  return std::all_of(index.entries.begin(), index.entries.end(), [&](const auto& entry) {
    return entry.line_count <= 0 ||
           (entry.first_record >= 1 &&
            static_cast<std::int64_t>(entry.first_record) + entry.line_count - 1 <= records);
  });
}

HelpPairPaths FindHelpPair(const std::filesystem::path& directory) {
  // Resolved with the directory as the current one, the same setting HelpSet::Drives uses for a
  // directory.
  pc::Drives drives(pc::DriveSettings{.current_directory = directory, .drive_b = {}});
  return {.help = drives.Resolve(format::kHelpFileName),
          .index = drives.Resolve(format::kIndexFileName)};
}

std::filesystem::path FindAlternatives(const std::filesystem::path& directory) {
  pc::Drives drives(pc::DriveSettings{.current_directory = directory, .drive_b = {}});
  return drives.Resolve(kAlternativesFileName);
}

HelpIndex ReadHelpIndexFile(const std::filesystem::path& path) {
  int fd = pc::OpenRegularFileForReading(path);
  // The descriptor is handed to the stream and not closed here.
  pc::NumberReader numbers(pc::MakeFileByteStream(fd, path.string()));
  return ReadHelpIndex(numbers);
}

std::vector<std::string> ShownLines(const format::HelpIndexEntry& entry,
                                    const pc::RecordFile& records) {
  std::vector<std::string> lines;
  // Returns before the read, so an empty text may carry a first record that does not exist.
  if (entry.line_count <= 0) return lines;
  const std::string bytes = records.ReadRecords(entry.first_record, entry.line_count);
  lines.reserve(static_cast<std::size_t>(entry.line_count));
  for (std::size_t at = 0; at < bytes.size(); at += format::kRecordLength) {
    // Takes only the text field, leaving the record's end behind; the padding spaces stay on the
    // line.
    lines.push_back(bytes.substr(at, format::kTextFieldLength));
  }
  return lines;
}

}  // namespace kv::helpset
