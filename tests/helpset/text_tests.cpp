#include "helpset/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "pc/cp437.h"

namespace kv::helpset {
namespace {

TEST(HelpText, EveryByteConvertsToUtf8AndBack) {
  std::set<std::string> forms;
  for (int value = 0; value < 256; ++value) {
    SCOPED_TRACE("byte " + std::to_string(value));
    // Between two letters, so that a blank is not a trailing blank.
    std::string bytes = "a" + std::string(1, static_cast<char>(value)) + "z";
    std::string utf8 = Cp437ToUtf8(bytes);
    forms.insert(utf8);
    std::string back;
    std::vector<LineError> errors = Utf8LineToCp437(utf8, back);
    ASSERT_TRUE(errors.empty()) << errors[0].message;
    EXPECT_EQ(back, bytes);
  }
  EXPECT_EQ(forms.size(), 256u);  // no two bytes share a character
}

// A line is converted eight bytes at a time where they are printable ASCII: every byte, at
// every place of such a group and in the tail after the last, takes its own glyph's form.
TEST(HelpText, EveryByteConvertsAtEveryPlaceOfALine) {
  for (int value = 0; value < 256; ++value) {
    for (std::size_t place = 0; place < 19; ++place) {
      std::string bytes(19, 'q');
      bytes[place] = static_cast<char>(value);
      const std::string_view glyph = pc::GlyphUtf8(static_cast<std::uint8_t>(value));
      const std::string expected =
          std::string(place, 'q') + std::string(glyph) + std::string(18 - place, 'q');
      ASSERT_EQ(Cp437ToUtf8(bytes), expected) << "byte " << value << " at " << place;
    }
  }
}

TEST(HelpText, GraphicsAndWideCharactersCountOneColumnEach) {
  std::string line(79, 'x');
  std::string utf8 = "╔" + std::string(77, '=') + "╗";
  std::string bytes;
  ASSERT_TRUE(Utf8LineToCp437(utf8, bytes).empty());
  EXPECT_EQ(bytes.size(), 79u);
  EXPECT_EQ(static_cast<unsigned char>(bytes.front()), 0xC9);
  EXPECT_EQ(static_cast<unsigned char>(bytes.back()), 0xBB);
  // Trailing blanks carry nothing (the record pads with blanks) and do not make a line long.
  ASSERT_TRUE(Utf8LineToCp437(line + "     ", bytes).empty());
  EXPECT_EQ(bytes, line);
}

struct BadLine {
  std::string name;
  std::string utf8;
  int column;
  std::string message;
};

TEST(HelpText, RefusesLinesTheHelpFileCannotHold) {
  const BadLine cases[] = {
      {.name = "no code page 437 form",
       .utf8 = "price: 5 €",
       .column = 10,
       .message = "'€' (U+20AC) has no code page 437 form"},
      {.name = "raw control character",
       .utf8 = "a\x01",
       .column = 2,
       .message = "control character U+0001 has no code page 437 form"},
      {.name = "tab", .utf8 = "a\tb", .column = 2, .message = "tab character"},
      {.name = "invalid UTF-8",
       .utf8 = "ab\xC3(",
       .column = 3,
       .message = "invalid UTF-8 (byte 0xC3)"},
      {.name = "overlong form", .utf8 = "\xC0\xAF", .column = 1, .message = "invalid UTF-8"},
      {.name = "surrogate", .utf8 = "x\xED\xA0\x80", .column = 2, .message = "invalid UTF-8"},
      {.name = "truncated at end", .utf8 = "x\xE2\x94", .column = 2, .message = "invalid UTF-8"},
      {.name = "three byte overlong form",
       .utf8 = "ab\xE0\x80\xAF",
       .column = 3,
       .message = "invalid UTF-8 (byte 0xE0)"},
      {.name = "broken continuation",
       .utf8 = "x\xE2\x94(",
       .column = 2,
       .message = "invalid UTF-8 (byte 0xE2)"},
      {.name = "two byte character without a form",
       .utf8 = "x\xC2\xA9",
       .column = 2,
       .message = "'\xC2\xA9' (U+00A9) has no code page 437 form"},
      {.name = "a tab past column 79 is a tab",
       .utf8 = std::string(79, 'x') + "\t",
       .column = 80,
       .message = "tab character"},
      {.name = "80 columns",
       .utf8 = std::string(80, 'x'),
       .column = 80,
       .message = "line is 80 columns long; a help line holds at most 79"},
      {.name = "80 columns of graphics",
       .utf8 = "│" + std::string(78, '-') + "││",
       .column = 80,
       .message = "line is 81 columns long"},
  };
  for (const BadLine& bad : cases) {
    SCOPED_TRACE(bad.name);
    std::string bytes;
    std::vector<LineError> errors = Utf8LineToCp437(bad.utf8, bytes);
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const LineError& error) {
      return error.column == bad.column && error.message.find(bad.message) != std::string::npos;
    })) << (errors.empty() ? "no fault" : errors[0].message);
  }
}

