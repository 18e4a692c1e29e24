// The text console: integers printed with a blank or minus before and a blank after, and
// nothing written past column 80.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/headless/headless.h"
#include "pc/screen_model.h"
#include "pc/text_console.h"

namespace kv::pc {
namespace {

TEST(TextConsole, PrintsIntegersWithTheBlankOrMinusBeforeAndABlankAfter) {
  // Zero takes the blank as positive numbers do. -32768 is the edge where negating the value
  // within 16 bits to get its digits would overflow.
  const std::vector<std::pair<std::int16_t, std::string>> cases = {
      {0, " 0 "}, {71, " 71 "}, {-5, "-5 "}, {32767, " 32767 "}, {-32768, "-32768 "}};
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(value);
    headless::HeadlessConsole headless;
    ScreenModel& screen = headless.screen;
    TextConsole& console = headless.console;
    console.SetCursor(3, 10);
    console.PrintInteger(value);
    EXPECT_EQ(screen.RowText(3).substr(9, text.size()), text);
    // The cursor ends behind the trailing blank: " 71 " is four cells, so from column 10 it stands
    // at 14.
    EXPECT_EQ(console.column(), 10 + static_cast<int>(text.size()));
  }
}

TEST(TextConsole, NeverWritesPastColumnEighty) {
  headless::HeadlessConsole headless;
  ScreenModel& screen = headless.screen;
  TextConsole& console = headless.console;
  console.SetCursor(24, 78);
  console.Print("abcdef");
  // Columns 78 to 80 take "abc"; "def" is dropped rather than wrapped to row 25.
  EXPECT_EQ(screen.RowText(24).substr(77), "abc");
  EXPECT_EQ(screen.TrimmedRow(25), "");
}

}  // namespace
}  // namespace kv::pc
