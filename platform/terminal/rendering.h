// How the screen model looks on a given terminal. Pure policy, no terminal calls: which glyph
// each code page 437 byte is drawn as (its Unicode glyph, or an ASCII stand-in where the
// terminal cannot show it; never a control character), how a PC colour pair is drawn on a
// terminal of 256, 16, 8 or no colours, and the notice shown in a terminal too small.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kv::terminal {

// ---- Glyphs ----

// What each of the 256 bytes is drawn as: one code point of display width 1.
using GlyphTable = std::array<char32_t, 256>;

// The ASCII stand-in for a byte: printable ASCII (32 to 126), the byte itself when it is one.
char AsciiStandIn(std::uint8_t byte);

// The glyph table for a terminal. With `unicode` each byte gets its code page 437 glyph (byte 0
// and 255 a blank), except where `display_width` says the terminal would not give it exactly
// one column: that byte gets its ASCII stand-in. Without `unicode`, every byte its stand-in.
GlyphTable ChooseGlyphs(bool unicode, const std::function<int(char32_t)>& display_width);

// ---- Colours ----

enum class ColourMode : std::uint8_t {
  kNone,     // no colour (or NO_COLOR): light backgrounds under dark text in reverse video
  kEight,    // 8 colours: bright foregrounds by bold
  kSixteen,  // the 16 ANSI colours
  kRich,     // 256 colours: the PC's own palette, whatever the terminal's theme
};

ColourMode ChooseColourMode(bool no_colour, bool has_colours, int colours);

// A cell's look in terminal terms. Colour numbers are the terminal's; -1 is its default.
struct CellLook {
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool reverse = false;
  friend bool operator==(const CellLook&, const CellLook&) = default;
};

// The look of PC foreground `foreground` on PC background `background` (0 to 15). Backgrounds
// 8 to 15 are drawn as 0 to 7, as the PC text screen draws them with blinking enabled (without
// the blinking), so key names (0 on 15) and explanations (15 on 15) stay legible; on 16 and 8
// colours, where the terminal's own grey and white are too close, a white or grey foreground on
// the grey background is drawn dark grey.
CellLook LookOf(int foreground, int background, ColourMode mode);

// ---- Size ----

inline constexpr int kNeededRows = 25;
inline constexpr int kNeededColumns = 80;

// The lines asking for a larger terminal, each at most `columns` wide (none when it is 0).
std::vector<std::string> SizeNotice(int columns, int rows);

}  // namespace kv::terminal
