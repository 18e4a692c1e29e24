// Which back end a kvhelp run draws on: the terminal or the linear one, for every kind of TERM,
// with and without --linear, and how a terminal type is told apart by its terminfo entry.
#include "app/back_end.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv::app {
namespace {

// Which back end a run draws on, for every kind of TERM, with and without --linear.
TEST(BackEndChoice, LinearWhenAskedOrWhenTheTerminalCannotMoveTheCursor) {
  struct Case {
    bool linear_asked;
    std::string terminal_type;
    TerminalType kind;
    BackEnd back_end;
    std::string notice;  // part of it; empty: none
  };
  const std::vector<Case> cases = {
      {false, "xterm", TerminalType::kScreen, BackEnd::kTerminal, ""},
      {false, "no-such", TerminalType::kUnknown, BackEnd::kTerminal, ""},  // refused there
      {false, "dumb", TerminalType::kNoCursorAddressing, BackEnd::kLinear,
       "the terminal type 'dumb' (TERM) cannot move the cursor: kvhelp shows help as plain lines"},
      {false, "\x1b]0", TerminalType::kNoCursorAddressing, BackEnd::kLinear, "'\\e]0'"},
      {false, "", TerminalType::kNotSet, BackEnd::kLinear, "the terminal type (TERM) is not set"},
      {true, "xterm", TerminalType::kScreen, BackEnd::kLinear, ""},
      {true, "no-such", TerminalType::kUnknown, BackEnd::kLinear, ""},
      {true, "", TerminalType::kNotSet, BackEnd::kLinear, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE("TERM=" + test.terminal_type + (test.linear_asked ? " --linear" : ""));
    BackEndChoice choice = ChooseBackEnd(test.linear_asked, test.terminal_type, test.kind);
    EXPECT_EQ(choice.back_end, test.back_end);
    if (test.notice.empty()) {
      EXPECT_EQ(choice.notice, "");
    } else {
      EXPECT_NE(choice.notice.find(test.notice), std::string::npos) << choice.notice;
    }
  }
  EXPECT_EQ(ProbeTerminalType(""), TerminalType::kNotSet);
  EXPECT_EQ(ProbeTerminalType("no-such-terminal-type"), TerminalType::kUnknown);
  EXPECT_EQ(ProbeTerminalType("dumb"), TerminalType::kNoCursorAddressing);
  EXPECT_EQ(ProbeTerminalType("xterm"), TerminalType::kScreen);
}

}  // namespace
}  // namespace kv::app
