// The glyph each code page 437 byte is drawn as on a terminal, for both back ends that write to
// one: its Unicode glyph, or an ASCII stand-in where the terminal cannot show it in one column
// (never a control character).
#pragma once

#include <array>
#include <cstdint>

namespace kv::console {

// What each of the 256 bytes is drawn as: one code point of display width 1.
using GlyphTable = std::array<char32_t, 256>;

// The ASCII stand-in for a byte: printable ASCII (32 to 126), the byte itself when it is one.
char AsciiStandIn(std::uint8_t byte);

// The glyph table for a terminal. With `unicode` each byte gets its code page 437 glyph (byte 0
// and 255 a blank), except where `display_width` says the terminal would not give it exactly
// one column: that byte gets its ASCII stand-in. Without `unicode`, every byte its stand-in.
GlyphTable ChooseGlyphs(bool unicode, int (*display_width)(char32_t));

}  // namespace kv::console
