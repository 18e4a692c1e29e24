// Letter-spaced headings read as words, and the lines that are not letter-spaced left alone.
#include "system/letter_spacing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kv::system {
namespace {

TEST(LetterSpacing, AHeadingOfSpacedLettersIsReadAsItsWords) {
  struct Case {
    std::string line;
    std::optional<std::string> words;
  };
  const Case cases[] = {
      {"                              D R A W   C O M M A N D S", "DRAW COMMANDS"},
      {"                                P A N", "PAN"},
      {"D R A W", "DRAW"},
      {"Z O O M     O P T I O N S   ", "ZOOM OPTIONS"},  // more than three blanks: still words
      {"I N / O U T", "IN/OUT"},                         // any character between the blanks
      {"A   B I G   D A Y", "A BIG DAY"},                // a word of one letter
      {"\xC3\x89 T \xC3\x89", "\xC3\x89T\xC3\x89"},      // letters beyond ASCII
      // Not letter-spaced: said as they stand.
      {"DRAW COMMANDS", std::nullopt},
      {"D R A W  C O M M A N D S",
       std::nullopt},  // two blanks: neither a letter gap nor a word gap
      {"RECT  -  RECTANGLES", std::nullopt},
      {"1 2 3", std::nullopt},  // no letter
      {"a b", std::nullopt},    // too short to be a heading
      {"x", std::nullopt},
      {"", std::nullopt},
      {"     ", std::nullopt},
      {"\xE2\x94\x80 \xE2\x94\x80 \xE2\x94\x80", std::nullopt},  // box drawing is no letter
      {"A B \xFF", std::nullopt},                                // broken UTF-8
  };
  for (const Case& test : cases) {
    EXPECT_EQ(LetterSpacedWords(test.line), test.words) << "'" << test.line << "'";
  }
}

}  // namespace
}  // namespace kv::system
