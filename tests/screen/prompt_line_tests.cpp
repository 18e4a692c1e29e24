// The prompt rows: legends in their texts, columns and colours; clearing; flushes and waits.
#include "screen/prompt_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/headless/headless.h"
#include "data/key_legends.h"

namespace kv::screen {
namespace {

using headless::At;
using headless::DuringPause;

// The prompt is bound to the inherited console, which exists before it because a base is
// constructed before the members of the derived struct.
struct Console : headless::HeadlessConsole {
  PromptLine prompt{console, 0};
};

struct LegendCase {
  const data::KeyLegend* legend;
  int row;
  std::string text;  // from the legend's first column
  int first_column;
  int last_column;
  std::vector<std::pair<int, int>> key_name_columns;  // first and last column of each key name
};

TEST(PromptLine, DrawsEveryLegendWithItsTextColumnsAndColours) {
  const std::vector<LegendCase> cases = {
      {&data::kOverviewLegend,
       25,
       "<ESC> - return to KORVELIN; SPACE BAR - options (if any)",
       1,
       56,
       {{1, 5}, {29, 37}}},
      {&data::kContinueLegend,
       25,
       "<ESC> - return to KORVELIN; <CR> - continue; SPACE BAR - options (if any)",
       1,
       73,
       {{1, 5}, {29, 32}, {46, 54}}},
      {&data::kStartOverLegend,
       25,
       "<ESC> - return to KORVELIN; <CR> - start over; SPACE BAR - options (if any)",
       1,
       75,
       {{1, 5}, {29, 32}, {48, 56}}},
      {&data::kNoOptionsLegend, 25, "<ESC> - return to KORVELIN  (no options)", 1, 40, {{1, 5}}},
      {&data::kSelectPrompt,
       23,
       "Select option by number; <ESC> - return to KORVELIN ",
       15,
       66,
       {{40, 44}}},
  };
  for (const LegendCase& test : cases) {
    SCOPED_TRACE(std::string(test.legend->name));
    Console c;
    c.console.SetCursor(test.row, 1);  // where ClearPromptRow leaves a row-25 legend
    c.prompt.DrawKeyLegend(*test.legend);
    EXPECT_EQ(c.screen.RowText(test.row).substr(test.first_column - 1, test.text.size()),
              test.text);
    // Checks the table against itself: 56 characters from column 1 must end at column 56.
    EXPECT_EQ(test.first_column + static_cast<int>(test.text.size()) - 1, test.last_column);
    EXPECT_EQ(c.screen.At(test.row, test.last_column + 1).character, ' ');
    for (int column = test.first_column; column <= test.last_column; ++column) {
      bool key_name = false;
      for (auto [first, last] : test.key_name_columns)
        key_name |= column >= first && column <= last;
      pc::Cell cell = c.screen.At(test.row, column);
      SCOPED_TRACE("column " + std::to_string(column));
      EXPECT_EQ(cell.foreground, key_name ? 0 : 15);
      // An explanation keeps the background in force: 15 once a key name has been drawn.
      bool after_key_name = column > test.key_name_columns.front().first;
      // In the select prompt, columns 15 to 39 come before the key name at 40 and stay on
      // background 0; the name and all that follows it are on 15.
      EXPECT_EQ(cell.background, key_name || after_key_name ? 15 : 0);
    }
    // The colours are not put back, so whatever prints next without setting its own comes out 15
    // on 15.
    EXPECT_EQ(c.console.foreground(), 15);
    EXPECT_EQ(c.console.background(), 15);
  }
}

TEST(PromptLine, ClearingARowKeepsColumnEightyAndUsesTheCurrentColours) {
  Console c;
  c.console.SetCursor(25, 1);
  c.console.Print(std::string(80, 'x'));
  // These colours differ from those the row was printed in, so background 4 marks a cleared cell
  // and 0 an untouched one.
  c.console.SetColours(3, 4);
  c.prompt.ClearPromptRow(25);
  EXPECT_EQ(c.screen.RowText(25), std::string(79, ' ') + "x");
  EXPECT_EQ(c.screen.At(25, 1).background, 4);
  EXPECT_EQ(c.screen.At(25, 80).background, 0);
  EXPECT_EQ(c.console.row(), 25);
  EXPECT_EQ(c.console.column(), 1);
}

TEST(PromptLine, FlushingLegendsDropKeysTypedBeforeThemAndTheOthersKeepThem) {
  for (const data::KeyLegend* legend : {&data::kOverviewLegend, &data::kNoOptionsLegend}) {
    SCOPED_TRACE(std::string(legend->name));
    Console c;
    // The early Escape is taken at once unless the legend flushes first; then it is dropped and
    // the scripted space is the first key seen.
    c.device.TypeAhead("\x1b");
    c.device.Script({At(" "), At("\x1b")});
    std::string key = c.prompt.ShowKeyLegend(*legend);
    EXPECT_EQ(key, legend->flushes_first ? " " : "\x1b");
  }
}

TEST(PromptLine, WaitForKeyDropsEveryOtherKeyAndWaitForAnyKeyTakesExtendedKeys) {
  Console c;
  const std::string f1 = pc::ExtendedKey(59);
  // The last key to be dropped begins with the Escape byte yet must not pass for Escape itself.
  // Each of the five keys costs one wait: four dropped and the space returned.
  c.device.Script({At("\r"), At(f1), At("a"),
                   At("\x1b"
                      "[A"),
                   At(" ")});
  EXPECT_EQ(c.prompt.ShowKeyLegend(data::kOverviewLegend), " ");
  EXPECT_EQ(c.device.waits(), 5);
  EXPECT_EQ(c.screen.TrimmedRow(25), "<ESC> - return to KORVELIN; SPACE BAR - options (if any)");

  c.device.Script({At(f1)});
  EXPECT_EQ(c.prompt.WaitForAnyKey(), f1);
}

TEST(PromptLine, KeysTypedDuringThePauseWaitForTheNextRead) {
  Console c;
  c.device.Script({DuringPause("q"), DuringPause("r")});
  // Both keys arrive while the pause runs and are kept in order; each read takes one, so the first
  // read needs no wait on the device.
  c.prompt.FixedPause();
  EXPECT_EQ(c.prompt.WaitForAnyKey(), "q");
  EXPECT_EQ(c.device.waits(), 0);
  EXPECT_EQ(c.prompt.WaitForAnyKey(), "r");
}

TEST(PromptLine, AUsedUpScriptEndsTheWaitInsteadOfHanging) {
  Console c;
  // With nothing scripted no key can ever arrive, so the wait must throw; a loop that ignored the
  // end of input would never return.
  EXPECT_THROW(c.prompt.WaitForAnyKey(), pc::InputEnded);
}

}  // namespace
}  // namespace kv::screen
