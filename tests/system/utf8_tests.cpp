// The one UTF-8 decoder, strict at every edge of every form, and the encoder at the same edges.
#include "system/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::system {
namespace {

using Status = Utf8Char::Status;

std::string Hex(std::string_view bytes) {
  std::string hex;
  for (char c : bytes) {
    constexpr char kDigits[] = "0123456789abcdef";
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 0x0F];
    hex += ' ';
  }
  return hex;
}

// Each form's first and last code point, the overlong forms and lead bytes just outside each
// form, the surrogates, the code points past U+10FFFF, and text that ends inside a character.
TEST(Utf8, DecodesEachFormToItsEdgesAndNothingBeyond) {
  struct Case {
    std::string bytes;
    Status status;
    char32_t code_point;  // for a complete character
    std::size_t length;
  };
  const Case cases[] = {
      {"A", Status::kComplete, U'A', 1},
      {"\x7F", Status::kComplete, 0x7F, 1},
      {"\xC2\x80", Status::kComplete, 0x80, 2},
      {"\xDF\xBF", Status::kComplete, 0x7FF, 2},
      {"\xC0\x80", Status::kInvalid, 0, 1},  // overlong two-byte leads
      {"\xC1\xBF", Status::kInvalid, 0, 1},
      {"\xE0\xA0\x80", Status::kComplete, 0x800, 3},
      {"\xE0\x9F\xBF", Status::kInvalid, 0, 3},  // overlong
      {"\xED\x9F\xBF", Status::kComplete, 0xD7FF, 3},
      {"\xED\xA0\x80", Status::kInvalid, 0, 3},  // the first surrogate
      {"\xED\xBF\xBF", Status::kInvalid, 0, 3},  // the last surrogate
      {"\xEE\x80\x80", Status::kComplete, 0xE000, 3},
      {"\xEF\xBF\xBF", Status::kComplete, 0xFFFF, 3},
      {"\xF0\x90\x80\x80", Status::kComplete, 0x10000, 4},
      {"\xF0\x8F\xBF\xBF", Status::kInvalid, 0, 4},  // overlong
      {"\xF4\x8F\xBF\xBF", Status::kComplete, 0x10FFFF, 4},
      {"\xF4\x90\x80\x80", Status::kInvalid, 0, 4},  // past U+10FFFF
      {"\xF5\x80\x80\x80", Status::kInvalid, 0, 1},  // leads of nothing Unicode has
      {"\xF7\xBF\xBF\xBF", Status::kInvalid, 0, 1},
      {"\xF8\x88\x80\x80\x80", Status::kInvalid, 0, 1},
      {"\xFF", Status::kInvalid, 0, 1},
      {"\x80", Status::kInvalid, 0, 1},  // a continuation byte alone
      {"\xBF", Status::kInvalid, 0, 1},
      {"\xE2(", Status::kInvalid, 0, 1},  // a lead byte before a byte that continues nothing
      {"\xF0\x9F(", Status::kInvalid, 0, 2},
      {"\xC3", Status::kIncomplete, 0, 1},  // the text ends within the character
      {"\xE2\x82", Status::kIncomplete, 0, 2},
      {"\xF0\x9F\x98", Status::kIncomplete, 0, 3},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(Hex(test.bytes));
    const Utf8Char decoded = DecodeUtf8(test.bytes);
    EXPECT_EQ(decoded.status, test.status);
    EXPECT_EQ(decoded.length, test.length);
    if (test.status == Status::kComplete) {
      EXPECT_EQ(decoded.code_point, test.code_point);
    }
  }
}

TEST(Utf8, EncodesEachFormToItsEdgesAndDecodesBack) {
  struct Case {
    char32_t code_point;
    std::string bytes;
  };
  const Case cases[] = {
      {0, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(static_cast<unsigned>(test.code_point)));
    EXPECT_EQ(Hex(EncodeUtf8(test.code_point)), Hex(test.bytes));
    const Utf8Char decoded = DecodeUtf8(test.bytes);
    EXPECT_EQ(decoded.status, Status::kComplete);
    EXPECT_EQ(decoded.code_point, test.code_point);
    EXPECT_EQ(decoded.length, test.bytes.size());
  }
}

}  // namespace
}  // namespace kv::system
