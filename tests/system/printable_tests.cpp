// The one escape for names in messages.
#include "system/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::system {
namespace {

TEST(Printable, ShowsEveryByteATerminalWouldActOnAsAnEscapeAndTextAsItIs) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  const Case cases[] = {
      {"plain/name.txt", "plain/name.txt"},
      {"évil ☺ 東京", "évil ☺ 東京"},
      {"evil\x1b]0;T\x07", "evil\\e]0;T\\x07"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\there\nline\r\x7f", "tab\\x09here\\x0aline\\x0d\\x7f"},
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},  // C1 CSI as UTF-8
      {"\xe2\x80\xae"
       "txt.exe",
       "\\xe2\\x80\\xaetxt.exe"},           // right-to-left override
      {"\xff\xfe", "\\xff\\xfe"},           // no UTF-8 at all
      {"\xc3", "\\xc3"},                    // cut short
      {"\xc0\xaf", "\\xc0\\xaf"},           // overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
      {"back\\slash", "back\\slash"},
      {"\u00a0", "\u00a0"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.shown);
    EXPECT_EQ(Printable(test.bytes), test.shown);
    EXPECT_EQ(Printable(Printable(test.bytes)), test.shown);  // escaping twice changes nothing
  }
}

}  // namespace
}  // namespace kv::system