TEST(HelpText, EveryFaultOfALineIsReportedWithItsColumnAndWhatToWriteInstead) {
  std::string bytes;
  std::vector<LineError> errors = Utf8LineToCp437(
      "a \u2014 b \u201Cc\u201D \t \u20AC \U0001F600" + std::string(70, 'x'), bytes);
  const std::vector<std::pair<int, std::string>> expected = {
      {3, "'\u2014' (U+2014) has no code page 437 form; write a dash '-' instead"},
      {7, "'\u201C' (U+201C) has no code page 437 form; write a straight quote '\"' instead"},
      {9, "'\u201D' (U+201D) has no code page 437 form; write a straight quote '\"' instead"},
      {11, "tab character; help lines are drawn as written, use blanks"},
      {13, "'\u20AC' (U+20AC) has no code page 437 form; write 'EUR' or the word euro instead"},
      {15, "'\U0001F600' (U+1F600) has no code page 437 form"},
      {80, "line is 85 columns long; a help line holds at most 79"},
  };
  ASSERT_EQ(errors.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(errors[i].column, expected[i].first);
    EXPECT_EQ(errors[i].message, expected[i].second);
  }
}

// Every fault of a line, in column order, each taking one column (a '?') in what is kept: a
// broken character is one fault however many continuation bytes follow it, DEL is named as the
// control character it is (never written raw into the message), and the long line's fault
// stands at column 80, after a fault at column 79 and before one past it.
TEST(HelpText, FaultsComeInColumnOrderOneForEachCharacter) {
  struct Case {
    std::string name;
    std::string utf8;
    std::vector<std::pair<int, std::string>> faults;  // column, message
    std::string kept;
  };
  const Case cases[] = {
      {.name = "a bad lead byte and the continuation bytes after it",
       .utf8 = "x\xFF\x80\x80y",
       .faults = {{2, "invalid UTF-8 (byte 0xFF)"}},
       .kept = "x?y"},
      {.name = "continuation bytes without a lead byte",
       .utf8 = "x\x80\xBF\x80y",
       .faults = {{2, "invalid UTF-8 (byte 0x80)"}},
       .kept = "x?y"},
      {.name = "DEL",
       .utf8 = "a\x7F",
       .faults = {{2, "control character U+007F has no code page 437 form"}},
       .kept = "a?"},
      {.name = "faults at columns 79 and 81 of an 81-column line",
       .utf8 = std::string(78, 'x') + "\u20ACx\u20AC",
       .faults = {{79,
                   "'\u20AC' (U+20AC) has no code page 437 form; write 'EUR' or the word "
                   "euro instead"},
                  {80, "line is 81 columns long; a help line holds at most 79"},
                  {81,
                   "'\u20AC' (U+20AC) has no code page 437 form; write 'EUR' or the word "
                   "euro instead"}},
       .kept = std::string(78, 'x') + "?"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::string bytes;
    std::vector<std::pair<int, std::string>> faults;
    for (const LineError& error : Utf8LineToCp437(test.utf8, bytes)) {
      faults.emplace_back(error.column, error.message);
    }
    EXPECT_EQ(faults, test.faults);
    EXPECT_EQ(bytes, test.kept);
  }
}

}  // namespace
}  // namespace kv::helpset
