// The index search over the example index, in its one-entry-a-line and one-line forms.
#include "helpset/index_search.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/files.h"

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

}  // namespace
}  // namespace kv::helpset
