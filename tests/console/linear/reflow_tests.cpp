// Which lines are laid out and kept whole, and how prose wraps to a narrow output.
#include "console/linear/reflow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv::linear {
namespace {

TEST(LinearReflow, ALineIsLaidOutByItsDrawingItsIndentOrItsColumns) {
  struct Case {
    std::string row;  // code page 437 bytes
    bool laid_out;
  };
  const Case cases[] = {
      {"\xDA\xC4\xC4\xBF", true},         // box drawing
      {"a \xB1 shade", true},             // a shade glyph anywhere
      {"the lightest \xB0 shade", true},  // 176, the first drawing byte
      {"a \xDB full block", true},
      {"an upper \xDF half block", true},                    // 223, the last drawing byte
      {"the \xAF guillemet", false},                         // 175: text
      {"the \xE0 alpha", false},                             // 224: text
      {"     ALIN   straight lines", true},                  // indented table
      {"   indented by three", true},                        // three blanks before the text
      {"ENTER      take the point under the cursor", true},  // columns of a table
      {"RECT  -  RECTANGLES", false},                        // two blanks are prose
      {"Square:  hold SHIFT while you move", false},
      {"  1. Move the cursor to the first point.", false},  // a list item, indented by two
      {"Plain prose, one blank between words.", false},
      {"", false},
      {"trailing blanks do not count     ", false},
  };
  for (const Case& test : cases) EXPECT_EQ(IsLaidOut(test.row), test.laid_out) << test.row;
}

TEST(LinearReflow, ProseWrapsAtItsBlanksKeepingItsIndentAndWholeWords) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(WrapProse("short enough", 40), Lines{"short enough"});
  EXPECT_EQ(WrapProse("exactly  as wide", 16), Lines{"exactly  as wide"});  // kept as it is
  EXPECT_EQ(WrapProse("the continuation of a line that is too wide for forty", 40),
            (Lines{"the continuation of a line that is too", "wide for forty"}));
  EXPECT_EQ(WrapProse("  2. Move to the next point. A rubber-band line follows", 30),
            (Lines{"  2. Move to the next point. A", "  rubber-band line follows"}));
  EXPECT_EQ(WrapProse("a supercalifragilistic word", 10),
            (Lines{"a", "supercalifragilistic", "word"}));  // never cut inside a word
  EXPECT_EQ(WrapProse("└── is one column a character ──┘", 12),
            (Lines{"└── is one", "column a", "character", "──┘"}));
  EXPECT_EQ(WrapProse("anything at all when there is no width", 0),
            Lines{"anything at all when there is no width"});
}

}  // namespace
}  // namespace kv::linear
