// The terminal back end's rendering policy: how each code page 437 byte is drawn, how PC colours
// look on terminals of 256, 16, 8 and no colours (and how legible that is in the palettes real
// terminals use, directly and through tmux), the size notice and its keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/rendering.h"
#include "data/key_legends.h"
#include "pc/cp437.h"
#include "pc/text_console.h"
#include "support/contrast.h"
#include "system/printable.h"
#include "system/utf8.h"

namespace kv::terminal {
namespace {

using namespace std::string_literals;

// Code page 437 as the PC's character chart shows it, sixteen bytes a row; byte 0 and byte 255
// (the non-breaking space) are drawn blank.
const std::u32string kCodePage437Chart =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼"
    U"►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    U" !\"#$%&'()*+,-./"
    U"0123456789:;<=>?"
    U"@ABCDEFGHIJKLMNO"
    U"PQRSTUVWXYZ[\\]^_"
    U"`abcdefghijklmno"
    U"pqrstuvwxyz{|}~⌂"
    U"ÇüéâäàåçêëèïîìÄÅ"
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»"
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩"
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ";

TEST(TerminalGlyphs, EveryByteIsDrawnAsItsGlyphOnTheChart) {
  ASSERT_EQ(kCodePage437Chart.size(), 256u);
  auto one_column = [](char32_t) { return 1; };
  console::GlyphTable unicode = console::ChooseGlyphs(true, one_column);
  console::GlyphTable ascii = console::ChooseGlyphs(false, one_column);
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE("byte " + std::to_string(byte));
    EXPECT_EQ(unicode[byte], kCodePage437Chart[byte]);
    if (byte != 0 && byte != 255) {
      EXPECT_EQ(pc::Cp437ToUnicode(static_cast<std::uint8_t>(byte)), kCodePage437Chart[byte]);
      EXPECT_EQ(pc::UnicodeToCp437(kCodePage437Chart[byte]), byte);
    }
    EXPECT_GE(ascii[byte], U' ');
    EXPECT_LE(ascii[byte], U'~');
    if (byte >= 32 && byte < 127) {
      EXPECT_EQ(ascii[byte], static_cast<char32_t>(byte));
    }
  }
}

TEST(TerminalGlyphs, StandInsLookLikeTheGlyphAndReplaceWhatIsNotOneColumnWide) {
  struct StandIn {
    std::uint8_t byte;
    char expected;
  };
  const StandIn cases[] = {{.byte = 0xB3, .expected = '|'}, {.byte = 0xC4, .expected = '-'},
                           {.byte = 0xC9, .expected = '+'}, {.byte = 0xCD, .expected = '='},
                           {.byte = 0xB1, .expected = '#'}, {.byte = 0x82, .expected = 'e'},
                           {.byte = 0x9A, .expected = 'U'}, {.byte = 0x18, .expected = '^'},
                           {.byte = 0x1A, .expected = '>'}, {.byte = 0xFD, .expected = '2'}};
  for (const StandIn& test : cases) {
    EXPECT_EQ(console::AsciiStandIn(test.byte), test.expected) << "byte " << int{test.byte};
  }
  console::GlyphTable table =
      console::ChooseGlyphs(true, [](char32_t glyph) { return glyph == U'☺' ? 2 : 1; });
  EXPECT_EQ(table[1], U'o');
  EXPECT_EQ(table[2], U'☻');
}

struct LookCase {
  ColourMode mode;
  int foreground;
  int background;
  CellLook look;
};

std::string Describe(const CellLook& look) {
  return std::to_string(look.foreground) + " on " + std::to_string(look.background) +
         (look.bold ? " bold" : "") + (look.reverse ? " reverse" : "");
}

void ExpectLooks(ColourScheme scheme, const std::vector<LookCase>& cases) {
  for (const LookCase& test : cases) {
    SCOPED_TRACE("mode " + std::to_string(static_cast<int>(test.mode)) + ", colours " +
                 std::to_string(test.foreground) + " on " + std::to_string(test.background));
    EXPECT_EQ(Describe(LookOf(test.foreground, test.background, test.mode, scheme)),
              Describe(test.look));
  }
}

TEST(TerminalColours, PcColoursOnEachKindOfTerminal) {
  using enum ColourMode;
  ExpectLooks(ColourScheme::kPc,
              {
                  // 256 colours: the PC palette; background 15 shows as the PC's grey.
                  {kRich, 15, 0, {.foreground = 231, .background = 16}},
                  {kRich, 0, 15, {.foreground = 16, .background = 248}},
                  {kRich, 15, 15, {.foreground = 231, .background = 248}},
                  {kRich, 14, 1, {.foreground = 227, .background = 19}},
                  {kRich, 6, 12, {.foreground = 130, .background = 124}},
                  // 16 colours: ANSI order (red and blue swapped); white on grey turns dark grey.
                  {kSixteen, 15, 0, {.foreground = 15, .background = 0}},
                  {kSixteen, 0, 15, {.foreground = 0, .background = 7}},
                  {kSixteen, 15, 15, {.foreground = 8, .background = 7}},
                  {kSixteen, 1, 0, {.foreground = 4, .background = 0}},
                  {kSixteen, 12, 9, {.foreground = 9, .background = 4}},
                  // 8 colours: bright by bold.
                  {kEight, 15, 0, {.foreground = 7, .background = 0, .bold = true}},
                  {kEight, 0, 15, {.foreground = 0, .background = 7}},
                  {kEight, 15, 15, {.foreground = 0, .background = 7, .bold = true}},
                  {kEight, 9, 4, {.foreground = 4, .background = 1, .bold = true}},
                  // No colour: dark on light in reverse video (the key names), all else plain.
                  {kNone, 0, 15, {.reverse = true}},
                  {kNone, 0, 7, {.reverse = true}},
                  {kNone, 15, 15, {}},
                  {kNone, 15, 0, {}},
                  {kNone, 7, 0, {}},
              });
}

// Every PC colour's ANSI colour, written out: the PC counts blue, green, red from the low bit,
// ANSI red, green, blue, and 8 to 15 are the bright halves (in 8 colours by bold). Foregrounds
// are taken on black, backgrounds under black, where neither scheme changes a colour.
TEST(TerminalColours, EveryPcColourHasItsAnsiColourOnSixteenAndEightColours) {
  constexpr int kAnsiOfPc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (ColourScheme scheme : {ColourScheme::kLegible, ColourScheme::kPc}) {
    for (int pc = 0; pc < 16; ++pc) {
      SCOPED_TRACE("PC colour " + std::to_string(pc));
      EXPECT_EQ(Describe(LookOf(pc, 0, ColourMode::kSixteen, scheme)),
                Describe({.foreground = kAnsiOfPc[pc], .background = 0}));
      EXPECT_EQ(Describe(LookOf(pc, 0, ColourMode::kEight, scheme)),
                Describe({.foreground = kAnsiOfPc[pc] % 8, .background = 0, .bold = pc >= 8}));
      for (ColourMode mode : {ColourMode::kSixteen, ColourMode::kEight}) {
        EXPECT_EQ(Describe(LookOf(0, pc, mode, scheme)),
                  Describe({.foreground = 0, .background = kAnsiOfPc[pc] % 8}));
      }
    }
  }
}

TEST(TerminalColours, LegibleColoursOnEachKindOfTerminal) {
  using enum ColourMode;
  ExpectLooks(ColourScheme::kLegible,
              {
                  // 256 colours: the PC palette, but white or grey on the grey bar is the PC's
                  // blue.
                  {kRich, 15, 0, {.foreground = 231, .background = 16}},
                  {kRich, 0, 15, {.foreground = 16, .background = 248}},
                  {kRich, 15, 15, {.foreground = 19, .background = 248}},
                  {kRich, 7, 15, {.foreground = 19, .background = 248}},
                  {kRich, 15, 7, {.foreground = 19, .background = 248}},
                  {kRich, 14, 1, {.foreground = 227, .background = 19}},
                  {kRich, 15, 8, {.foreground = 231, .background = 16}},
                  // 16 and 8 colours: the same blue, never bold on the bar.
                  {kSixteen, 15, 0, {.foreground = 15, .background = 0}},
                  {kSixteen, 0, 15, {.foreground = 0, .background = 7}},
                  {kSixteen, 15, 15, {.foreground = 4, .background = 7}},
                  {kSixteen, 12, 9, {.foreground = 9, .background = 4}},
                  {kEight, 15, 0, {.foreground = 7, .background = 0, .bold = true}},
                  {kEight, 0, 15, {.foreground = 0, .background = 7}},
                  {kEight, 15, 15, {.foreground = 4, .background = 7}},
                  {kEight, 7, 15, {.foreground = 4, .background = 7}},
                  // No colour: as in the PC scheme.
                  {kNone, 0, 15, {.reverse = true}},
                  {kNone, 15, 15, {}},
                  {kNone, 15, 0, {}},
              });
}

TEST(TerminalColours, LegendKeyNamesAndExplanationsStayLegibleAndDistinct) {
  for (ColourScheme scheme : {ColourScheme::kLegible, ColourScheme::kPc}) {
    for (ColourMode mode :
         {ColourMode::kRich, ColourMode::kSixteen, ColourMode::kEight, ColourMode::kNone}) {
      SCOPED_TRACE("scheme " + std::to_string(static_cast<int>(scheme)) + ", mode " +
                   std::to_string(static_cast<int>(mode)));
      CellLook key_name = LookOf(0, 15, mode, scheme);
      CellLook explanation = LookOf(15, 15, mode, scheme);
      EXPECT_NE(key_name, explanation);
      if (mode != ColourMode::kNone) {
        EXPECT_NE(key_name.foreground, key_name.background);
        EXPECT_NE(explanation.foreground, explanation.background);
      }
      for (int foreground = 0; foreground < 16; ++foreground) {
        for (int background = 8; background < 16 && mode != ColourMode::kNone; ++background) {
          EXPECT_EQ(LookOf(foreground, background, mode, scheme),
                    LookOf(foreground, background - 8, mode, scheme));
        }
      }
    }
  }
}

// ---- How the looks come out on real terminals ----
// The colours terminals show, written out here from their own documentation (not taken from
// the mapping under test), and the contrast a person sees, computed from them.

using testing::ContrastRatio;
using testing::Distance;
using testing::FromHex;
using testing::Hex;
using testing::Rgb;

// xterm's default 16 colours, and the VGA's (the Linux console's), in ANSI order.
constexpr std::uint32_t kXtermColours[16] = {
    0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd, 0x00cdcd, 0xe5e5e5,
    0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00, 0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff};
constexpr std::uint32_t kVgaColours[16] = {
    0x000000, 0xaa0000, 0x00aa00, 0xaa5500, 0x0000aa, 0xaa00aa, 0x00aaaa, 0xaaaaaa,
    0x555555, 0xff5555, 0x55ff55, 0xffff55, 0x5555ff, 0xff55ff, 0x55ffff, 0xffffff};

// The fixed part of the 256-colour palette: 16 to 231 a 6 x 6 x 6 cube of the levels 0, 95,
// 135, 175, 215, 255; 232 to 255 greys from 8 up in steps of 10.
Rgb FixedPaletteColour(int colour) {
  if (colour >= 232) {
    int level = 8 + 10 * (colour - 232);
    return {.red = level, .green = level, .blue = level};
  }
  auto level = [](int step) { return step == 0 ? 0 : 55 + 40 * step; };
  int index = colour - 16;
  return {.red = level(index / 36), .green = level(index / 6 % 6), .blue = level(index % 6)};
}

// What tmux (3.3) sends for a 256-colour number to a terminal of 16 colours: the ANSI colour of
// its 256-to-16 table (on 8 colours the same without the bright bit, and without bold, as the
// SGR it sends to TERM=xterm shows). The entries of every colour the 256-colour looks use.
struct TmuxDowngrade {
  int colour;
  int ansi;
};
constexpr TmuxDowngrade kTmuxTo16[] = {
    {.colour = 16, .ansi = 0},   {.colour = 19, .ansi = 4},   {.colour = 34, .ansi = 2},
    {.colour = 37, .ansi = 6},   {.colour = 63, .ansi = 12},  {.colour = 83, .ansi = 10},
    {.colour = 87, .ansi = 14},  {.colour = 124, .ansi = 1},  {.colour = 127, .ansi = 5},
    {.colour = 130, .ansi = 1},  {.colour = 203, .ansi = 9},  {.colour = 207, .ansi = 13},
    {.colour = 227, .ansi = 11}, {.colour = 231, .ansi = 15}, {.colour = 240, .ansi = 8},
    {.colour = 248, .ansi = 7},
};

int TmuxSixteenColour(int colour) {
  for (const TmuxDowngrade& entry : kTmuxTo16) {
    if (entry.colour == colour) return entry.ansi;
  }
  ADD_FAILURE() << "colour " << colour << " has no entry of tmux's 256-to-16 table here";
  return 0;
}

// One way a terminal shows colour numbers: the kind of terminal the viewer is told of, and the
// colour it shows for a colour number, a foreground in bold as `bright` says (xterm and the
// Linux console show bold as the bright colour; other terminals only make it heavier).
struct ColourSetUp {
  std::string name;
  ColourMode mode;
  std::function<Rgb(int colour, bool bright)> shown;
};

std::function<Rgb(int, bool)> Direct(const std::uint32_t (&palette)[16]) {
  return [&palette](int colour, bool bright) {
    if (colour >= 16) return FixedPaletteColour(colour);
    return FromHex(palette[colour < 8 && bright ? colour + 8 : colour]);
  };
}

std::function<Rgb(int, bool)> ThroughTmux(int colours, const std::uint32_t (&palette)[16]) {
  return [colours, &palette](int colour, bool) {
    int ansi = TmuxSixteenColour(colour);
    return FromHex(palette[colours == 8 ? ansi & 7 : ansi]);
  };
}

// A terminal's default colours, which NO_COLOR leaves everything in: xterm's, black on white.
constexpr Rgb kDefaultForeground = FromHex(0x000000);
constexpr Rgb kDefaultBackground = FromHex(0xffffff);

const std::vector<ColourSetUp>& ColourSetUps() {
  static const std::vector<ColourSetUp> set_ups = {
      {"256 colours", ColourMode::kRich, Direct(kXtermColours)},
      {"16 colours, xterm palette", ColourMode::kSixteen, Direct(kXtermColours)},
      {"16 colours, VGA palette", ColourMode::kSixteen, Direct(kVgaColours)},
      {"8 colours, xterm palette", ColourMode::kEight, Direct(kXtermColours)},
      {"8 colours, VGA palette", ColourMode::kEight, Direct(kVgaColours)},
      {"256 colours through tmux to 16, xterm palette", ColourMode::kRich,
       ThroughTmux(16, kXtermColours)},
      {"256 colours through tmux to 16, VGA palette", ColourMode::kRich,
       ThroughTmux(16, kVgaColours)},
      {"256 colours through tmux to 8, xterm palette", ColourMode::kRich,
       ThroughTmux(8, kXtermColours)},
      {"256 colours through tmux to 8, VGA palette", ColourMode::kRich,
       ThroughTmux(8, kVgaColours)},
      {"no colour (NO_COLOR), black on white", ColourMode::kNone, nullptr},
  };
  return set_ups;
}

// A cell's foreground and background as the set-up shows them.
struct ShownCell {
  Rgb foreground;
  Rgb background;
};

ShownCell Show(const ColourSetUp& set_up, const CellLook& look, bool bold_is_bright) {
  ShownCell cell{.foreground = kDefaultForeground, .background = kDefaultBackground};
  if (look.foreground >= 0)
    cell.foreground = set_up.shown(look.foreground, look.bold && bold_is_bright);
  if (look.background >= 0) cell.background = set_up.shown(look.background, false);
  if (look.reverse) std::swap(cell.foreground, cell.background);
  return cell;
}

// The colour pairs the viewer draws with.
struct ViewerPair {
  std::string what;
  int foreground;
  int background;
};
const ViewerPair kKeyNames = {"key names", data::kKeyNameForeground, data::kKeyNameBackground};
const ViewerPair kExplanations = {"explanations", data::kExplanationForeground,
                                  data::kKeyNameBackground};
const ViewerPair kViewerPairs[] = {
    kKeyNames,
    kExplanations,
    {"help text and menus", 15, 0},
    {"blanks and prompts before the first legend", pc::TextConsole::kInitialForeground,
     pc::TextConsole::kInitialBackground},
};

TEST(TerminalColours, EveryPairTheViewerUsesIsLegibleOnEverySetUp) {
  for (const ColourSetUp& set_up : ColourSetUps()) {
    SCOPED_TRACE(set_up.name);
    for (bool bold_is_bright : {true, false}) {
      SCOPED_TRACE(bold_is_bright ? "bold shown bright" : "bold shown heavier");
      for (const ViewerPair& pair : kViewerPairs) {
        CellLook look =
            LookOf(pair.foreground, pair.background, set_up.mode, ColourScheme::kLegible);
        ShownCell cell = Show(set_up, look, bold_is_bright);
        EXPECT_GE(ContrastRatio(cell.foreground, cell.background), testing::kLegibleContrast)
            << pair.what << ": " << Hex(cell.foreground) << " on " << Hex(cell.background);
      }
      ShownCell key_names = Show(
          set_up,
          LookOf(kKeyNames.foreground, kKeyNames.background, set_up.mode, ColourScheme::kLegible),
          bold_is_bright);
      ShownCell explanations = Show(set_up,
                                    LookOf(kExplanations.foreground, kExplanations.background,
                                           set_up.mode, ColourScheme::kLegible),
                                    bold_is_bright);
      EXPECT_GE(std::max(Distance(key_names.foreground, explanations.foreground),
                         Distance(key_names.background, explanations.background)),
                testing::kVisiblyApart)
          << "key names " << Hex(key_names.foreground) << " on " << Hex(key_names.background)
          << ", explanations " << Hex(explanations.foreground) << " on "
          << Hex(explanations.background);
      if (set_up.mode != ColourMode::kNone) {
        EXPECT_EQ(key_names.background, explanations.background) << "one bar";
      }
      if (bold_is_bright) {
        std::printf("%-48s key names %5.2f : 1, explanations %5.2f : 1\n", set_up.name.c_str(),
                    ContrastRatio(key_names.foreground, key_names.background),
                    ContrastRatio(explanations.foreground, explanations.background));
      }
    }
  }
}

TEST(TerminalColours, TwoHundredFiftySixColoursStayOutOfTheThemesSixteen) {
  for (ColourScheme scheme : {ColourScheme::kLegible, ColourScheme::kPc}) {
    for (int foreground = 0; foreground < 16; ++foreground) {
      for (int background = 0; background < 16; ++background) {
        CellLook look = LookOf(foreground, background, ColourMode::kRich, scheme);
        EXPECT_GE(look.foreground, 16) << foreground << " on " << background;
        EXPECT_GE(look.background, 16) << foreground << " on " << background;
        EXPECT_FALSE(look.bold || look.reverse) << foreground << " on " << background;
      }
    }
  }
}

TEST(TerminalColours, ModeFollowsTheTerminalAndNoColor) {
  EXPECT_EQ(ChooseColourMode(true, true, 256), ColourMode::kNone);
  EXPECT_EQ(ChooseColourMode(false, false, 0), ColourMode::kNone);
  EXPECT_EQ(ChooseColourMode(false, true, 8), ColourMode::kEight);
  EXPECT_EQ(ChooseColourMode(false, true, 16), ColourMode::kSixteen);
  EXPECT_EQ(ChooseColourMode(false, true, 256), ColourMode::kRich);
}

TEST(TerminalSize, NoticeFitsTheTerminalItAsksToEnlarge) {
  std::vector<std::string> notice = SizeNotice(60, 20);
  ASSERT_FALSE(notice.empty());
  EXPECT_NE(notice[0].find("80 x 25"), std::string::npos);
  EXPECT_NE(notice[1].find("60 x 20"), std::string::npos);
  for (const std::string& line : SizeNotice(12, 2)) EXPECT_LE(line.size(), 12u) << line;
  EXPECT_EQ(SizeNotice(12, 2).size(), 2u);
  EXPECT_TRUE(SizeNotice(0, 0).empty());
}

TEST(TerminalSize, NoticeSaysWhatIsNeededWhatThereIsAndHowToLeave) {
  EXPECT_EQ(SizeNotice(80, 24),
            (std::vector<std::string>{
                "kvhelp needs a terminal of 80 x 25.",
                "This one is 80 x 24.",
                "Make it larger to go on, or press Escape to return to KORVELIN.",
                "Other keys do nothing until then.",
                "Or start kvhelp --linear: plain lines that fit any size.",
            }));
  struct Size {
    int columns;
    int rows;
  };
  for (Size size : {Size{79, 25}, Size{40, 24}, Size{30, 12}, Size{20, 20}}) {
    SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
    std::vector<std::string> notice = SizeNotice(size.columns, size.rows);
    std::string text;
    for (const std::string& line : notice) {
      EXPECT_LE(line.size(), static_cast<std::size_t>(size.columns)) << line;
      EXPECT_FALSE(line.empty());
      text += line + " ";
    }
    EXPECT_LE(notice.size(), static_cast<std::size_t>(size.rows));
    // Wrapped at blanks only: the words read as on one line.
    EXPECT_EQ(text, "kvhelp needs a terminal of 80 x 25. This one is " +
                        std::to_string(size.columns) + " x " + std::to_string(size.rows) +
                        ". Make it larger to go on, or press Escape to return to KORVELIN. "
                        "Other keys do nothing until then. Or start kvhelp --linear: plain lines "
                        "that fit any size. ");
  }
  for (const std::string& line : SizeNotice(5, 30)) EXPECT_LE(line.size(), 5u) << line;
  EXPECT_EQ(SizeNotice(80, 1), std::vector<std::string>{"kvhelp needs a terminal of 80 x 25."});
  EXPECT_TRUE(SizeNotice(80, 0).empty());
}

TEST(TerminalSize, OnlyEscapeLeavesWhileTheNoticeIsShown) {
  EXPECT_TRUE(LeavesAtSizeNotice("\x1b"));
  for (const std::string& key :
       {" "s, "\r"s, "3"s, "q"s, "\x03"s, "\0H"s, "\0\0"s, "\x1b\x1b"s, ""s}) {
    EXPECT_FALSE(LeavesAtSizeNotice(key)) << system::Printable(key);
  }
}

}  // namespace
}  // namespace kv::terminal
