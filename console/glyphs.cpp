#include "console/glyphs.h"

#include "pc/cp437.h"

namespace kv::console {

namespace {

// Stand-ins for the bytes that are not printable ASCII, sixteen to a line: the control range
// (smileys, suits, arrows), byte 127 (the house), and the upper half (accented letters, box
// drawing as + - | =, shades and blocks as #, Greek and mathematics by likeness).
constexpr char kLowStandIns[] = " oov***.#o#mfdd*><|!PS_|^v><L-^v";
constexpr char kHighStandIns[] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";
static_assert(sizeof(kLowStandIns) == 33 && sizeof(kHighStandIns) == 129);

constexpr char kHouseStandIn = '^';

}  // namespace

char AsciiStandIn(std::uint8_t byte) {
  if (byte < 32) return kLowStandIns[byte];
  if (byte < 127) return static_cast<char>(byte);
  if (byte == 127) return kHouseStandIn;
  return kHighStandIns[byte - 128];
}

GlyphTable ChooseGlyphs(bool unicode, int (*display_width)(char32_t)) {
  GlyphTable table{};
  for (int byte = 0; byte < 256; ++byte) {
    auto b = static_cast<std::uint8_t>(byte);
    char32_t glyph = pc::DrawnGlyph(b);
    if (!unicode || (glyph >= 0x80 && display_width(glyph) != 1)) {
      glyph = static_cast<char32_t>(AsciiStandIn(b));
    }
    table[static_cast<std::size_t>(byte)] = glyph;
  }
  return table;
}

}  // namespace kv::console
