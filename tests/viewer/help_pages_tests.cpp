// Paging of help texts: the table of pages for each line count, alone and through a run.
#include "viewer/help_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/viewer_harness.h"

namespace kv::viewer {
namespace {

using headless::At;

// Checks how a help text of a given line count is cut into pages, first by asking the pager and
// its plan directly, then by running the viewer and reading what it printed. One table of expected
// pages serves both, so the pager and the drawn screen are held to the same numbers. In a run the
// line count comes from the index entry for group 3, and Enter turns the pages until the first one
// returns.
struct PagingCase {
  std::int16_t line_count;
  std::vector<PageView> pages;
};

// A text of up to 23 lines is one page, centred by (23 - n) / 2 + 1: 10 lines start at row 7. A
// longer text moves on in even steps: 47 lines give 3 pages in steps of 16, so page 1 holds 1 to
// 16 from row 4, page 2 ends at 32 and reaches back 23 lines to 10, and page 3 is cut at 47 but
// still starts at 48 - 22 = 26.
const std::vector<PagingCase> kPagingTable = {
    {0, {{1, 0, 12}}},
    {1, {{1, 1, 12}}},
    {2, {{1, 2, 11}}},
    {10, {{1, 10, 7}}},
    {22, {{1, 22, 1}}},
    {23, {{1, 23, 1}}},
    {24, {{1, 12, 6}, {2, 24, 1}}},
    {25, {{1, 13, 6}, {4, 25, 1}}},
    {30, {{1, 15, 5}, {8, 30, 1}}},
    {46, {{1, 23, 1}, {24, 46, 1}}},
    {47, {{1, 16, 4}, {10, 32, 1}, {26, 47, 1}}},
    {70, {{1, 18, 3}, {14, 36, 1}, {32, 54, 1}, {50, 70, 1}}},
};

TEST(HelpPager, PagesEveryLineCountOfTheTableAndStartsOverAfterTheLastPage) {
  for (const PagingCase& test : kPagingTable) {
    SCOPED_TRACE("n = " + std::to_string(test.line_count));
    HelpPager pager(test.line_count);
    const bool long_text = test.pages.size() > 1;
    for (std::size_t page = 0; page < test.pages.size(); ++page) {
      SCOPED_TRACE("page " + std::to_string(page + 1));
      EXPECT_EQ(pager.Current(), test.pages[page]);
      const data::KeyLegend* legend = !long_text                     ? &data::kOverviewLegend
                                      : page + 1 < test.pages.size() ? &data::kContinueLegend
                                                                     : &data::kStartOverLegend;
      // Compares addresses, so the pager must hand out the shared legend itself and not an equal
      // copy.
      EXPECT_EQ(&pager.Legend(), legend);
      const auto& keys = pager.Legend().keys;
      EXPECT_EQ(std::find(keys.begin(), keys.end(), data::kEnterKey) != keys.end(), long_text);
      pager.Advance();
    }
    // For a one-page text this also shows that advancing stays on that page.
    EXPECT_EQ(pager.Current(), test.pages.front());
  }
}

TEST(HelpPager, LinesPerPageIsTheCeilingOfAnEvenShareForEveryLineCount) {
  // Runs to the largest 16-bit line count; n is an int because a 16-bit counter could not pass
  // that limit and the loop would not end.
  for (int n = 24; n <= 32767; ++n) {
    LongTextPlan plan = PlanLongText(n);
    int pages = (n + 22) / 23;
    ASSERT_EQ(plan.page_count, pages) << "n = " << n;
    ASSERT_EQ(plan.lines_per_page, (n + pages - 1) / pages) << "n = " << n;
  }
}

TEST(ShowHelp, DrawsThePagesOfTheTableWithTheirLegends) {
  for (const PagingCase& test : kPagingTable) {
    SCOPED_TRACE("n = " + std::to_string(test.line_count));
    testing::ViewerHarness run;
    run.WriteHelpFiles(testing::LabelledRecords("T", 70),
                       "3 0 1 " + std::to_string(test.line_count) + "\n");
    run.WriteBlock(3, 1);
    const bool long_text = test.pages.size() > 1;
    // Enter through every page and once more (back to the first, or ignored), then Escape.
    std::vector<headless::ScriptedKey> script(test.pages.size(), At("\r"));
    script.push_back(At("\x1b"));
    EXPECT_EQ(run.Run(script).end, RunEnd::kDone);

    std::vector<PageView> expected = test.pages;
    // A short text ignores Enter, so it is drawn once; a long one comes round, as 3 Enters on 47
    // lines draw 4 pages.
    if (long_text) expected.push_back(test.pages.front());
    auto pages = run.Pages();
    ASSERT_EQ(pages.size(), expected.size());
    for (std::size_t page = 0; page < expected.size(); ++page) {
      std::vector<testing::ViewerHarness::PrintedLine> lines;
      for (int line = expected[page].first_line; line <= expected[page].last_line; ++line) {
        lines.push_back({expected[page].first_row + line - expected[page].first_line, 1,
                         "T line " + std::to_string(line)});
      }
      EXPECT_EQ(pages[page], lines) << "page " << page + 1;
    }
    auto waits = run.Waits();
    ASSERT_FALSE(waits.empty());
    if (!long_text) {
      for (const std::string& wait : waits) EXPECT_NE(wait.find("SPACE BAR - options"), wait.npos);
      EXPECT_EQ(waits.back().find("<CR>"), std::string::npos);
    } else {
      // The wait before the last stands at the final page and the last one at page 1 again.
      EXPECT_NE(waits[waits.size() - 2].find("<CR> - start over;"), std::string::npos);
      EXPECT_NE(waits.back().find("<CR> - continue;"), std::string::npos);
    }
  }
}

TEST(ShowHelp, PassesAllSeventyNineColumnsOfARecordAndNeverItsLastByte) {
  testing::ViewerHarness run;
  run.WriteHelpFiles(testing::HelpRecord("trailing  ", 'X') + testing::HelpRecord("y", 'Z'),
                     "3 0 1 2\n");
  run.WriteBlock(3, 1);
  run.Run({At("\x1b")});
  std::vector<std::string> texts;
  for (const headless::HostCall& call : run.host.calls()) {
    if (call.name == "PrintAt") texts.push_back(call.text);
  }
  ASSERT_EQ(texts.size(), 2U);
  // 8 characters and 71 blanks make the 79 columns; the X in the record's last byte is not passed
  // on.
  EXPECT_EQ(texts[0], "trailing" + std::string(71, ' '));
  EXPECT_EQ(texts[1].size(), 79U);
  EXPECT_EQ(texts[1].find('Z'), std::string::npos);
}

TEST(ShowHelp, ALineCountBelowOneDrawsAnEmptyPageUnderTheOverviewLegend) {
  testing::ViewerHarness run;
  run.WriteHelpFiles(testing::LabelledRecords("T", 3), "3 0 1 -5\n");
  run.WriteBlock(3, 1);
  run.Run({At("\r"), At("\x1b")});
  EXPECT_EQ(run.CountCalls("PageBegin"), 1);
  EXPECT_EQ(run.CountCalls("PrintAt"), 0);
  EXPECT_EQ(run.CountCalls("PageEnd"), 1);
  EXPECT_NE(run.Waits().front().find("SPACE BAR - options (if any)"), std::string::npos);
}

}  // namespace
}  // namespace kv::viewer
