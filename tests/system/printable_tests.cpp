// The one escape for names in messages.
#include "system/printable.h"

#include <gtest/gtest.h>

#include <string>

#include "system/utf8.h"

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

// Every code point that is valid UTF-8 yet acts on what a terminal shows instead of showing:
// the C1 controls at both ends, the Arabic letter mark, the marks and separators that reorder
// or break a line (embeddings, overrides) and the bidirectional isolates; the code points just
// beside them are text.
TEST(Printable, EscapesEachCodePointThatActsOnTheTerminalInsteadOfShowing) {
  struct Case {
    char32_t code_point;
    std::string shown;  // empty: shown as it is
  };
  const Case cases[] = {
      {0x0080, "\\xc2\\x80"},
      {0x009F, "\\xc2\\x9f"},
      {0x061C, "\\xd8\\x9c"},
      {0x200E, "\\xe2\\x80\\x8e"},
      {0x200F, "\\xe2\\x80\\x8f"},
      {0x2028, "\\xe2\\x80\\xa8"},
      {0x2029, "\\xe2\\x80\\xa9"},
      {0x202A, "\\xe2\\x80\\xaa"},
      {0x202B, "\\xe2\\x80\\xab"},
      {0x202C, "\\xe2\\x80\\xac"},
      {0x202D, "\\xe2\\x80\\xad"},
      {0x202E, "\\xe2\\x80\\xae"},
      {0x2066, "\\xe2\\x81\\xa6"},
      {0x2067, "\\xe2\\x81\\xa7"},
      {0x2068, "\\xe2\\x81\\xa8"},
      {0x2069, "\\xe2\\x81\\xa9"},
      {0x00A1, ""},
      {0x061B, ""},
      {0x061D, ""},
      {0x200D, ""},
      {0x2010, ""},
      {0x2027, ""},
      {0x202F, ""},
      {0x2070, ""},
  };
  for (const Case& test : cases) {
    const std::string bytes = EncodeUtf8(test.code_point);
    SCOPED_TRACE("code point " + std::to_string(test.code_point));
    const std::string shown = test.shown.empty() ? bytes : test.shown;
    EXPECT_EQ(Printable("a" + bytes + "b"), "a" + shown + "b");
  }
}

}  // namespace
}  // namespace kv::system
