// Turning keys into option numbers, and choosing options in a run.
#include "viewer/option_select.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/viewer_harness.h"

namespace kv::viewer {
namespace {

using headless::At;

// Checks the mapping from a typed key to an option number, then the same choice in viewer runs,
// where the number becomes a key to look up in the help index. A key that names no option of the
// current menu is dropped, and the menu waits again without being redrawn.
struct KeyCase {
  std::string key;
  std::int16_t option_count;
  int option;  // 0: the key is dropped
};

// Digits pick the options of a menu of up to nine; from ten options on, A (or a) is option 10.
TEST(OptionForKey, MapsDigitsAndForLongMenusLetters) {
  const std::string f1 = pc::ExtendedKey(59);
  const std::vector<KeyCase> cases = {
      {"1", 2, 1},   {"2", 2, 2},   {"3", 2, 0},   {"9", 2, 0},     {"0", 2, 0},   {"a", 2, 0},
      {" ", 2, 0},   {"\r", 2, 0},  {f1, 2, 0},    {"!", 2, 0},     {"", 2, 0},    {"8", 8, 8},
      {"9", 8, 0},   {"A", 8, 0},   {"1", 12, 1},  {"9", 12, 9},    {"A", 12, 10}, {"B", 12, 11},
      {"C", 12, 12}, {"a", 12, 10}, {"b", 12, 11}, {"c", 12, 12},   {"D", 12, 0},  {"d", 12, 0},
      {"0", 12, 0},  {":", 12, 0},  {"@", 12, 0},  {"[", 12, 0},    {"`", 12, 0},  {"{", 12, 0},
      {f1, 12, 0},   {"Z", 35, 35}, {"z", 35, 35}, {"\x1b", 12, 0}, {"9", 9, 9},   {":", 9, 0},
      {"A", 9, 0},   {"9", 10, 9},  {"A", 10, 10}, {"a", 10, 10},   {":", 10, 0},  {"B", 10, 0},
      {"b", 10, 0},
  };
  for (const KeyCase& test : cases) {
    SCOPED_TRACE("key " + headless::DescribeKey(test.key) + " with " +
                 std::to_string(test.option_count) + " options");
    std::optional<std::int16_t> option = OptionForKey(test.key, test.option_count);
    EXPECT_EQ(option.value_or(0), test.option);
  }
}

TEST(SelectOption, ShowsTheHelpOfTheGroupsOptionKeyAndDropsOtherKeys) {
  testing::ViewerHarness run;
  // Group 5 (OptionBase 23, two options) and group 7 share keys; only group 5's count.
  run.WriteHelpFiles(testing::LabelledRecords("T", 6),
                     "7 0 1 1\n7 25 2 1\n5 0 3 1\n5 24 4 1\n5 25 5 1\n");
  run.WriteBlock(5, 1);
  auto result = run.Run({At(" "), At("3"), At("0"), At(" "), At("\r"), At("2"), At("\x1b")});
  EXPECT_EQ(result.end, RunEnd::kDone);
  auto pages = run.Pages();
  ASSERT_EQ(pages.size(), 3U);  // overview, menu, option 2
  EXPECT_EQ(pages[0].front().text, "T line 3");
  // Option 2 looks up key 23 + 2 = 25 under group 5 and gets record 5; matching the key alone
  // would stop at group 7's record 2.
  EXPECT_EQ(pages[2].front().text, "T line 5");
}

TEST(SelectOption, TakesADigitTypedWhileTheMenuIsDrawn) {
  testing::ViewerHarness run;
  run.WriteHelpFiles(testing::LabelledRecords("T", 3), "1 0 1 1\n1 21 2 1\n");
  run.WriteBlock(1, 1);
  // Unlike a help page, the menu does not flush the keyboard before its prompt, so the 3 typed
  // meanwhile is taken.
  run.Run({At(" "), headless::DuringPage("3"), At("\x1b")});
  ASSERT_EQ(run.Pages().size(), 3U);
  EXPECT_EQ(run.Pages()[2].front().text, "T line 2");
  EXPECT_EQ(run.Waits().size(), 2U);  // the overview's legend and the option's: none at the menu
}

}  // namespace
}  // namespace kv::viewer
