// The index search over the example index, in its one-entry-a-line and one-line forms, and
// over large indexes read a window at a time, where whole entries of other groups are stepped
// over at once: the same choice, the same failure and the same place in the file as reading
// them entry by entry.
#include "helpset/index_search.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/files.h"
#include "system/failure.h"

namespace kv::helpset {
namespace {

const std::string kExampleIndex =
    "1 0 1 12\n"
    "1 19 13 30\n"
    "1 21 43 8\n"
    "2 0 51 5\n"
    "2 19 56 25\n";
const std::string kExampleOnOneLine = "1,0,1,12,1,19,13,30,1,21,43,8,2,0,51,5,2,19,56,25";

struct LookupCase {
  std::int16_t group;
  std::int16_t key;
  int entry_number;      // 0: the group has no entry
  int next_number = -1;  // the number the reader gives after the lookup; -1 for the file's end
};

void ExpectLookups(const std::string& index, const std::vector<LookupCase>& cases) {
  for (const LookupCase& test : cases) {
    SCOPED_TRACE("group " + std::to_string(test.group) + " key " + std::to_string(test.key) +
                 " in \"" + index + "\"");
    pc::NumberReader reader(std::make_unique<pc::StringByteStream>(index));
    HelpIndexLookup lookup = SearchHelpIndex(reader, test.group, test.key);
    EXPECT_EQ(lookup.entry_number, test.entry_number);
    if (test.next_number < 0) {
      EXPECT_TRUE(reader.AtEnd());
    } else {
      ASSERT_FALSE(reader.AtEnd());
      EXPECT_EQ(reader.ReadNumber(), test.next_number);  // it read nothing past its choice
    }
  }
}

TEST(SearchHelpIndex, ChoosesAsTheExampleIndexShows) {
  const std::vector<LookupCase> cases = {
      {.group = 1, .key = 0, .entry_number = 1, .next_number = 1},
      {.group = 1, .key = 21, .entry_number = 3, .next_number = 2},
      {.group = 1, .key = 20, .entry_number = 1, .next_number = 2},  // the run ends at entry 4
      {.group = 2, .key = 0, .entry_number = 4, .next_number = 2},
      {.group = 2, .key = 22, .entry_number = 4},  // the file ends during the scan ahead
      {.group = 2, .key = 19, .entry_number = 5},
      {.group = 3, .key = 0, .entry_number = 0},
  };
  ExpectLookups(kExampleIndex, cases);
  ExpectLookups(kExampleOnOneLine, cases);
}

TEST(SearchHelpIndex, GivesTheChosenEntryWholeAndAnEmptyTextForAGroupWithoutEntries) {
  pc::NumberReader reader(std::make_unique<pc::StringByteStream>(kExampleIndex));
  EXPECT_EQ(SearchHelpIndex(reader, 1, 21).entry,
            (HelpIndexEntry{.group = 1, .option_key = 21, .first_record = 43, .line_count = 8}));
  pc::NumberReader again(std::make_unique<pc::StringByteStream>(kExampleIndex));
  EXPECT_EQ(SearchHelpIndex(again, 9, 0).entry.line_count, 0);
}

TEST(SearchHelpIndex, ReachesOnlyWhatTheArrangementAllows) {
  // A first entry whose key is not below the wanted one is taken, though entry 3 carries 21.
  ExpectLookups("1 25 1 12\n1 19 13 30\n1 21 43 8\n2 0 51 5\n",
                {{.group = 1, .key = 21, .entry_number = 1, .next_number = 1}});
  // A second run of group 1 after entry 5 is never reached.
  const std::string second_run = kExampleIndex + "1 23 81 4\n";
  for (std::int16_t key : {0, 19, 21, 23}) {
    pc::NumberReader reader(std::make_unique<pc::StringByteStream>(second_run));
    EXPECT_NE(SearchHelpIndex(reader, 1, key).entry_number, 6) << "key " << key;
  }
}

// A NumberReader's numbers without its step over whole entries: the search entry by entry.
class EntryByEntry {
 public:
  explicit EntryByEntry(pc::NumberReader& reader) : reader_(reader) {}
  bool AtEnd() { return reader_.AtEnd(); }
  std::int16_t ReadNumber() { return reader_.ReadNumber(); }

