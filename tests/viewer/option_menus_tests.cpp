// The fourteen option menus as drawn after the overview, and the groups without options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/viewer_harness.h"

namespace kv::viewer {
namespace {

using headless::At;
using testing::ViewerHarness;

// Opens the option menus through complete viewer runs and compares the printed lines with tables
// of titles, rows and texts. A run writes a small help set and a handover block for one group,
// shows the overview, and the space bar then brings up either the menu or, for a group without
// options, a changed legend. The harness groups the printed lines by page, so page 0 is the
// overview and page 1 the menu.
struct MenuCase {
  std::int16_t group;
  std::string title;
  int title_row;
  // One row for each printed line, not for each option: group 6 has 4 options on 5 rows, as ACTV
  // continues option 3 on row 13.
  std::vector<int> option_rows;
};

// The heading stands 2 rows under the title and the first option 4 rows under it, as in group 2
// with rows 4, 6 and 8. Groups 3 and 18 are absent because they have no options.
const std::vector<MenuCase> kMenus = {
    {1, "D R A W", 1, {5, 6, 7, 8, 9, 10, 11, 12}},
    {2, "Z O O M", 4, {8, 10, 12, 14}},
    {4, "G R I D", 7, {11, 13, 15}},
    {5, "C H A N G E", 7, {11, 13}},
    {6, "V I E W", 4, {8, 10, 12, 13, 15}},
    {7, "M O V E", 10, {14, 16}},
    {8, "C O P Y", 3, {7, 8, 10, 12}},
    {9, "E D I T", 1, {5, 7, 9, 11, 13}},
    {10, "R O T A T E", 7, {11, 13, 15}},
    {13, "S Y M B O L", 4, {8, 10, 12, 14, 16}},
    {14, "F I L E", 1, {5, 7, 9, 11, 13, 15, 17, 19}},
    {15, "P L O T", 10, {14, 16}},
    {16, "D E L E T E", 7, {11, 13, 15}},
    {17, "F I N D", 4, {8, 10}},
};

// Full texts for the menus with continuation lines, shared lines and the longest line.
const std::vector<std::pair<std::int16_t, std::vector<std::string>>> kMenuTexts = {
    {6,
     {"1.     FIT    ( fit picture to screen )", "2.     REDO   ( redraw )",
      "3.     ALL    ( all layers visible )", "       ACTV   ( only active layer visible )",
      "4.     LAY    ( layer )"}},
    {8,
     {"1.     MAKE", "       SYM    ( make symbol )", "2.     WIN    ( window )",
      "3.     IDEN   ( identify )"}},
    {2,
     {"1.     ORGN   ( origin )", "2.     WIN    ( window )", "3.    IN/OUT  ( in or out )",
      "4.     SIZE   ( change size )"}},
    {14,
     {"1.     DIR    ( check directory )", "2.     LOAD   ( load a file )",
      "3.     PACK   ( pack database )", "4.     SAVE   ( save current data )",
      "5.     BKUP   ( backup file )", "6.     ZAP    ( erase current job )",
      "7.     ERAS   ( erase disk files )", "8.     QUIT   ( clear job & go to MS/DOS )"}},
};

ViewerHarness::PrintedLine Line(int row, int column, std::string text) {
  return {row, column, std::move(text)};
}

// A run of `group` that opens its menu and leaves at the SelectPrompt.
void RunToMenu(ViewerHarness& run, std::int16_t group) {
  // The index needs no option entries, since drawing the menu takes none from it.
  run.WriteHelpFiles(testing::LabelledRecords("overview", 1), std::to_string(group) + " 0 1 1\n");
  run.WriteBlock(group, 1);
  // A fatal assertion ends just this helper; the calling test goes on to its own checks.
  ASSERT_EQ(run.Run({At(" "), At("\x1b")}).end, RunEnd::kDone);
}

TEST(ShowOptionMenu, DrawsEachOfTheFourteenMenusInOnePage) {
  for (const MenuCase& menu : kMenus) {
    SCOPED_TRACE("group " + std::to_string(menu.group));
    ViewerHarness run;
    RunToMenu(run, menu.group);
    auto pages = run.Pages();
    ASSERT_EQ(pages.size(), 2U);  // the overview, then the menu: one PageBegin and PageEnd each
    EXPECT_EQ(run.CountCalls("PageEnd"), 2);
    const auto& lines = pages[1];
    // The two extra lines are the title and the heading, printed before the options.
    ASSERT_EQ(lines.size(), menu.option_rows.size() + 2);
    EXPECT_EQ(lines[0], Line(menu.title_row, 1, menu.title));
    EXPECT_EQ(lines[1], Line(menu.title_row + 2, 1, "Options are:"));
    for (std::size_t i = 0; i < menu.option_rows.size(); ++i) {
      EXPECT_EQ(lines[i + 2].row, menu.option_rows[i]);
      EXPECT_EQ(lines[i + 2].column, 15);
      // From column 15, 43 characters end at column 57.
      EXPECT_LE(lines[i + 2].text.size(), 43U);
    }
    // The SelectPrompt under the menu, rows 24 and 25 as the page left them.
    EXPECT_EQ(run.Waits().back(), "wait | 23: " + std::string(14, ' ') +
                                      "Select option by number; <ESC> - return to KORVELIN");
  }
  for (const auto& [group, texts] : kMenuTexts) {
    SCOPED_TRACE("texts of group " + std::to_string(group));
    ViewerHarness run;
    RunToMenu(run, group);
    std::vector<std::string> shown;
    for (std::size_t i = 2; i < run.Pages()[1].size(); ++i) shown.push_back(run.Pages()[1][i].text);
    EXPECT_EQ(shown, texts);
  }
}

TEST(ShowOptionMenu, DrawsTheSameMenuAgainAfterEachOptionsHelp) {
  ViewerHarness run;
  run.WriteHelpFiles(testing::LabelledRecords("T", 3), "1 0 1 1\n1 21 2 1\n");
  run.WriteBlock(1, 1);
  // Option 3 of group 1 looks up key 21, as the group's keys start at 19 for option 1; the space
  // bar on that page goes back to the menu.
  run.Run({At(" "), At("3"), At(" "), At("\x1b")});
  auto pages = run.Pages();
  ASSERT_EQ(pages.size(), 4U);
  EXPECT_EQ(pages[2], std::vector{Line(12, 1, "T line 2")});
  EXPECT_EQ(pages[3], pages[1]);
}

TEST(ShowNoOptions, LeavesTheOverviewUpAndAnswersOnlyEscape) {
  for (std::int16_t group : {3, 18}) {
    SCOPED_TRACE("group " + std::to_string(group));
    ViewerHarness run;
    run.WriteHelpFiles(testing::LabelledRecords("T", 1), std::to_string(group) + " 0 1 1\n");
    run.WriteBlock(group, 1);
    // The first space bar leaves the overview for the no-options legend; the next four keys, a
    // digit and an extended key among them, are dropped there with a new wait after each.
    auto result =
        run.Run({At(" "), At(" "), At("\r"), At("1"), At(platform::ExtendedKey(72)), At("\x1b")});
    EXPECT_EQ(result.end, RunEnd::kDone);
    EXPECT_EQ(run.CountCalls("PageBegin"), 1);  // nothing drawn after the overview
    auto waits = run.Waits();
    ASSERT_EQ(waits.size(), 6U);
    EXPECT_EQ(waits.back(), "wait | 25: <ESC> - return to KORVELIN  (no options)");
    EXPECT_EQ(run.chain.calls.size(), 1U);
  }
}

TEST(ShowNoOptions, TakesAKeyTypedBeforeItsLegend) {
  ViewerHarness run;
  run.WriteHelpFiles(testing::LabelledRecords("T", 1), "18 0 1 1\n");
  run.WriteBlock(18, 1);
  // Escape typed right after the space bar waits through the dispatch and answers the legend.
  EXPECT_EQ(run.Run({At(" "), headless::RightAfter("\x1b")}).end, RunEnd::kDone);
  // The one wait is the overview's: no flush stands between the space bar and the second legend,
  // so the Escape is still there to be read.
  EXPECT_EQ(run.Waits().size(), 1U);
}

}  // namespace
}  // namespace kv::viewer
