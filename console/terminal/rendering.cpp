/*
 * Decides how a PC colour pair is to look on a terminal, given the number of colours it has, and
 * words the notice for a terminal that is too small. The mode that ChooseColourMode picks goes
 * into LookOf, which MakeLookTable calls for the 256 pairs to fill the encoder's table. SizeNotice
 * returns wrapped lines for EncodeNotice to place one per row. No state is kept between calls.
 */
#include "console/terminal/rendering.h"

#include <algorithm>

#include "pc/cp437.h"
#include "pc/pc_keyboard.h"
#include "pc/pc_palette.h"

namespace kv::terminal {

namespace {

using namespace pc::pc_colour;

// The PC's sixteen colours as the nearest entries of the 256-colour palette's fixed part
// (16 to 255), which terminal themes leave alone.
struct RichColour {
  int pc;
  int palette;
};
// LookOf indexes this by PC colour, so the entries must stay in the order of the colour numbers.
constexpr RichColour kRichPalette[pc::kPcColourCount] = {
    {.pc = kBlack, .palette = 16},          // 0,0,0
    {.pc = kBlue, .palette = 19},           // 0,0,170
    {.pc = kGreen, .palette = 34},          // 0,170,0
    {.pc = kCyan, .palette = 37},           // 0,170,170
    {.pc = kRed, .palette = 124},           // 170,0,0
    {.pc = kMagenta, .palette = 127},       // 170,0,170
    {.pc = kBrown, .palette = 130},         // 170,85,0
    {.pc = kLightGrey, .palette = 248},     // 170,170,170
    {.pc = kDarkGrey, .palette = 240},      // 85,85,85
    {.pc = kLightBlue, .palette = 63},      // 85,85,255
    {.pc = kLightGreen, .palette = 83},     // 85,255,85
    {.pc = kLightCyan, .palette = 87},      // 85,255,255
    {.pc = kLightRed, .palette = 203},      // 255,85,85
    {.pc = kLightMagenta, .palette = 207},  // 255,85,255
    {.pc = kYellow, .palette = 227},        // 255,255,85
    {.pc = kWhite, .palette = 231},         // 255,255,255
};

// Dark grey counts as dark, although its number, 8, is above light grey's 7.
bool IsLight(int pc_colour) {
  return pc_colour == kLightGrey || pc_colour > kDarkGrey;
}

}  // namespace

// Tested from the most colours down, so a count in between takes the mode below it: 88 colours
// give kSixteen.
ColourMode ChooseColourMode(bool no_colour, bool has_colours, int colours) {
  if (no_colour || !has_colours || colours < 8) return ColourMode::kNone;
  if (colours >= 256) return ColourMode::kRich;
  if (colours >= 16) return ColourMode::kSixteen;
  return ColourMode::kEight;
}

CellLook LookOf(int foreground, int background, ColourMode mode, ColourScheme scheme) {
  foreground = pc::PcColourOf(foreground);
  background = pc::PcColourOf(background);
  if (mode == ColourMode::kNone) {
    return {.reverse = IsLight(background) && !IsLight(foreground)};
  }
  const int shown_background = pc::ShownBackground(background);
  // Tested on the background as shown, since that is what the text must stand out from. White on
  // light grey turns blue in the legible scheme; otherwise it turns dark grey, except in rich
  // mode, which keeps it as 231 on 248.
  if (shown_background == kLightGrey && (foreground == kLightGrey || foreground == kWhite)) {
    if (scheme == ColourScheme::kLegible) {
      foreground = kBlue;
    } else if (mode != ColourMode::kRich) {
      foreground = kDarkGrey;
    }
  }
  if (mode == ColourMode::kRich) {
    return {.foreground = kRichPalette[foreground].palette,
            .background = kRichPalette[shown_background].palette};
  }
  const int ansi_background = pc::AnsiColourOf(shown_background);
  const int ansi_foreground = pc::AnsiColourOf(foreground);
  const bool bright = pc::IsBright(foreground);
  if (mode == ColourMode::kSixteen) {
    return {.foreground = ansi_foreground + (bright ? pc::kBright : 0),
            .background = ansi_background};
  }
  // With eight colours a bright foreground has no number of its own, so bold carries the
  // brightness.
  return {.foreground = ansi_foreground, .background = ansi_background, .bold = bright};
}

std::vector<std::string> SizeNotice(int columns, int rows) {
  // Must precede the casts to size_t, which would turn a negative size into a huge one.
  if (columns <= 0 || rows <= 0) return {};
  const std::string paragraphs[] = {
      "kvhelp needs a terminal of " + std::to_string(kNeededColumns) + " x " +
          std::to_string(kNeededRows) + ".",
      "This one is " + std::to_string(columns) + " x " + std::to_string(rows) + ".",
      "Make it larger to go on, or press Escape to return to KORVELIN.",
      "Other keys do nothing until then.",
      // For a window that cannot grow (zoomed, a braille display): the mode that fits any size.
      "Or start kvhelp --linear: plain lines that fit any size.",
  };
  const auto width = static_cast<std::size_t>(columns);
  std::vector<std::string> lines;
  for (const std::string& paragraph : paragraphs) {
    std::string line;
    std::size_t at = 0;
    while (at < paragraph.size()) {
      std::size_t end = std::min(paragraph.find(' ', at), paragraph.size());
      // A word wider than the terminal is cut and its rest dropped: at width 4, "terminal" becomes
      // "term".
      std::string word = paragraph.substr(at, std::min(end - at, width));
      at = end + 1;
      // The 1 is the joining space: at width 10, "This one" and "is" need 11, so "is" starts a new
      // line.
      if (!line.empty() && line.size() + 1 + word.size() > width) {
        lines.push_back(line);
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
    }
    lines.push_back(line);
  }
  // Cut from the end, so the size needed is the last to go.
  if (lines.size() > static_cast<std::size_t>(rows)) lines.resize(static_cast<std::size_t>(rows));
  return lines;
}

bool LeavesAtSizeNotice(std::string_view key) {
  return key == pc::kEscapeKey;
}

}  // namespace kv::terminal
