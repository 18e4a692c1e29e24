#include "platform/terminal/rendering.h"

#include <algorithm>

#include "platform/cp437.h"

namespace kv::terminal {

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

// PC colour number to ANSI colour number (the red and blue bits are swapped).
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The PC's sixteen colours as the nearest entries of the 256-colour palette's fixed part
// (16 to 255), which terminal themes leave alone.
struct RichColour {
  int pc;
  int palette;
};
constexpr RichColour kRichPalette[16] = {
    {.pc = 0, .palette = 16},    // black
    {.pc = 1, .palette = 19},    // blue          0,0,170
    {.pc = 2, .palette = 34},    // green         0,170,0
    {.pc = 3, .palette = 37},    // cyan          0,170,170
    {.pc = 4, .palette = 124},   // red           170,0,0
    {.pc = 5, .palette = 127},   // magenta       170,0,170
    {.pc = 6, .palette = 130},   // brown         170,85,0
    {.pc = 7, .palette = 248},   // light grey    170,170,170
    {.pc = 8, .palette = 240},   // dark grey     85,85,85
    {.pc = 9, .palette = 63},    // light blue    85,85,255
    {.pc = 10, .palette = 83},   // light green   85,255,85
    {.pc = 11, .palette = 87},   // light cyan    85,255,255
    {.pc = 12, .palette = 203},  // light red     255,85,85
    {.pc = 13, .palette = 207},  // light magenta 255,85,255
    {.pc = 14, .palette = 227},  // yellow        255,255,85
    {.pc = 15, .palette = 231},  // white
};

constexpr int kBlue = 1;
constexpr int kGrey = 7;
constexpr int kDarkGrey = 8;
constexpr int kWhite = 15;

bool IsLight(int pc_colour) {
  return pc_colour == kGrey || pc_colour >= kDarkGrey + 1;
}

}  // namespace

char AsciiStandIn(std::uint8_t byte) {
  if (byte < 32) return kLowStandIns[byte];
  if (byte < 127) return static_cast<char>(byte);
  if (byte == 127) return kHouseStandIn;
  // Byte 196, a horizontal line, gives index 68: fifth row, fifth character, a '-'.
  return kHighStandIns[byte - 128];
}

GlyphTable ChooseGlyphs(bool unicode, const std::function<int(char32_t)>& display_width) {
  GlyphTable table{};
  for (int byte = 0; byte < 256; ++byte) {
    auto b = static_cast<std::uint8_t>(byte);
    char32_t glyph = platform::DrawnGlyph(b);
    // Widths 0, 2 and -1 are all refused, since each would put the rest of the row out of its
    // columns. Without unicode the width function is not called.
    if (!unicode || (glyph >= 0x80 && display_width(glyph) != 1)) {
      glyph = static_cast<char32_t>(AsciiStandIn(b));
    }
    table[static_cast<std::size_t>(byte)] = glyph;
  }
  return table;
}

ColourMode ChooseColourMode(bool no_colour, bool has_colours, int colours) {
  // Checked from the largest count down, so in-between counts take the lower mode: 88 colours
  // gives kSixteen.
  if (no_colour || !has_colours || colours < 8) return ColourMode::kNone;
  if (colours >= 256) return ColourMode::kRich;
  if (colours >= 16) return ColourMode::kSixteen;
  return ColourMode::kEight;
}

CellLook LookOf(int foreground, int background, ColourMode mode, ColourScheme scheme) {
  foreground &= 0x0F;
  background &= 0x0F;
  if (mode == ColourMode::kNone) {
    return {.reverse = IsLight(background) && !IsLight(foreground)};
  }
  const int shown_background = background & 0x07;
  if (shown_background == kGrey && (foreground == kGrey || foreground == kWhite)) {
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
  const int ansi_background = kPcToAnsi[shown_background];
  const int ansi_foreground = kPcToAnsi[foreground & 0x07];
  if (mode == ColourMode::kSixteen) {
    return {.foreground = ansi_foreground + (foreground >= 8 ? 8 : 0),
            .background = ansi_background};
  }
  return {.foreground = ansi_foreground, .background = ansi_background, .bold = foreground >= 8};
}

std::vector<std::string> SizeNotice(int columns, int rows) {
  if (columns <= 0 || rows <= 0) return {};
  const std::string paragraphs[] = {
      "kvhelp needs a terminal of " + std::to_string(kNeededColumns) + " x " +
          std::to_string(kNeededRows) + ".",
      "This one is " + std::to_string(columns) + " x " + std::to_string(rows) + ".",
      "Make it larger to go on, or press Escape to return to KORVELIN.",
      "Other keys do nothing until then.",
  };
  const auto width = static_cast<std::size_t>(columns);
  std::vector<std::string> lines;
  for (const std::string& paragraph : paragraphs) {
    std::string line;
    std::size_t at = 0;
    while (at < paragraph.size()) {
      std::size_t end = std::min(paragraph.find(' ', at), paragraph.size());
      // At width 5 "terminal" becomes "termi"; the rest is skipped, because the next word starts
      // from end, not from the cut.
      std::string word = paragraph.substr(at, std::min(end - at, width));
      at = end + 1;
      // The 1 is the joining space; an exact fit stays on the line, as 5 + 1 + 4 does at width 10.
      if (!line.empty() && line.size() + 1 + word.size() > width) {
        lines.push_back(line);
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
    }
    lines.push_back(line);
  }
  if (lines.size() > static_cast<std::size_t>(rows)) lines.resize(static_cast<std::size_t>(rows));
  return lines;
}

bool LeavesAtSizeNotice(std::string_view key) {
  return key == "\x1b";
}

}  // namespace kv::terminal
