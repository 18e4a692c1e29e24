// The checker: everything about a KV.HLP/KV.IDX pair that makes the viewer show a wrong, an
// empty or no text, each finding tied to an entry's number in the index (or to a group, or to
// the help text file) with a plain explanation. Reachability is decided by the viewer's own
// search, run for every lookup the viewer can make.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "helpset/pair.h"

namespace kv::kvhc {

struct Finding {
  enum class About : std::uint8_t { kIndexEntry, kGroup, kHelpFile, kAlternativesFile };
  About about = About::kIndexEntry;
  int entry_number = 0;    // kIndexEntry: from 1
  std::int16_t group = 0;  // kGroup
  std::string message;
};

Finding EntryFinding(int entry_number, std::string message);
Finding GroupFinding(std::int16_t group, std::string message);
Finding HelpFileFinding(std::string message);
// About KV.ALT beside the pair: `fault` as the reader of KV.ALT gives it.
Finding AlternativesFinding(std::string_view fault);

// The file a finding is about: DIR/KV.IDX for an entry or a group, else DIR/KV.HLP or DIR/KV.ALT.
std::filesystem::path FindingFile(const helpset::HelpPairPaths& paths, const Finding& finding);
// "DIR/KV.IDX: entry 3: message", "DIR/KV.IDX: group 5: message", "DIR/KV.HLP: message" or
// "DIR/KV.ALT: message".
std::string FormatFinding(const helpset::HelpPairPaths& paths, const Finding& finding);
// The same with the entry or group named, as the menus name it: "DIR/KV.IDX: entry 3 (group 1
// DRAW, option 2 ALIN): message", "DIR/KV.IDX: group 5 ZOOM: message".
std::string FormatFinding(const helpset::HelpPairPaths& paths, const Finding& finding,
                          std::span<const format::HelpIndexEntry> entries);

// What an index entry is the text of: "group 1 DRAW, option 2 ALIN", "group 1 DRAW, overview",
// "group 99, key 4" for a key no option of the group forms.
std::string EntryName(const format::HelpIndexEntry& entry);
// A group with its command: "group 1 DRAW", "group 13".
std::string GroupLabel(std::int16_t group);

// `help_size` is the size of KV.HLP in bytes. No findings: the viewer shows every text right.
std::vector<Finding> CheckHelpPair(const helpset::HelpIndex& index, std::uintmax_t help_size);

// Why no lookup of the viewer reaches entry `entry_number` (from 1) of `entries`.
std::string UnreachableReason(std::span<const format::HelpIndexEntry> entries, int entry_number);

// Why the viewer cannot show `entry` right, or empty when it can. `record_count` is the number
// of records of KV.HLP.
std::string EntryContentFault(const format::HelpIndexEntry& entry, std::int64_t record_count);

// Why the viewer cannot read the index past `failure`.
std::string DescribeReadFailure(const helpset::IndexReadFailure& failure);

// What the viewer fails on, in the checker's words: the index's failure, where a lookup reads
// on into it, and each text it shows whose records it cannot page (outside KV.HLP, or more
// than it pages), once an entry. `record_count` is the number of records of KV.HLP.
std::vector<Finding> ViewerFailures(const helpset::HelpIndex& index, std::int64_t record_count);

}  // namespace kv::kvhc
