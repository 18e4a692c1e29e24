// Our stand-in for the host's screen routines: pages composed off screen and put up whole.
#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "screen/paged_host_screen.h"

namespace kv::screen {
namespace {

TEST(PagedHostScreen, ShowsAPageOnlyAtPageEndAndInPlaceOfAllRows) {
  headless::HeadlessConsole headless;
  platform::ScreenModel& screen = headless.screen;
  platform::TextConsole& console = headless.console;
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
  EXPECT_EQ(screen.At(5, 5), (platform::Cell{.character = ' ', .foreground = 7, .background = 0}));
}

}  // namespace
}  // namespace kv::screen
