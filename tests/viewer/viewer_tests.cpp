// The viewer's runs: the typical request as one trace, the groups that go straight back, the
// handover block after every kind of run, the depth of the stack, the ways out, and the fourteen
// option menus and the groups without options as drawn after the overview.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/viewer_harness.h"

namespace kv::viewer {
namespace {

using headless::At;
using testing::ViewerHarness;

// Runs the viewer from its handover block to its end and checks the calls on the host screen, the
// waits, the block on disk and the start of the host. A run resets and sets up the screen, shows
// the group's overview, moves between menu and option pages by key, and on leaving resets the
// screen, sets the return flag in the block and chains to the host, in that order. A run that ends
// by a used-up script or by an exception from the console device leaves the block and the host
// alone.
std::vector<std::uint8_t> WithReturnFlag(std::vector<std::uint8_t> bytes) {
  // Bytes 300 and 301 hold the flag as a 16-bit number, low byte first, so this writes 1.
  bytes[300] = 1;
  bytes[301] = 0;
  return bytes;
}

TEST(ViewerRun, TheTypicalRequestMakesTheseCallsAndPrompts) {
  ViewerHarness run;
  // Record 1 is the overview and record 2 the text for key 21, which option 3 of group 1 looks up.
  run.WriteHelpFiles(testing::HelpRecord("DRAW overview") + testing::HelpRecord("RECT help"),
                     "1 0 1 1\n1 21 2 1\n");
  run.WriteBlock(1, 1);
  auto result = run.Run({At(" "), At("3"), At(" "), At("\x1b")});
  EXPECT_EQ(result.end, RunEnd::kDone);
  // The trace as the headless console and host screen record it: each call, each wait with the
  // prompt row it waits at, each key read. A help line is printed as its record's whole text
  // field, 79 columns, blanks and all.
  const std::vector<std::string> expected = {
      "ScreenReset()",
      "ScreenSetup(0, 3, 0, 0)",
      "PageBegin(1)",
      "PrintAt(\"DRAW overview                                                                  "
      "\", 12, 1, 0, 15, 1)",
      "PageEnd(1)",
      "wait | 25: <ESC> - return to KORVELIN; SPACE BAR - options (if any)",
      "read <SPACE>",
      "PageBegin(1)",
      "PrintAt(\"D R A W\", 1, 1, 0, 15, 1)",
      "PrintAt(\"Options are:\", 3, 1, 0, 15, 1)",
      "PrintAt(\"1.     ALIN   ( straight lines )\", 5, 15, 0, 15, 1)",
      "PrintAt(\"2.     DLIN   ( angled lines )\", 6, 15, 0, 15, 1)",
      "PrintAt(\"3.     RECT   ( rectangles )\", 7, 15, 0, 15, 1)",
      "PrintAt(\"4.     CIRC   ( circles )\", 8, 15, 0, 15, 1)",
      "PrintAt(\"5.     ARCS   ( arcs )\", 9, 15, 0, 15, 1)",
      "PrintAt(\"6.     ERAS   ( erase )\", 10, 15, 0, 15, 1)",
      "PrintAt(\"7.     TEXT   ( text )\", 11, 15, 0, 15, 1)",
      "PrintAt(\"8.     WIDE   ( line width )\", 12, 15, 0, 15, 1)",
      "PageEnd(1)",
      "wait | 23:               Select option by number; <ESC> - return to KORVELIN",
      "read \"3\"",
      "PageBegin(1)",
      "PrintAt(\"RECT help                                                                      "
      "\", 12, 1, 0, 15, 1)",
      "PageEnd(1)",
      "wait | 25: <ESC> - return to KORVELIN; SPACE BAR - options (if any)",
      "read <SPACE>",
      "PageBegin(1)",
      "PrintAt(\"D R A W\", 1, 1, 0, 15, 1)",
      "PrintAt(\"Options are:\", 3, 1, 0, 15, 1)",
      "PrintAt(\"1.     ALIN   ( straight lines )\", 5, 15, 0, 15, 1)",
      "PrintAt(\"2.     DLIN   ( angled lines )\", 6, 15, 0, 15, 1)",
      "PrintAt(\"3.     RECT   ( rectangles )\", 7, 15, 0, 15, 1)",
      "PrintAt(\"4.     CIRC   ( circles )\", 8, 15, 0, 15, 1)",
      "PrintAt(\"5.     ARCS   ( arcs )\", 9, 15, 0, 15, 1)",
      "PrintAt(\"6.     ERAS   ( erase )\", 10, 15, 0, 15, 1)",
      "PrintAt(\"7.     TEXT   ( text )\", 11, 15, 0, 15, 1)",
      "PrintAt(\"8.     WIDE   ( line width )\", 12, 15, 0, 15, 1)",
      "PageEnd(1)",
      "wait | 23:               Select option by number; <ESC> - return to KORVELIN",
      "read <ESC>",
      "ScreenReset()",
  };
  // Compares the whole trace, so an extra call, a missing one or a changed order fails. The
  // closing ScreenReset belongs to the way out after the Escape.
  EXPECT_EQ(run.trace.lines(), expected);
  ASSERT_EQ(run.chain.calls.size(), 1U);
  EXPECT_EQ(run.chain.calls[0].program, "KV3.EXE");
  // The block on disk may differ from what was handed over just in the return flag.
  EXPECT_EQ(run.BlockBytes(), WithReturnFlag(run.written_block()));
}

TEST(ViewerRun, ReachesTheHostScreenAtTheEntriesTheBlockGives) {
  ViewerHarness run;
  run.WriteHelpFiles(testing::LabelledRecords("T", 1), "3 0 1 1\n");
  // The words are stored low byte first, so 0x10, 0x01 is offset 0x0110. The segment also applies
  // to the reset and the setup, whose offsets 6 and 0x24 are not set here.
  run.WriteBlock(3, 1, [](std::vector<std::uint8_t>& bytes) {
    bytes[336] = 0x00, bytes[337] = 0xB8;  // segment B800
    bytes[314] = 0x10, bytes[315] = 0x01;  // PageBegin at 0110
    bytes[316] = 0x20, bytes[317] = 0x02;  // PrintAt at 0220
    bytes[318] = 0x30, bytes[319] = 0x03;  // PageEnd at 0330
  });
  run.Run({At("\x1b")});
  std::vector<std::pair<std::string, screen::HostEntry>> entries;
  for (const headless::HostCall& call : run.host.calls())
    entries.emplace_back(call.name, call.entry);
  const std::vector<std::pair<std::string, screen::HostEntry>> expected = {
      {"ScreenReset", {0xB800, 6}}, {"ScreenSetup", {0xB800, 0x24}}, {"PageBegin", {0xB800, 0x110}},
      {"PrintAt", {0xB800, 0x220}}, {"PageEnd", {0xB800, 0x330}},    {"ScreenReset", {0xB800, 6}},
  };
  EXPECT_EQ(entries, expected);
}

struct GroupCase {
  std::int16_t group;
  // False leaves both help files unwritten, which shows whether a group is sent back before they
  // are looked for.
  bool help_files;
  // Must hold enough keys to reach the way out, or the run ends with kInputEnded in place of
  // kDone.
  std::vector<headless::ScriptedKey> script;
  std::vector<std::string> calls;  // the names of the host screen calls of the whole run
  std::size_t waits;
};

TEST(ViewerRun, GroupsWithoutAMenuGoBackToTheHostAsTheyShould) {
  // The error prompt of a missing file adds nothing to these names, since it is not printed
  // through the host screen.
  const std::vector<std::string> straight_back = {"ScreenReset", "ScreenSetup", "ScreenReset"};
  // A group with no index entry gets a page begun and ended with nothing printed between.
  const std::vector<std::string> empty_text = {"ScreenReset", "ScreenSetup", "PageBegin", "PageEnd",
                                               "ScreenReset"};
  // Groups 19, 99 and -3 wait at their empty page, where Enter is dropped and the space bar goes
  // back to the host without an Escape.
  const std::vector<GroupCase> cases = {
      {0, true, {}, straight_back, 0},
      {0, false, {At("k")}, straight_back, 1},  // the help text file is looked for: missing
      {11, false, {}, straight_back, 0},
      {12, false, {}, straight_back, 0},
      {19, true, {At("\r"), At(" ")}, empty_text, 2},
      {99, true, {At(" ")}, empty_text, 1},
      {-3, true, {At(" ")}, empty_text, 1},
  };
  for (const GroupCase& test : cases) {
    SCOPED_TRACE("group " + std::to_string(test.group) + (test.help_files ? "" : " without files"));
    ViewerHarness run;
    if (test.help_files) run.WriteHelpFiles(testing::LabelledRecords("T", 3), "1 0 1 3\n");
    run.WriteBlock(test.group, 1);
    auto result = run.Run(test.script);
    EXPECT_EQ(result.end, RunEnd::kDone);
    std::vector<std::string> calls;
    for (const headless::HostCall& call : run.host.calls()) calls.push_back(call.name);
    EXPECT_EQ(calls, test.calls);
    EXPECT_EQ(run.Waits().size(), test.waits);
    EXPECT_EQ(run.chain.calls.size(), 1U);
    EXPECT_EQ(run.BlockBytes(), WithReturnFlag(run.written_block()));
  }
}

TEST(ViewerRun, OpensTheHelpFilesOnDriveBWhenTheBlockSaysSo) {
  ViewerHarness run;
  run.WriteHelpFiles(testing::HelpRecord("on drive B"), "1 0 1 1\n", /*on_drive_b=*/true);
  run.WriteBlock(1, 2);
  run.Run({At("\x1b")});
  ASSERT_EQ(run.Pages().size(), 1U);
  EXPECT_EQ(run.Pages()[0].front().text, "on drive B");
}

TEST(ViewerRun, AThousandOptionViewsRunAtTheDepthOfOne) {
  ViewerHarness run;
  run.WriteHelpFiles(testing::LabelledRecords("T", 2), "1 0 1 1\n1 19 2 1\n");
  // One space bar opens the first menu; after that a view takes two keys, 1 for the option and the
  // space bar back to the menu.
  std::vector<headless::ScriptedKey> script = {At(" ")};
  for (int view = 0; view < 1000; ++view) {
    script.push_back(At("1"));
    script.push_back(At(" "));
  }
  script.push_back(At("\x1b"));
  EXPECT_EQ(run.Run(script).end, RunEnd::kDone);
  std::vector<std::uintptr_t> option_pages;  // where each option page's PageBegin stood
  const auto& calls = run.host.calls();
  for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
    // A menu page and the overview also begin with PageBegin, so the line printed next tells an
    // option page apart. The bound i + 1 keeps that look ahead inside the list.
    if (calls[i].name == "PageBegin" && calls[i + 1].text.rfind("T line 2", 0) == 0) {
      option_pages.push_back(calls[i].stack_address);
    }
  }
  ASSERT_EQ(option_pages.size(), 1000U);
  // Equal addresses show that the viewer goes round in a loop: a menu that called the option page
  // and was called back by it would sit deeper with each view.
  EXPECT_EQ(option_pages.front(), option_pages.back());
  // The overview, a menu and an option page for 1000 views, and the menu that the Escape leaves:
  // 2002 pages.
  EXPECT_EQ(run.CountCalls("PageBegin"), 1 + 2 * 1000 + 1);
}

TEST(ViewerRun, KeysTypedWhileAPageIsDrawnAreDroppedBeforeItsLegend) {
  ViewerHarness run;
  run.WriteHelpFiles(testing::LabelledRecords("T", 1), "3 0 1 1\n");
  run.WriteBlock(3, 1);
  // The Escape typed during the drawing must not end the run: the flush drops it.
  auto result = run.Run({headless::DuringPage("\x1b"), At(" "), At("\x1b")});
  EXPECT_EQ(result.end, RunEnd::kDone);
  EXPECT_EQ(run.Waits().size(), 2U);
}

TEST(ViewerRun, ALeaveRequestLeavesAsEscapeDoesFromAnyPrompt) {
  for (int at_wait = 1; at_wait <= 3; ++at_wait) {
    SCOPED_TRACE("leave at wait " + std::to_string(at_wait));
    ViewerHarness run;
    run.WriteHelpFiles(testing::LabelledRecords("T", 3), "1 0 1 1\n1 19 2 1\n");
    run.FailAt("PrintAt", 13, 57);  // the option's page fails: the third wait is the error's
    std::vector<headless::ScriptedKey> script = {At(" "), At("1")};
    // Keeps the keys for the waits before the chosen one: none for wait 1, both for wait 3. The
    // leave request then answers the next wait.
    script.resize(static_cast<std::size_t>(at_wait - 1));
    script.push_back(headless::LeaveRequest());
    auto result = run.Run(script);
    EXPECT_EQ(result.end, RunEnd::kDone);
    EXPECT_EQ(run.Waits().size(), static_cast<std::size_t>(at_wait));
    EXPECT_EQ(run.BlockBytes(), WithReturnFlag(run.written_block()));
  }
}

// A signal that ends the run (the terminal's termination request, hang-up or quit) comes out
// of a key read, a key wait or the pause as an exception the viewer does not know. It must
// pass through the run untouched, whatever catch the run grows, and leave the block and the
// host alone: app/ then gives the terminal back and ends by that signal.
class UnknownToTheViewer : public std::runtime_error {
 public:
  UnknownToTheViewer() : std::runtime_error("signalled") {}
};

class SignallingDevice : public pc::ConsoleDevice {
 public:
  enum class At : std::uint8_t { kReadKey, kAwaitKey, kHold };
  SignallingDevice(pc::ConsoleDevice& inner, At at, int nth) : inner_(inner), at_(at), nth_(nth) {}
  std::string ReadKey() override {
    Count(At::kReadKey);
    return inner_.ReadKey();
  }
  void AwaitKey() override {
    Count(At::kAwaitKey);
    inner_.AwaitKey();
  }
  void Hold(int delay_ms) override {
    Count(At::kHold);
    inner_.Hold(delay_ms);
  }
  void HideCursor() override { inner_.HideCursor(); }