 private:
  pc::NumberReader& reader_;
};

// What a search shows: the entry chosen (or the failure's code), then what the reader gives
// next (the file's end, a number, or a failure's code).
std::string SearchOutcome(const std::string& index, std::int16_t group, std::int16_t key,
                          bool entry_by_entry,
                          pc::index_steps::StepOver steps = pc::index_steps::Widest()) {
  pc::NumberReader reader(std::make_unique<pc::SourceByteStream>(
      std::make_unique<pc::MemorySource>(std::make_shared<const std::string>(index), "KV.IDX")));
  reader.UseSteps(steps);
  std::string outcome;
  try {
    EntryByEntry plain(reader);
    const HelpIndexLookup lookup =
        entry_by_entry ? SearchHelpIndex(plain, group, key) : SearchHelpIndex(reader, group, key);
    outcome = "entry " + std::to_string(lookup.entry_number) + ": " +
              format::IndexEntryLine(lookup.entry);
  } catch (const system::RunFailure& failure) {
    return "failure " + std::to_string(failure.code());
  }
  try {
    outcome += reader.AtEnd() ? ", then the end" : ", then " + std::to_string(reader.ReadNumber());
  } catch (const system::RunFailure& failure) {
    outcome += ", then failure " + std::to_string(failure.code());
  }
  return outcome;
}

// Every routine this processor runs that steps over plain entries (16 bytes a vector, 32)
// chooses as the search entry by entry does, and leaves the reader at the same place.
void ExpectEveryStepAsEntryByEntry(const std::string& index, std::int16_t group, std::int16_t key) {
  const std::string entry_by_entry = SearchOutcome(index, group, key, true);
  for (std::size_t routine = 0; routine < pc::index_steps::Runnable().size(); ++routine) {
    EXPECT_EQ(SearchOutcome(index, group, key, false, pc::index_steps::Runnable()[routine]),
              entry_by_entry)
        << "the step routine " << routine;
  }
}

TEST(SearchHelpIndex, StepsOverLargeIndexesAsEntryByEntryWherePlainOrNot) {
  // After hundreds of entries of group 2 (across the reader's first windows of 4 and 64 KiB,
  // shifted byte by byte over more than 16), what ends the scan: the wanted entry, or anything the
  // whole rule reads otherwise or refuses.
  const std::vector<std::string> endings = {
      "1 0 7 70\n",
      "1 3 7 70\n2 0 1 1\n",
      "1,0,7,70",
      "2 0 1 x\n1 0 7 70\n",
      "2 0 1 40000\n",
      "2 0 1 -5\n1 0 7 1\n",
      "2 0 1 +5 1 0 7 1",
      "00002 0 1 1 1 0 7 1\n",
      "2 0 1 00001\n1 0 9 9",
      "2 0 1 1\x1a"
      "1 0 7 1",
      "2 0 1\n",
      "2,,1,1\n1 0 7 1\n",
      "2\t0\t1\t1\r\n1 0 7 1 ",
      "2 0 1 1 , 1 0 7 1",
      "2 0 1 1.5\n",
      "2 0 1 1          ,1 0 7 1",
      "2          ,0 1 1 1 0 7 1",
      "\n\n\n\n\n\n\n\n\n\n\n1 0 7 1",
      "2 0 1 9999 1 0 7 1",
      "2 0 1 32767 1 0 7 1",
      "2 0 1 32768 1 0 7 1",
      "2 0 1 99999 1 0 7 1",
      "2 0 1 000001 1 0 7 1",
      "2 0 1 12345678901234567890 1 0 7 1",
      "2 0 10000 1\n00001 0 7 1",
      "2 0 1 1 \r\n,1 0 7 1",
      "2 0 1 1,\r\n\t 1 0 7 1",
      "2 0 1 1\t,\t,1 0 7 1",
      "2 0 1 1 \x1a",
      "0001 0 7 1\n",
      "2,0,1,1,\n1,0,7,1",
      "2,0,1,1\n,1,0,7,1",
      "13 0 1 1\n12 0 7 1\n",        // a group whose first digit is the wanted one's
      "21 0 1 1 012 0 7 1 1 0 7 1",  // and one led by a zero
      "",
  };
  for (const std::string& ending : endings) {
    for (int shift = 0; shift < 17; ++shift) {
      std::string index(static_cast<std::size_t>(shift), ' ');
      for (int entry = 0; entry < 1200; ++entry)
        index += entry % 3 == 0 ? "2,0,1,1\n" : "2 0 1 1\n";
      index += ending;
      for (int entry = 0; entry < 20; ++entry) index += "3 0 1 1\n";  // the ending within a window
      for (const auto& [group, key] :
           {std::pair<std::int16_t, std::int16_t>{1, 0}, {1, 3}, {2, 0}, {3, 0}, {12, 0}}) {
        SCOPED_TRACE("ending \"" + ending + "\", shift " + std::to_string(shift) + ", group " +
                     std::to_string(group) + " key " + std::to_string(key));
        ExpectEveryStepAsEntryByEntry(index, group, key);
      }
    }
  }
}

TEST(SearchHelpIndex, StepsOverLargeIndexesAsEntryByEntryAtEveryPlaceOfAStep) {
  // Entries are stepped over many bytes at a time from a group's first digit: blanks before the
  // ending put what ends the scan at every place of such a step and across its end.
  const std::vector<std::string> endings = {
      "2 0 1 99999 1 0 7 1",   // a fifth digit, wherever it falls
      "2 0 1 12345\n1 0 7 1",  // a number of five digits the machine reads
      "2\t0\t1\t1\r\n1 0 7 1",
      "2\v0 1 1 1 0 7 1",  // bytes that are no blanks, next to those that are
      "2 0 1 1\f1 0 7 1",
      "2 0:1 1 1 0 7 1",  // and bytes that are no digits, next to those that are
      "2 0 1/1 1 0 7 1",       "2 0 1 1 1 0 7 1",
  };
  for (const std::string& ending : endings) {
    for (int place = 0; place < 72; ++place) {
      std::string index;
      for (int entry = 0; entry < 300; ++entry) index += "2 0 1 1\n";
      index += std::string(static_cast<std::size_t>(place), ' ') + ending;
      for (int entry = 0; entry < 20; ++entry) index += "3 0 1 1\n";
      for (const auto& [group, key] : {std::pair<std::int16_t, std::int16_t>{1, 0}, {3, 0}}) {
        SCOPED_TRACE("ending \"" + ending + "\", place " + std::to_string(place) + ", group " +
                     std::to_string(group));
        ExpectEveryStepAsEntryByEntry(index, group, key);
      }
    }
  }
}

TEST(SearchHelpIndex, StepsOverEntriesOfTheWidestPlainFormAcrossAWindowsEnd) {
  // Each number with the most blanks before it, four digits and the most blanks after it
  // before its comma: an entry of 88 bytes, shifted byte by byte across the reader's first
  // window, so that one of them ends past the window with every count of bytes left in it.
  const std::string blanks(8, ' ');
  const std::string widest_number = blanks + "2000" + blanks + " ,";
  std::string widest_entry;
  for (int field = 0; field < 4; ++field) widest_entry += widest_number;
  for (int shift = 0; shift < static_cast<int>(widest_entry.size()); ++shift) {
    std::string index(static_cast<std::size_t>(shift), '\n');
    for (int entry = 0; entry < 60; ++entry) index += widest_entry;
    index += "1 0 7 70\n";
    for (const auto& [group, key] : {std::pair<std::int16_t, std::int16_t>{1, 0}, {2000, 0}}) {
      SCOPED_TRACE("shift " + std::to_string(shift) + ", group " + std::to_string(group));
      ExpectEveryStepAsEntryByEntry(index, group, key);
    }
  }
}

}  // namespace
}  // namespace kv::helpset
