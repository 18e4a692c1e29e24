// The ASCII stand-ins of code page 437: for every byte that is not printable ASCII, the
// character a terminal without Unicode shows for its glyph.
#include "console/glyphs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "pc/cp437.h"

namespace kv::console {
namespace {

struct StandIn {
  std::uint8_t byte;
  char32_t glyph;  // as the PC's character chart draws the byte
  char stand_in;   // what looks most like it in printable ASCII
};

// Every byte outside printable ASCII: the control range, DEL (the house) and the upper half.
constexpr StandIn kStandIns[] = {
    {0x00, U' ', ' '}, {0x01, U'☺', 'o'}, {0x02, U'☻', 'o'}, {0x03, U'♥', 'v'}, {0x04, U'♦', '*'},
    {0x05, U'♣', '*'}, {0x06, U'♠', '*'}, {0x07, U'•', '.'}, {0x08, U'◘', '#'}, {0x09, U'○', 'o'},
    {0x0A, U'◙', '#'}, {0x0B, U'♂', 'm'}, {0x0C, U'♀', 'f'}, {0x0D, U'♪', 'd'}, {0x0E, U'♫', 'd'},
    {0x0F, U'☼', '*'}, {0x10, U'►', '>'}, {0x11, U'◄', '<'}, {0x12, U'↕', '|'}, {0x13, U'‼', '!'},
    {0x14, U'¶', 'P'}, {0x15, U'§', 'S'}, {0x16, U'▬', '_'}, {0x17, U'↨', '|'}, {0x18, U'↑', '^'},
    {0x19, U'↓', 'v'}, {0x1A, U'→', '>'}, {0x1B, U'←', '<'}, {0x1C, U'∟', 'L'}, {0x1D, U'↔', '-'},
    {0x1E, U'▲', '^'}, {0x1F, U'▼', 'v'}, {0x7F, U'⌂', '^'}, {0x80, U'Ç', 'C'}, {0x81, U'ü', 'u'},
    {0x82, U'é', 'e'}, {0x83, U'â', 'a'}, {0x84, U'ä', 'a'}, {0x85, U'à', 'a'}, {0x86, U'å', 'a'},
    {0x87, U'ç', 'c'}, {0x88, U'ê', 'e'}, {0x89, U'ë', 'e'}, {0x8A, U'è', 'e'}, {0x8B, U'ï', 'i'},
    {0x8C, U'î', 'i'}, {0x8D, U'ì', 'i'}, {0x8E, U'Ä', 'A'}, {0x8F, U'Å', 'A'}, {0x90, U'É', 'E'},
    {0x91, U'æ', 'a'}, {0x92, U'Æ', 'A'}, {0x93, U'ô', 'o'}, {0x94, U'ö', 'o'}, {0x95, U'ò', 'o'},
    {0x96, U'û', 'u'}, {0x97, U'ù', 'u'}, {0x98, U'ÿ', 'y'}, {0x99, U'Ö', 'O'}, {0x9A, U'Ü', 'U'},
    {0x9B, U'¢', 'c'}, {0x9C, U'£', 'L'}, {0x9D, U'¥', 'Y'}, {0x9E, U'₧', 'P'}, {0x9F, U'ƒ', 'f'},
    {0xA0, U'á', 'a'}, {0xA1, U'í', 'i'}, {0xA2, U'ó', 'o'}, {0xA3, U'ú', 'u'}, {0xA4, U'ñ', 'n'},
    {0xA5, U'Ñ', 'N'}, {0xA6, U'ª', 'a'}, {0xA7, U'º', 'o'}, {0xA8, U'¿', '?'}, {0xA9, U'⌐', '-'},
    {0xAA, U'¬', '-'}, {0xAB, U'½', '%'}, {0xAC, U'¼', '%'}, {0xAD, U'¡', '!'}, {0xAE, U'«', '<'},
    {0xAF, U'»', '>'}, {0xB0, U'░', '#'}, {0xB1, U'▒', '#'}, {0xB2, U'▓', '#'}, {0xB3, U'│', '|'},
    {0xB4, U'┤', '+'}, {0xB5, U'╡', '+'}, {0xB6, U'╢', '+'}, {0xB7, U'╖', '+'}, {0xB8, U'╕', '+'},
    {0xB9, U'╣', '+'}, {0xBA, U'║', '|'}, {0xBB, U'╗', '+'}, {0xBC, U'╝', '+'}, {0xBD, U'╜', '+'},
    {0xBE, U'╛', '+'}, {0xBF, U'┐', '+'}, {0xC0, U'└', '+'}, {0xC1, U'┴', '+'}, {0xC2, U'┬', '+'},
    {0xC3, U'├', '+'}, {0xC4, U'─', '-'}, {0xC5, U'┼', '+'}, {0xC6, U'╞', '+'}, {0xC7, U'╟', '+'},
    {0xC8, U'╚', '+'}, {0xC9, U'╔', '+'}, {0xCA, U'╩', '+'}, {0xCB, U'╦', '+'}, {0xCC, U'╠', '+'},
    {0xCD, U'═', '='}, {0xCE, U'╬', '+'}, {0xCF, U'╧', '+'}, {0xD0, U'╨', '+'}, {0xD1, U'╤', '+'},
    {0xD2, U'╥', '+'}, {0xD3, U'╙', '+'}, {0xD4, U'╘', '+'}, {0xD5, U'╒', '+'}, {0xD6, U'╓', '+'},
    {0xD7, U'╫', '+'}, {0xD8, U'╪', '+'}, {0xD9, U'┘', '+'}, {0xDA, U'┌', '+'}, {0xDB, U'█', '#'},
    {0xDC, U'▄', '#'}, {0xDD, U'▌', '#'}, {0xDE, U'▐', '#'}, {0xDF, U'▀', '#'}, {0xE0, U'α', 'a'},
    {0xE1, U'ß', 'B'}, {0xE2, U'Γ', 'G'}, {0xE3, U'π', 'p'}, {0xE4, U'Σ', 'S'}, {0xE5, U'σ', 's'},
    {0xE6, U'µ', 'u'}, {0xE7, U'τ', 't'}, {0xE8, U'Φ', 'F'}, {0xE9, U'Θ', 'O'}, {0xEA, U'Ω', 'O'},
    {0xEB, U'δ', 'd'}, {0xEC, U'∞', '8'}, {0xED, U'φ', 'f'}, {0xEE, U'ε', 'e'}, {0xEF, U'∩', 'n'},
    {0xF0, U'≡', '='}, {0xF1, U'±', '+'}, {0xF2, U'≥', '>'}, {0xF3, U'≤', '<'}, {0xF4, U'⌠', '('},
    {0xF5, U'⌡', ')'}, {0xF6, U'÷', '/'}, {0xF7, U'≈', '~'}, {0xF8, U'°', 'o'}, {0xF9, U'∙', '.'},
    {0xFA, U'·', '.'}, {0xFB, U'√', 'v'}, {0xFC, U'ⁿ', 'n'}, {0xFD, U'²', '2'}, {0xFE, U'■', '#'},
    {0xFF, U' ', ' '},
};

TEST(AsciiStandIns, EveryByteOutsidePrintableAsciiHasTheStandInThatLooksLikeItsGlyph) {
  // False asks for the ASCII table; the callback answers 1 for whatever character it is given, so
  // the outcome does not hang on the locale of the machine running the test.
  const GlyphTable ascii = ChooseGlyphs(false, [](char32_t) { return 1; });
  std::set<int> bytes;
  for (const StandIn& test : kStandIns) {
    // The byte is promoted to int here, so a failure names it in decimal: 0x82 reads "byte 130".
    SCOPED_TRACE("byte " + std::to_string(test.byte));
    bytes.insert(test.byte);
    ASSERT_EQ(pc::DrawnGlyph(test.byte), test.glyph);
    EXPECT_EQ(AsciiStandIn(test.byte), test.stand_in);
    // The table holds code points, so the char is widened first: for 0x82 (é) the entry must be
    // U+0065, 'e'.
    EXPECT_EQ(ascii[test.byte], static_cast<char32_t>(test.stand_in));
  }
  // The counter is an int because a std::uint8_t wraps from 255 to 0 and would never reach 256.
  for (int byte = 0; byte < 256; ++byte) {
    // Printable means 32 to 126, 95 bytes; 127 (DEL) falls outside, which leaves 161 bytes for the
    // table.
    const bool printable = byte >= 32 && byte < 127;
    // Fails both ways: for a byte the table lacks, and for a printable one listed there by
    // mistake.
    EXPECT_EQ(bytes.contains(byte), !printable) << "byte " << byte;
    if (printable) {
      EXPECT_EQ(AsciiStandIn(static_cast<std::uint8_t>(byte)), byte);
    }
  }
}

}  // namespace
}  // namespace kv::console
