// The public headless run: the screen at every wait, in order; the keys typed one at each wait;
// the block never written; the host that leaving would start; every page of a text.
#include "viewer/headless_run.h"

#include <gtest/gtest.h>

#include "data/group_table.h"
#include "pc/handover_block.h"
#include "support/viewer_harness.h"
#include "viewer/help_pages.h"
#include "viewer/option_select.h"

namespace kv::viewer {
namespace {

std::vector<std::uint8_t> Block(std::int16_t group) {
  return pc::HandoverBlock::Compose(group, 1);
}

class HeadlessRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Group 1: a 3-line overview and option 3 (key 21) of 30 lines, two pages.
    drive_.Write("KV.HLP",
                 testing::LabelledRecords("overview", 3) + testing::LabelledRecords("rect", 30));
    drive_.Write("kv.idx", "1,0,1,3\n1,21,4,30\n");
  }
  HeadlessOutcome Run(std::vector<std::uint8_t> block, std::vector<std::string> keys) {
    return RunHeadless({.block = std::move(block), .keys = keys, .pause_ms = 60000},
                       pc::Drives({.current_directory = drive_.path(), .drive_b = {}}));
  }
  testing::TempDir drive_;
};

TEST_F(HeadlessRunTest, TheScreenAtEveryWaitUntilTheKeysAreUsedUp) {
  HeadlessOutcome outcome = Run(Block(1), KeysToPage(3, 2));
  EXPECT_EQ(outcome.result.end, RunEnd::kInputEnded);
  EXPECT_FALSE(outcome.host_program.has_value());
  ASSERT_EQ(outcome.screens.size(), 4u);  // overview, menu, both pages of option 3
  EXPECT_EQ(outcome.screens[0].TrimmedRow(11), "overview line 1");
  EXPECT_EQ(outcome.screens[1].TrimmedRow(1), "D R A W");
  EXPECT_EQ(outcome.screens[1].TrimmedRow(23).substr(14),
            "Select option by number; <ESC> - return to KORVELIN");
  EXPECT_EQ(outcome.screens[2].TrimmedRow(5), "rect line 1");
  EXPECT_EQ(outcome.screens[3].TrimmedRow(1), "rect line 8");
  EXPECT_EQ(outcome.screens[3].TrimmedRow(25).substr(0, 40),
            "<ESC> - return to KORVELIN; <CR> - start");
}

TEST_F(HeadlessRunTest, LeavingRecordsTheHostAndAFailureTakesNoRealPause) {
  HeadlessOutcome left = Run(Block(1), {" ", "\x1b"});
  EXPECT_EQ(left.result.end, RunEnd::kDone);
  EXPECT_EQ(left.host_program, std::optional<std::string>("KV3.EXE"));
  EXPECT_EQ(left.screens.size(), 2u);

  // A record outside KV.HLP: the error prompt after a pause of a minute, taken at once.
  drive_.Write("kv.idx", "1,0,90,3\n");
  HeadlessOutcome failed = Run(Block(1), {"x"});
  ASSERT_EQ(failed.screens.size(), 2u);
  EXPECT_NE(failed.screens[0].TrimmedRow(25).find("DOS Error #  63"), std::string::npos)
      << failed.screens[0].Text();

  EXPECT_THROW(Run(std::vector<std::uint8_t>(10), {}), pc::HandoverError);
  // Groups 11 and 12 go back to the host before any wait.
  HeadlessOutcome straight_back = Run(Block(11), {});
  EXPECT_TRUE(straight_back.screens.empty());
  EXPECT_EQ(straight_back.result.end, RunEnd::kDone);
}

TEST(KeysToPage, TheKeysOfEveryOptionAreTheOnesThatPickIt) {
  for (std::int16_t count : {std::int16_t{8}, std::int16_t{35}}) {
    for (std::int16_t option = 1; option <= count; ++option) {
      SCOPED_TRACE("option " + std::to_string(option) + " of " + std::to_string(count));
      std::vector<std::string> keys = KeysToPage(option, 3);
      ASSERT_EQ(keys.size(), 4u);
      EXPECT_EQ(keys[0], " ");
      EXPECT_EQ(OptionForKey(keys[1], count), option);
      EXPECT_EQ(keys[2], "\r");
    }
  }
  EXPECT_EQ(KeysToPage(0, 1), std::vector<std::string>{});
}

TEST(AllPages, EveryPageAsEnterBringsThemUp) {
  std::vector<PageView> seventy = AllPages(70);
  ASSERT_EQ(seventy.size(), 4u);
  EXPECT_EQ(seventy[0], (PageView{.first_line = 1, .last_line = 18, .first_row = 3}));
  EXPECT_EQ(seventy[3], (PageView{.first_line = 50, .last_line = 70, .first_row = 1}));
  EXPECT_EQ(AllPages(23).size(), 1u);
  EXPECT_EQ(AllPages(24).size(), 2u);
  EXPECT_EQ(AllPages(0),
            (std::vector<PageView>{{.first_line = 1, .last_line = 0, .first_row = 12}}));
  EXPECT_EQ(AllPages(32752).size(), static_cast<std::size_t>(PlanLongText(32752).page_count));
}

}  // namespace
}  // namespace kv::viewer
