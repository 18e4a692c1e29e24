// Our stand-in for the host's screen routines: pages composed off screen and put up whole.
#include <gtest/gtest.h>

#include "console/headless/headless.h"
#include "screen/paged_host_screen.h"

namespace kv::screen {
namespace {

TEST(PagedHostScreen, ShowsAPageOnlyAtPageEndAndInPlaceOfAllRows) {
  headless::HeadlessConsole headless;
  pc::ScreenModel& screen = headless.screen;
  pc::TextConsole& console = headless.console;
  PagedHostScreen host(console);
  console.SetCursor(25, 1);
  console.Print("old legend");

  host.PageBegin({}, 1);
  host.PrintAt({}, "first", 3, 15, 0, 15, 1);
  EXPECT_EQ(screen.TrimmedRow(3), "");  // not yet on screen
  EXPECT_EQ(screen.TrimmedRow(25), "old legend");
  host.PageEnd({}, 1);
  EXPECT_EQ(screen.TrimmedRow(3), std::string(14, ' ') + "first");
  EXPECT_EQ(screen.At(3, 15).foreground, 15);
  EXPECT_EQ(screen.At(3, 15).background, 0);
  EXPECT_EQ(screen.TrimmedRow(25), "");

  host.PageBegin({}, 1);
  host.PageEnd({}, 1);
  EXPECT_EQ(screen.Text(), std::string(25, '\n'));

  console.SetCursor(10, 10);
  host.ScreenReset({});
  EXPECT_EQ(console.row(), 1);
  EXPECT_EQ(console.column(), 1);
  EXPECT_EQ(screen.At(5, 5), (pc::Cell{.character = ' ', .foreground = 7, .background = 0}));
}

// A print is cut at the screen's edges as cell-by-cell writes are: left of column 1, right of
// column 80, rows outside 1 to 25, colour numbers past 15.
TEST(PagedHostScreen, PrintAtKeepsOnlyTheCellsOnTheScreen) {
  struct Case {
    std::int16_t row;
    std::int16_t column;
    std::string_view text;
  };
  const Case cases[] = {{3, 1, "start"}, {3, 78, "edge"},     {3, -2, "before"}, {3, 81, "past"},
                        {0, 5, "above"}, {26, 5, "below"},    {25, 80, "x"},     {4, -10, "gone"},
                        {4, 1, ""},      {5, -1, "<&>\"\xff"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.row) + "," +
                 std::to_string(c.column));
    headless::HeadlessConsole headless;
    PagedHostScreen host(headless.console);
    host.PageBegin({}, 1);
    host.PrintAt({}, c.text, c.row, c.column, 17, 30, 1);
    host.PageEnd({}, 1);
    pc::ScreenModel expected;
    expected.Clear({.character = ' ', .foreground = 7, .background = 0});
    int column = c.column;
    for (char byte : c.text) {
      expected.Put(
          c.row, column++,
          {.character = static_cast<std::uint8_t>(byte), .foreground = 14, .background = 1});
    }
    EXPECT_EQ(headless.screen, expected);
  }
}

}  // namespace
}  // namespace kv::screen
