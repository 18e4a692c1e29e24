// kvhelp end to end at the keyboard's edges, in tmux: keys typed ahead of each other act in the
// order typed, and in a terminal one row short (80 x 24, as many windows open) or one column
// short the notice says what is needed, what there is and how to leave, and the keys do what it
// says.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_session.h"
#include "tests/e2e/tmux_session.h"

namespace kv::e2e {
namespace {

// The bytes process `pid` has read so far (its rchar): once kvhelp has read a key it acts on it
// under the screen it has then, whatever happens to the terminal after.
long BytesRead(int pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string name; io >> name;) {
    long value = 0;
    io >> value;
    if (name == "rchar:") return value;
  }
  return -1;
}

TEST_F(EndToEnd, EscapeTypedAheadOfAnotherKeyActsFirst) {
  struct Case {
    std::int16_t group;
    std::vector<std::string> to_reach;  // keys from the first screen to the prompt
    std::string prompt;
    std::string typed_ahead;  // sent right after Escape, in the same write
  };
  const std::vector<Case> cases = {
      {.group = 2, .to_reach = {}, .prompt = kContinueLegend, .typed_ahead = "Space"},
      {.group = 1, .to_reach = {"Space"}, .prompt = kSelectPrompt, .typed_ahead = "3"},
      {.group = 1, .to_reach = {}, .prompt = kOverviewLegend, .typed_ahead = "x"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE("Escape and " + test.typed_ahead + " at " + test.prompt);
    Session session;
    WriteHelpSet(session.dir(), kHelpSet);
    session.Start(test.group);
    TmuxSession& tmux = session.tmux();
    for (const std::string& key : test.to_reach) {
      ASSERT_TRUE(tmux.WaitForText("<ESC>")) << tmux.Screen();
      tmux.SendKey(key);
    }
    ASSERT_TRUE(tmux.WaitForText(test.prompt)) << tmux.Screen();
    tmux.SendKeys({"Escape", test.typed_ahead});
    session.ExpectReturnedToHost();
  }
}

TEST_F(EndToEnd, OneRowShortTheNoticeSaysWhatToDoAndTheKeysDoIt) {
  WriteHelpSet(dir(), kHelpSet);
  Start(1, {}, {}, 80, 24);
  ASSERT_TRUE(tmux().WaitForText("Other keys do nothing until then.")) << tmux().Screen();
  std::vector<std::string> rows = Rows();
  ASSERT_GE(rows.size(), 5u);
  EXPECT_EQ(rows[0], "kvhelp needs a terminal of 80 x 25.");
  EXPECT_EQ(rows[1], "This one is 80 x 24.");
  EXPECT_EQ(rows[2], "Make it larger to go on, or press Escape to return to KORVELIN.");
  EXPECT_EQ(rows[3], "Other keys do nothing until then.");
  EXPECT_EQ(rows[4], "Or start kvhelp --linear: plain lines that fit any size.");

  // The space bar and an option key, unseen: they do nothing, so once the terminal is large
  // enough the overview is still there, not the menu or an option's help.
  int pid = tmux().Pid();
  long read_before = BytesRead(pid);
  ASSERT_GE(read_before, 0) << "cannot read /proc/" << pid << "/io";
  tmux().SendKey("Space");
  tmux().SendKey("3");
  ASSERT_TRUE(WaitUntil([&] { return BytesRead(pid) >= read_before + 2; }));
  tmux().Resize(80, 25);
  ASSERT_TRUE(tmux().WaitForText(kOverviewLegend)) << tmux().Screen();
  EXPECT_EQ(Rows()[10], "DRAW OVERVIEW 01");
  EXPECT_EQ(tmux().Screen().find("RECT"), std::string::npos) << tmux().Screen();

  // One row short again: Escape returns to the host, as the notice says.
  tmux().Resize(80, 24);
  ASSERT_TRUE(tmux().WaitForText("This one is 80 x 24.")) << tmux().Screen();
  tmux().SendKey("Escape");
  ExpectReturnedToHost();
}

// One column short or one row short from the start: the notice, naming the size there is, and
// the overview once the terminal is 80 x 25.
TEST_F(EndToEnd, OneColumnOrOneRowShortGetsTheNoticeFromTheStart) {
  struct Size {
    int columns;
    int rows;
  };
  for (Size size : {Size{79, 25}, Size{80, 24}}) {
    const std::string there = std::to_string(size.columns) + " x " + std::to_string(size.rows);
    SCOPED_TRACE(there);
    Session session;
    WriteHelpSet(session.dir(), kHelpSet);
    session.Start(1, {}, {}, size.columns, size.rows);
    TmuxSession& tmux = session.tmux();
    ASSERT_TRUE(tmux.WaitForText("This one is " + there + ".")) << tmux.Screen();
    EXPECT_EQ(tmux.Rows()[0], "kvhelp needs a terminal of 80 x 25.");
    EXPECT_EQ(tmux.Screen().find(kOverviewLegend), std::string::npos) << tmux.Screen();
    tmux.Resize(80, 25);
    ASSERT_TRUE(tmux.WaitForText(kOverviewLegend)) << tmux.Screen();
    EXPECT_EQ(tmux.Screen().find("80 x 25"), std::string::npos) << tmux.Screen();
    tmux.SendKey("Escape");
    session.ExpectReturnedToHost();
  }
}

}  // namespace
}  // namespace kv::e2e