 private:
  void Count(At at) {
    if (at == at_ && ++seen_ == nth_) throw UnknownToTheViewer();
  }
  pc::ConsoleDevice& inner_;
  At at_;
  int nth_;
  int seen_ = 0;
};

TEST(ViewerRun, ASignalFromAnyKeyReadWaitOrPausePassesThroughTheRunUncaught) {
  using Where = SignallingDevice::At;
  struct Case {
    const char* name;
    Where at;
    int nth;
    bool index_missing;  // the error handler's pause is reached through a missing index
  };
  const Case cases[] = {
      {"the flush before the first legend", Where::kReadKey, 1, false},
      {"the overview's wait", Where::kAwaitKey, 1, false},
      {"the menu's wait", Where::kAwaitKey, 2, false},
      {"the error handler's pause", Where::kHold, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerHarness run;
    run.WriteHelpFiles(testing::LabelledRecords("T", 2), "1 0 1 1\n1 19 2 1\n");
    if (c.index_missing) std::filesystem::remove(run.current_drive().path() / "KV.IDX");
    run.WriteBlock(1, 1);
    run.device.Script({At(" "), At("1"), At("\x1b")});
    SignallingDevice device(run.device, c.at, c.nth);
    pc::TextConsole console(run.screen, device);
    screen::PagedHostScreen host_screen(console);
    pc::Drives drives(
        pc::DriveSettings{.current_directory = run.current_drive().path(), .drive_b = {}});
    pc::HandoverBlock block = pc::HandoverBlock::Load(run.current_drive().path() / "handover.bin");
    EXPECT_THROW(RunViewer({.console = console,
                            .host_screen = host_screen,
                            .drives = drives,
                            .block = block,
                            .chain = run.chain,
                            .pause_ms = 0}),
                 UnknownToTheViewer);
    EXPECT_TRUE(run.chain.calls.empty());
    EXPECT_EQ(run.BlockBytes(), run.written_block());
  }
}

TEST(ViewerRun, AUsedUpKeyScriptEndsTheRunAndLeavesTheBlockAlone) {
  ViewerHarness run;
  run.WriteHelpFiles(testing::LabelledRecords("T", 1), "1 0 1 1\n");
  auto result = run.Run({});
  // Running out of input is a result of its own and skips the way out, unlike a leave request.
  EXPECT_EQ(result.end, RunEnd::kInputEnded);
  EXPECT_TRUE(run.chain.calls.empty());
  EXPECT_EQ(run.BlockBytes(), run.written_block());
}

TEST(ViewerRun, TheFirstLegendRowIsClearedOnTheInitialBackgroundAndLaterOnesOnFifteen) {
  ViewerHarness run;
  run.WriteHelpFiles(testing::LabelledRecords("T", 2), "1 0 1 1\n1 19 2 1\n");
  run.FailAt("PrintAt", 12, 57);  // in the first option's page: the error rows, then a restart
  run.device.KeepScreensAtWaits();
  run.Run({At(" "), At("1"), At("k"), At(" "), At("1"), At("\x1b")});
  const auto& screens = run.device.screens_at_waits();
  ASSERT_EQ(screens.size(), 6U);  // overview, menu, error, overview, menu, option
  auto blank_at = [](const pc::ScreenModel& screen, int row) { return screen.At(row, 70); };
  EXPECT_EQ(blank_at(screens[0], 25).background, 0);
  EXPECT_EQ(blank_at(screens[0], 25).foreground, 15);
  EXPECT_EQ(blank_at(screens[2], 24).background, 15);  // the error handler's clears
  EXPECT_EQ(blank_at(screens[2], 25).background, 15);
  EXPECT_EQ(blank_at(screens[3], 25).background, 15);
  EXPECT_EQ(blank_at(screens[5], 25).background, 15);
  EXPECT_EQ(run.Pages().back().front().text, "T line 2");
}

class RefusingChain : public pc::Chain {
 public:
  void ChainTo(std::string_view, const std::filesystem::path&) override {
    throw pc::ChainFailure("cannot start KV3.EXE: no such file");
  }
};

TEST(ViewerRun, TheWayOutSaysWhyWhenTheBlockOrTheHostFails) {
  {
    ViewerHarness run;
    run.WriteHelpFiles(testing::LabelledRecords("T", 1), "1 0 1 1\n");
    int resets = 0;
    run.failing.on_screen_reset = [&] {
      // The first reset opens the run and the second begins the way out, so the file vanishes
      // after the block was read and before the flag is written.
      if (++resets == 2) std::filesystem::remove(run.current_drive().path() / "handover.bin");
    };
    auto result = run.Run({At("\x1b")});
    EXPECT_EQ(result.end, RunEnd::kReturnFlagFailed);
    EXPECT_NE(result.message.find("ReturnFlag"), std::string::npos);
    // Without the flag in the block the host must not be started.
    EXPECT_TRUE(run.chain.calls.empty());
  }
  {
    ViewerHarness run;
    RefusingChain refusing;
    run.chain_used = &refusing;
    run.WriteHelpFiles(testing::LabelledRecords("T", 1), "1 0 1 1\n");
    auto result = run.Run({At("\x1b")});
    EXPECT_EQ(result.end, RunEnd::kHostNotStarted);
    EXPECT_NE(result.message.find("KV3.EXE"), std::string::npos);
    // The flag is written before the host is started, so it stays set when the start fails.
    EXPECT_EQ(run.BlockBytes(), WithReturnFlag(run.written_block()));
  }
}

// The fourteen option menus as drawn after the overview, and the groups without options.
struct MenuCase {
  std::int16_t group;
  std::string title;
  int title_row;
  // Rows of the printed option lines, continuation lines included, so the list can be longer than
  // the number of options.
  std::vector<int> option_rows;
};

// Option lines begin 4 rows under the title: group 7 has its title at 10, the heading at 12 and
// options at 14 and 16. Groups 3, 11, 12 and 18 have no menu and so no row here.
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
  // An overview of one record is enough: the space bar opens the menu without an option entry in
  // the index.
  run.WriteHelpFiles(testing::LabelledRecords("overview", 1), std::to_string(group) + " 0 1 1\n");
  run.WriteBlock(group, 1);
  ASSERT_EQ(run.Run({At(" "), At("\x1b")}).end, RunEnd::kDone);
}

// What the screen shows at each wait, as a listener that says where the user is hears it.
class ShownPages : public ShowingListener {
 public:
  void HelpPage(const ShownHelpPage& page) override {
    said.push_back("group " + std::to_string(page.group) + " option " +
                   std::to_string(page.option_number) + " lines " +
                   std::to_string(page.view.first_line) + "-" +
                   std::to_string(page.view.last_line));
  }
  void NoHelpPage() override { said.push_back("no help page"); }
  std::vector<std::string> said;
};

// Each help page is told with the lines it shows; a menu and an error prompt are told as no help
// page, so that nothing said of the page before (a drawing's words) is said of them. Here the
// error comes straight after a page, its second page past the end of the help text file.
TEST(ViewerRun, TellsTheListenerOfEachHelpPageAndOfEveryOtherScreen) {
  ViewerHarness run;
  ShownPages shown;
  run.showing = &shown;
  run.WriteHelpFiles(testing::LabelledRecords("T", 25), "1 0 1 30\n1 19 1 1\n");
  auto result = run.Run({At("\r"), At("k"), At(" "), At("1"), At("\x1b")});
  EXPECT_EQ(result.end, RunEnd::kDone);
  EXPECT_EQ(shown.said, (std::vector<std::string>{"group 1 option 0 lines 1-15", "no help page",
                                                  "group 1 option 0 lines 1-15", "no help page",
                                                  "group 1 option 1 lines 1-1"}));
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
    ASSERT_EQ(lines.size(), menu.option_rows.size() + 2);
    EXPECT_EQ(lines[0], Line(menu.title_row, 1, menu.title));
    EXPECT_EQ(lines[1], Line(menu.title_row + 2, 1, "Options are:"));
    for (std::size_t i = 0; i < menu.option_rows.size(); ++i) {
      // The title and the heading take the first two places, so option line i is line i + 2 of the
      // page.
      EXPECT_EQ(lines[i + 2].row, menu.option_rows[i]);
      EXPECT_EQ(lines[i + 2].column, 15);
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
  run.Run({At(" "), At("3"), At(" "), At("\x1b")});
  auto pages = run.Pages();
  ASSERT_EQ(pages.size(), 4U);
  // A text of one line is centred on row 12.
  EXPECT_EQ(pages[2], std::vector{Line(12, 1, "T line 2")});
  EXPECT_EQ(pages[3], pages[1]);
}

TEST(ShowNoOptions, LeavesTheOverviewUpAndAnswersOnlyEscape) {
  for (std::int16_t group : {3, 18}) {
    SCOPED_TRACE("group " + std::to_string(group));
    ViewerHarness run;
    run.WriteHelpFiles(testing::LabelledRecords("T", 1), std::to_string(group) + " 0 1 1\n");
    run.WriteBlock(group, 1);
    auto result =
        run.Run({At(" "), At(" "), At("\r"), At("1"), At(pc::ExtendedKey(72)), At("\x1b")});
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
  // A second wait would mean that the waiting Escape had been flushed before the legend.
  EXPECT_EQ(run.Waits().size(), 1U);
}

}  // namespace
}  // namespace kv::viewer
