// The error handler: every message of the table, the missing-file paths, start-overs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/viewer_harness.h"

namespace kv::viewer {
namespace {

using headless::At;
using testing::ViewerHarness;

// Makes the viewer fail on purpose, by a chosen host screen call, a removed or unreachable file or
// a record past the end of the text, and checks what the user sees and where the run goes next. A
// failure with a code shows its rows, pauses, waits for a key and starts over at the overview; a
// missing help file waits once and returns to the host. The harness keeps the pages drawn and the
// prompt rows at each wait, and the scripted keys decide how far a run gets.
const std::string kOverviewOfGroup1 = "1 0 1 2\n1 19 3 1\n";

TEST(ErrorHandler, ShowsTheMessageAndCodeOfEachFailureAndStartsOver) {
  const std::vector<std::pair<std::int16_t, std::string>> cases = {
      {2, "SYNTAX ERROR"},
      {6, "OUT OF BOUNDS"},
      {7, "MEMORY OVERFLOW"},
      {9, "LAYER OVERFLOW"},
      {11, "DIVISION BY ZERO"},
      {25, "INTERFACE FAULT"},
      {27, "PRINTER NOT READY"},
      {52, "BAD FILE NAME"},
      {53, "FILE NOT FOUND"},
      {57, "DEVICE I/O ERROR"},
      {70, "DISK IS WRITE PROTECTED"},
      {71, "DISK IS NOT READY"},
      {62, ""},
      {1234, ""},
  };
  for (const auto& [code, message] : cases) {
    SCOPED_TRACE("code " + std::to_string(code));
    ViewerHarness run;
    // Group 1 has its overview in records 1 and 2 and the text for key 19 in record 3, so the
    // second PrintAt is the overview's last line.
    run.WriteHelpFiles(testing::LabelledRecords("T", 3), kOverviewOfGroup1);
    run.FailAt("PrintAt", 2, code);  // while the overview is drawn
    auto result = run.Run({At("k"), At("\x1b")});
    EXPECT_EQ(result.end, RunEnd::kDone);
    std::string code_text = std::to_string(code);
    std::string expected_wait = "wait | ";
    // A code without a message, such as 62 or 1234, leaves row 24 out and shows just the code on
    // row 25.
    if (!message.empty()) expected_wait += "24: " + message + " | ";
    expected_wait += "25: DOS Error #  " + code_text + "   Hit any key";
    auto waits = run.Waits();
    ASSERT_EQ(waits.size(), 2U);
    EXPECT_EQ(waits[0], expected_wait);
    // The start-over shows the overview again, and the error rows go under its page.
    ASSERT_EQ(run.Pages().size(), 2U);
    EXPECT_EQ(run.Pages()[1].size(), 2U);
    EXPECT_NE(run.trace.Text().find("pause 0 ms\nwait"), std::string::npos);
  }
}

TEST(ErrorHandler, SpacesTheCodeAsTheIntegerPrintDoes) {
  ViewerHarness run;
  run.WriteHelpFiles(testing::LabelledRecords("T", 3), kOverviewOfGroup1);
  run.FailAt("PrintAt", 1, 71);
  // No keys, so the run stops at the error prompt and leaves its rows on the screen to be read.
  run.Run({});
  EXPECT_EQ(run.screen.RowText(25).substr(0, 30), "DOS Error #  71   Hit any key ");
  // Printed in the colours in force: the first legend has not been drawn yet.
  EXPECT_EQ(run.screen.At(25, 1).background, 0);
  EXPECT_EQ(run.screen.At(25, 1).foreground, 15);
}

struct MissingCase {
  std::string name;
  std::int16_t drive_selector;
  bool files_on_b;
  std::string missing;  // KV.HLP or KV.IDX
  std::string message;
};

TEST(ErrorHandler, ReportsAMissingHelpFileByNameAndDriveAndReturnsToTheHost) {
  const std::vector<MissingCase> cases = {
      {"help text on A", 1, false, "KV.HLP",
       "File KV.HLP not found on drive A - can not proceed with HELP"},
      {"index on A", 1, false, "KV.IDX",
       "File KV.IDX not found on drive A - can not proceed with HELP"},
      {"help text on B", 2, true, "KV.HLP",
       "File KV.HLP not found on drive B - can not proceed with HELP"},
      {"index on B", 2, true, "KV.IDX",
       "File KV.IDX not found on drive B - can not proceed with HELP"},
      {"drive selector 5", 5, false, "",
       "File KV.HLP not found on drive A - can not proceed with HELP"},
      {"drive selector -1", -1, false, "",
       "File KV.HLP not found on drive A - can not proceed with HELP"},
  };
  for (const MissingCase& test : cases) {
    SCOPED_TRACE(test.name);
    ViewerHarness run;
    run.WriteHelpFiles(testing::LabelledRecords("T", 3), kOverviewOfGroup1, test.files_on_b);
    const testing::TempDir& drive = test.files_on_b ? run.drive_b() : run.current_drive();
    // The two odd drive selectors remove nothing: both files are there, and the run still reports
    // KV.HLP missing on drive A.
    if (!test.missing.empty()) std::filesystem::remove(drive.path() / test.missing);
    run.WriteBlock(1, test.drive_selector);
    auto result = run.Run({At("k")});
    EXPECT_EQ(result.end, RunEnd::kDone);
    // One wait, since a missing file ends in the return to the host and not in a start-over.
    ASSERT_EQ(run.Waits().size(), 1U);
    EXPECT_EQ(run.Waits()[0], "wait | 24: " + test.message + " | 25: Press any key");
    std::vector<std::uint8_t> expected_block = run.written_block();
    // The return flag is a 16-bit 1, low byte first; the rest of the block must stay as it was
    // written.
    expected_block[300] = 1;
    expected_block[301] = 0;
    EXPECT_EQ(run.BlockBytes(), expected_block);
    EXPECT_EQ(run.CountCalls("ScreenReset"), 2);
    // Where KV.HLP was removed, the run must not have created it by trying to open it.
    EXPECT_FALSE(std::filesystem::exists(drive.path() / "KV.HLP") && test.missing == "KV.HLP");
  }
}

TEST(ErrorHandler, StartsOverOnADriveThatIsNotReadyAndHandlesTheSecondFailureAlike) {
  ViewerHarness run;
  run.WriteHelpFiles(testing::LabelledRecords("T", 3), kOverviewOfGroup1, /*on_drive_b=*/true);
  run.WriteBlock(1, 2);
  run.SetDriveB(std::nullopt);
  auto result = run.Run({At("k"), At("k")});
  // Both keys go to restarts that fail again, so the third prompt finds the script used up and the
  // run does not reach the way out.
  EXPECT_EQ(result.end, RunEnd::kInputEnded);
  auto waits = run.Waits();
  ASSERT_EQ(waits.size(), 3U);
  const std::string not_ready = "wait | 24: DISK IS NOT READY | 25: DOS Error #  71   Hit any key";
  EXPECT_EQ(waits[0], not_ready);
  EXPECT_EQ(waits[1], not_ready);
  EXPECT_EQ(waits[2], not_ready);
  EXPECT_EQ(run.CountCalls("ScreenReset"), 1);  // the start-over does not prepare the screen again
  EXPECT_EQ(run.CountCalls("ScreenSetup"), 1);
}

TEST(ErrorHandler, BringsBackTheOverviewAfterAFailureInAnOptionsHelp) {
  ViewerHarness run;
  // Option 1 of group 1 points past the end of the help text file.
  run.WriteHelpFiles(testing::LabelledRecords("T", 3), "1 0 1 2\n1 19 900 2\n");
  auto result = run.Run({At(" "), At("1"), At("k"), At("\x1b")});
  EXPECT_EQ(result.end, RunEnd::kDone);
  auto waits = run.Waits();
  ASSERT_EQ(waits.size(), 4U);
  // The menu's prompt is still on row 23, because the error rows use 24 and 25; code 63 has no
  // message, so row 24 stays blank and is left out.
  EXPECT_EQ(waits[2], "wait | 23: " + std::string(14, ' ') +
                          "Select option by number; <ESC> - return to KORVELIN"
                          " | 25: DOS Error #  63   Hit any key");
  auto pages = run.Pages();
  ASSERT_EQ(pages.size(), 4U);  // overview, menu, the failed option page, overview again
  EXPECT_EQ(pages[3], pages[0]);
  EXPECT_NE(waits[3].find("SPACE BAR - options (if any)"), std::string::npos);
}

// The start-over looks up the overview (OptionKey 0), never the key of the menu's option base
// that the failed option left behind: an entry at that key is not shown in the overview's place.
TEST(ErrorHandler, StartsOverAtTheOverviewNotAtTheMenusOptionBase) {
  ViewerHarness run;
  // Group 1's options start at OptionKey 19 (option base 18); option 1 points past the end.
  run.WriteHelpFiles(testing::LabelledRecords("T", 3), "1 0 1 1\n1 18 2 1\n1 19 900 2\n");
  auto result = run.Run({At(" "), At("1"), At("k"), At("\x1b")});
  EXPECT_EQ(result.end, RunEnd::kDone);
  auto pages = run.Pages();
  ASSERT_EQ(pages.size(), 4U);  // overview, menu, the failed option page, overview again
  EXPECT_EQ(pages[0].front().text, "T line 1");
  EXPECT_EQ(pages[3], pages[0]);
}

TEST(ErrorHandler, AKeyTypedDuringThePauseEndsTheWaitAtOnce) {
  ViewerHarness run;
  run.WriteHelpFiles(testing::LabelledRecords("T", 3), kOverviewOfGroup1);
  run.FailAt("PrintAt", 1, 57);
  run.Run({headless::DuringPause("k"), At("\x1b")});
  EXPECT_EQ(run.Waits().size(), 1U);  // only the overview's legend after the start-over
  EXPECT_EQ(run.device.pauses(), 1);
}

TEST(ErrorHandler, RestartsWithTheIndexStillOpenAndReadsItFromTheStart) {
  ViewerHarness run;
  run.WriteHelpFiles(testing::LabelledRecords("T", 3), kOverviewOfGroup1);
  run.FailAt("PrintAt", 1, 57);  // the index is open while the overview is drawn
  run.Run({At("k"), At("\x1b")});
  ASSERT_EQ(run.Pages().size(), 2U);
  // Reading on from where the failure left the index would meet the entry for key 19 first, take
  // it and show record 3.
  EXPECT_EQ(run.Pages()[1].front().text, "T line 1");
}

}  // namespace
}  // namespace kv::viewer
