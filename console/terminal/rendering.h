// How the screen model looks on a given terminal. Pure policy, no terminal calls: which glyph
// each code page 437 byte is drawn as (its Unicode glyph, or an ASCII stand-in where the
// terminal cannot show it; never a control character), how a PC colour pair is drawn on a
// terminal of 256, 16, 8 or no colours in either colour scheme, and the notice shown in a
// terminal too small. The legible scheme keeps the legend's key names and explanations at
// least 4.5 : 1 against their bar and apart from each other on 256, 16 and 8 colours, in the
// xterm and the VGA palettes, and where a multiplexer brings 256 colours down to 16 or 8.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/glyphs.h"

namespace kv::terminal {

// ---- Colours ----

enum class ColourMode : std::uint8_t {
  kNone,     // no colour (or NO_COLOR): light backgrounds under dark text in reverse video
  kEight,    // 8 colours: bright foregrounds by bold
  kSixteen,  // the 16 ANSI colours
  kRich,     // 256 colours: the PC's own palette, whatever the terminal's theme
};

ColourMode ChooseColourMode(bool no_colour, bool has_colours, int colours);

// Which look PC colours are given (NO_COLOR aside, which draws without colour in either).
enum class ColourScheme : std::uint8_t {
  kLegible,  // the PC's look, but a white or grey foreground on the grey bar is the PC's blue
  kPc,       // the PC's palette as it is: white on grey explanations included
};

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
// the blinking), so key names (0 on 15) and explanations (15 on 15) share one grey bar.
//
// A white or grey foreground on that grey bar is too pale to read: the legible scheme draws it
// in the PC's blue on every kind of terminal, a dark colour apart from the key names' black
// that stays blue, and dark, when a multiplexer brings 256 colours down to 16 or 8. The PC
// scheme draws it white in 256 colours, and dark grey in 16 and 8 (where the terminal's own
// grey and white are too close). Everything else is the same in both schemes: in 256 colours
// the PC palette's nearest entries of the fixed part (16 to 255), which terminal themes leave
// alone; in 16 the ANSI colours; in 8 the ANSI colours with bright foregrounds in bold.
CellLook LookOf(int foreground, int background, ColourMode mode, ColourScheme scheme);

// ---- Size ----

inline constexpr int kNeededRows = 25;
inline constexpr int kNeededColumns = 80;

// The notice shown instead of the screen in a terminal smaller than that: the size needed, the
// size now, how to go on and how to leave, that other keys do nothing meanwhile, and that
// --linear fits any size. Its words
// are wrapped to `columns` (a longer word is cut), its lines cut to `rows` (none when either
// is 0 or less).
std::vector<std::string> SizeNotice(int columns, int rows);

// Whether a key typed while the notice is shown leaves help, as the notice says Escape does
// (from every prompt, the error prompts included). Every other key is dropped: the user cannot
// see what it would answer.
bool LeavesAtSizeNotice(std::string_view key);

}  // namespace kv::terminal
