// The help files on disk, as the viewer reads them and kvhc writes them: their names, the
// record layout of KV.HLP, the numbers of an entry of KV.IDX and the limits the viewer's 16-bit
// arithmetic sets. Every part of the program takes these facts from here and nowhere else.
//
// KV.HLP is a plain run of 80-byte records numbered from 1, record r at bytes (r - 1) * 80 to
// r * 80 - 1: a 79-byte text field, one display line drawn as stored, and one byte the viewer
// never looks at. KV.IDX holds decimal numbers, four to an entry: group, option key, first
// record, line count.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::format {

// The names on a drive; the viewer matches them regardless of letter case.
inline constexpr std::string_view kHelpFileName = "KV.HLP";
inline constexpr std::string_view kIndexFileName = "KV.IDX";

// One record of KV.HLP: the text field, then the byte that is not interpreted.
inline constexpr int kRecordLength = 80;
inline constexpr int kTextFieldLength = 79;
static_assert(kTextFieldLength == kRecordLength - 1);

// The last record an index entry can name: a first record is a 16-bit signed number.
inline constexpr std::int32_t kLastRecord = 32767;
// The longest text the viewer pages within its 16-bit arithmetic.
inline constexpr std::int32_t kMostPagedLines = 32752;

// One entry of KV.IDX, its four numbers in file order.
struct HelpIndexEntry {
  std::int16_t group = 0;
  std::int16_t option_key = 0;    // 0 for a group's overview, OptionBase + option number else
  std::int16_t first_record = 0;  // from 1
  std::int16_t line_count = 0;
  friend bool operator==(const HelpIndexEntry&, const HelpIndexEntry&) = default;
};

// The four numbers of an entry, in file order: what the viewer's reader, kvhc's reader and
// checks, the entries seen as numbers and kvhc's writer all go by.
struct IndexEntryField {
  std::string_view name;
  std::int16_t HelpIndexEntry::*member;
};
inline constexpr std::array<IndexEntryField, 4> kIndexEntryFields = {{
    {.name = "group", .member = &HelpIndexEntry::group},
    {.name = "option key", .member = &HelpIndexEntry::option_key},
    {.name = "first record", .member = &HelpIndexEntry::first_record},
    {.name = "line count", .member = &HelpIndexEntry::line_count},
}};
inline constexpr std::size_t kNumbersPerEntry = kIndexEntryFields.size();

// Reads the next entry from anything with ReadNumber() (the index as the viewer reads it, or
// entries in memory); a failing read goes on out of it.
template <typename Numbers>
HelpIndexEntry ReadHelpIndexEntry(Numbers& numbers) {
  HelpIndexEntry entry;
  for (const IndexEntryField& field : kIndexEntryFields) entry.*field.member = numbers.ReadNumber();
  return entry;
}

// One entry as kvhc writes it: its four numbers in file order, between commas, on a line.
inline std::string IndexEntryLine(const HelpIndexEntry& entry) {
  std::string line;
  for (const IndexEntryField& field : kIndexEntryFields) {
    if (!line.empty()) line += ',';
    line += std::to_string(entry.*field.member);
  }
  return line + "\n";
}

}  // namespace kv::format
