// The compiled help pair, KV.HLP and KV.IDX: laying sections out as records and index
// entries, reading an index with the viewer's own number reader, the viewer's lookups over an
// index in memory (with the viewer's own search). The pair is written with
// system::WriteFilesTogether.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "helpset/alternatives.h"
#include "helpset/format.h"
#include "helpset/index_search.h"
#include "helpset/source.h"
#include "pc/drives.h"
#include "pc/files.h"
#include "system/failure.h"

namespace kv::helpset {

// What kvhc writes into the record's last byte, which the viewer never looks at: a line end,
// so that KV.HLP reads well in a pager.
inline constexpr char kRecordEnd = '\n';

struct HelpFiles {
  std::string index_text;
  std::string help_bytes;
  // KV.ALT (alternatives.h), written beside the pair when any section gives a drawing words;
  // empty when none does.
  std::string alternatives_text;
  std::vector<std::size_t> order;  // the sections given, by index, in the order of the entries
};

// What the layout needs of a section: its place in the index and its number of lines.
struct SectionExtent {
  std::int16_t group = 0;
  std::int16_t option_number = 0;
  int line_count = 0;
};

// The sections (by index) in the order of their index entries: by group and OptionKey, so each
// group's entries stand together with its overview first.
std::vector<std::size_t> EntryOrder(std::span<const SectionExtent> sections);
// KV.IDX for the sections taken in `order`, their records one text after another from 1.
std::string IndexText(std::span<const SectionExtent> sections, std::span<const std::size_t> order);
// The words of the sections' drawings at their records, the sections' records laid out in
// `order` (one text after another from record 1), in the order of the records.
std::vector<TextAlternative> RecordAlternatives(std::span<const HelpSection> sections,
                                                std::span<const SectionExtent> extents,
                                                std::span<const std::size_t> order);
// Appends the record of one text line (code page 437 bytes; the first 79 kept).
void AppendRecord(std::string& records, std::string_view line);

// The pair for `sections`: entries ordered by group and OptionKey, so each group's entries
// stand together with its overview first; records in the same order, one text after another.
HelpFiles LayOutHelpFiles(std::span<const HelpSection> sections);

struct IndexReadFailure {
  int entry_number = 0;     // the entry being read, from 1
  int number_in_entry = 0;  // which of its numbers (format::kIndexEntryFields), from 1
  std::int16_t code = 0;    // the viewer's error code for it (6, 13 or 62); 0: too many entries
};

struct HelpIndex {
  std::vector<format::HelpIndexEntry> entries;  // the complete entries before any failure
  std::optional<IndexReadFailure> failure;
};

inline constexpr int kMaxIndexEntries = 1'000'000;

// Reads every entry the way the viewer reads the index, stopping at the first failure.
HelpIndex ReadHelpIndex(pc::NumberReader& numbers);

// Index entries in memory, seen as the numbers the viewer's search reads.
class EntryNumbers {
 public:
  explicit EntryNumbers(std::span<const format::HelpIndexEntry> entries) : entries_(entries) {}
  bool AtEnd() const {
    const bool end = next_ >= entries_.size() * format::kNumbersPerEntry;
    wanted_more_ = wanted_more_ || end;
    return end;
  }
  std::int16_t ReadNumber();
  // Whether the search asked for a number past the last entry: in the file it would read on.
  bool WantedMore() const { return wanted_more_; }

 private:
  std::span<const format::HelpIndexEntry> entries_;
  std::size_t next_ = 0;
  mutable bool wanted_more_ = false;
};

struct ViewerLookup {
  std::int16_t group = 0;
  std::int16_t option_number = 0;  // 0: the overview
  std::int16_t option_key = 0;
  helpset::HelpIndexLookup found;
  // The viewer's error code where the lookup reads on into a number it cannot read (the
  // index's failure); 0 where it does not.
  std::int16_t fails = 0;
};

// Every lookup the viewer can make: for each group it shows help for (1 to 18 but 11 and 12),
// the overview and each option of its menu.
std::vector<ViewerLookup> AllViewerLookups(std::span<const format::HelpIndexEntry> entries);
// The same over an index as read, each lookup that reads on into its failure marked.
std::vector<ViewerLookup> AllViewerLookups(const HelpIndex& index);

/// The pair as drives in memory hold it: KV.HLP and KV.IDX under their names.
pc::MemoryDrives::Files MemoryFiles(std::string help_bytes, std::string index_text);
// The same, with KV.ALT beside them when the pair has one.
pc::MemoryDrives::Files MemoryFiles(const HelpFiles& files);

/// Whether the index reads to its end and every text it names lies within the help file: a
/// pair as one build wrote it, never one half replaced (a build renames KV.HLP in first).
bool PairFits(std::string_view help_bytes, std::string_view index_text);

// Where KV.HLP and KV.IDX of a directory are, matching the names regardless of case as the
// viewer does; the upper-case names when no such file exists.
struct HelpPairPaths {
  std::filesystem::path help;
  std::filesystem::path index;
};
HelpPairPaths FindHelpPair(const std::filesystem::path& directory);
// The same for KV.ALT beside them.
std::filesystem::path FindAlternatives(const std::filesystem::path& directory);

// Opens and reads the index of a pair. Raises system::RunFailure when it cannot be opened or
// read.
HelpIndex ReadHelpIndexFile(const std::filesystem::path& path);

// The text fields (79 bytes each) of the lines the viewer draws for `entry`: none for a line
// count of 0 or less. Raises system::RunFailure (63) for a record outside the file.
std::vector<std::string> ShownLines(const format::HelpIndexEntry& entry,
                                    const pc::RecordFile& records);

}  // namespace kv::helpset
