// The help index lookup: from a group and an OptionKey to the HelpIndexEntry whose text is
// shown. The search is one implementation, used by the viewer and by the help compiler's
// checker alike; it reads numbers from anything with AtEnd() and ReadNumber(). A reader that
// can also step over whole entries of other groups at once (SkipGroupsNotStartingWith, as
// pc::NumberReader does) is let do so, with the same result: a large index costs little more
// than a small one.
//
// Arrangement it relies on: it reads only the first run of consecutive entries of the group,
// and takes the run's first entry whenever its key is not below the wanted key (so key 0 is
// always the first entry); otherwise only an entry of the run whose key equals the wanted key.
#pragma once

#include <cstdint>

#include "helpset/format.h"

namespace kv::helpset {

using format::HelpIndexEntry;

struct HelpIndexLookup {
  HelpIndexEntry entry;
  // Position in the index (from 1) of the chosen entry; 0 when the group has no entry, in
  // which case `entry` is an empty text (first record 1, line count 0).
  int entry_number = 0;
};

// Reads `numbers` from where it stands (the index's start) up to and including the chosen
// entry, or to its end, and never past it.
template <typename Numbers>
HelpIndexLookup SearchHelpIndex(Numbers& numbers, std::int16_t group, std::int16_t key) {
  static_assert(format::kIndexEntryFields[0].member == &HelpIndexEntry::group,
                "an entry's group is its first number");
  constexpr int kFields = static_cast<int>(format::kNumbersPerEntry);
  HelpIndexLookup result;
  int read = 0;
  while (!numbers.AtEnd()) {
    if constexpr (requires { numbers.SkipGroupsNotStartingWith(group, kFields); }) {
      read += numbers.SkipGroupsNotStartingWith(group, kFields);
      if (numbers.AtEnd()) break;
    }
    HelpIndexEntry current = format::ReadHelpIndexEntry(numbers);
    ++read;
    if (current.group != group) continue;
    result = {.entry = current, .entry_number = read};
    if (current.option_key >= key) return result;
    // The run's first entry has a key below the wanted one: look for the key further down.
    while (!numbers.AtEnd()) {
      HelpIndexEntry ahead = format::ReadHelpIndexEntry(numbers);
      ++read;
      if (ahead.group != group) return result;
      if (ahead.option_key == key) return {.entry = ahead, .entry_number = read};
    }
    return result;
  }
  result.entry = {.group = group, .option_key = key, .first_record = 1, .line_count = 0};
  return result;
}

}  // namespace kv::helpset
