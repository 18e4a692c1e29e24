// Screens as files: every cell in its place and glyph, colours where the cells have them, and
// nothing of a cell's byte reaching the output raw.
#include "render/screen_render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv::render {
namespace {

using pc::Cell;
using pc::ScreenModel;

// Puts one byte in each cell from the given column rightwards, straight into the model without a
// console. It does no clipping of its own, so callers keep their text within column 80. The
// default colours are 7 on 0.
void Print(ScreenModel& screen, int row, int column, std::string_view text, int foreground = 7,
           int background = 0) {
  for (char c : text) {
    screen.Put(row, column++,
               Cell{.character = static_cast<std::uint8_t>(c),
                    .foreground = static_cast<std::uint8_t>(foreground),
                    .background = static_cast<std::uint8_t>(background)});
  }
}

// Splits at line feeds and leaves them out of the results. Empty text gives no lines and passes
// the check at the end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  // After the last line feed, start is one past it, so it equals the size exactly when no
  // unfinished line remains.
  EXPECT_EQ(start, text.size()) << "the text does not end with a line end";
  return lines;
}

TEST(ScreenText, EveryRowHasEightyColumnsOfGlyphs) {
  ScreenModel screen;
  Print(screen, 1, 1, "\xda\xc4\xbf");                   // ┌─┐
  // The length is given because a string built from the bare literal would stop at the zero byte.
  // The three bytes land in columns 78, 79 and 80.
  Print(screen, 2, 78, std::string("\x01\x00\xff", 3));  // ☺, byte 0 and 255 drawn blank
  Print(screen, 25, 1, "<ESC>", 0, 15);
  std::vector<std::string> lines = Lines(ScreenText(screen));
  ASSERT_EQ(lines.size(), 25u);
  // Three glyphs and 77 blanks make 80 columns. The line holds more than 80 bytes, since each box
  // glyph takes several in UTF-8, so the whole text is compared rather than its length.
  EXPECT_EQ(lines[0], "┌─┐" + std::string(77, ' '));
  EXPECT_EQ(lines[1], std::string(77, ' ') + "☺  ");
  EXPECT_EQ(lines[24], "<ESC>" + std::string(75, ' '));
  for (const std::string& line : lines) EXPECT_EQ(line.find('\x1b'), std::string::npos);
  // The trimmed form drops only trailing blanks, byte 0 and 255 among them.
  EXPECT_EQ(ScreenRows(screen, 1, 2, false), "┌─┐\n" + std::string(77, ' ') + "☺\n");
}

// A row's drawn characters stand for its line of ScreenRows: the same line once made UTF-8, and
// equal for two rows exactly when their lines are, for every byte, in a row and at its end.
TEST(DrawnRow, ReadsAsScreenRowsAndAlikeExactlyWhenItsLinesAre) {
  std::vector<std::string> lines;
  std::vector<std::string> drawn;
  for (int byte = 0; byte < 256; ++byte) {
    ScreenModel screen;
    Print(screen, 1, 1, std::string("x") + static_cast<char>(byte) + "y");
    Print(screen, 2, 79, std::string("x") + static_cast<char>(byte));
    for (int row = 1; row <= 2; ++row) {
      std::string characters;
      AppendDrawnRow(characters, screen, row);
      std::string utf8;
      AppendDrawnUtf8(utf8, characters);
      std::string line = ScreenRows(screen, row, row, false);
      line.pop_back();
      EXPECT_EQ(utf8, line) << "byte " << byte << ", row " << row;
      lines.push_back(line);
      drawn.push_back(characters);
    }
  }
  for (std::size_t a = 0; a < lines.size(); ++a) {
    for (std::size_t b = 0; b < lines.size(); ++b) {
      ASSERT_EQ(drawn[a] == drawn[b], lines[a] == lines[b]) << lines[a] << " / " << lines[b];
    }
  }
}

TEST(ScreenText, ControlBytesBecomeTheirGlyphsInEveryFormat) {
  ScreenModel screen;
  // These bytes would clear a terminal, ring its bell and open a control sequence if they were
  // sent raw. The last four characters are the ones that matter to HTML.
  Print(screen, 1, 1, "\x1b[2J\x07\x9b<&>\"");
  const std::string expected = "←[2J•¢<&>\"";
  EXPECT_EQ(Lines(ScreenText(screen))[0].substr(0, expected.size()), expected);
  std::string ansi = Lines(ScreenAnsi(screen))[0];
  EXPECT_NE(ansi.find("←[2J•¢"), std::string::npos) << ansi;
  std::string html = ScreenHtml(screen);
  // In element text the angle brackets and the ampersand become references, while the quote stays
  // as it is.
  EXPECT_NE(html.find("←[2J•¢&lt;&amp;&gt;\""), std::string::npos) << html;
  // The cast matters where char is signed: the UTF-8 bytes of the glyphs would be negative there
  // and count as control characters.
  for (char c : html) EXPECT_FALSE(static_cast<unsigned char>(c) < 32 && c != '\n') << html;
}

// The key name takes 5 cells and the explanation 9, which leaves 66 blanks of the 80. A line sets
// its colours anew at its start because the line before it ended in a reset.
TEST(ScreenAnsi, ColoursChangeWhereTheCellsDoAndEveryLineIsReset) {
  ScreenModel screen;
  Print(screen, 25, 1, "<ESC>", 0, 15);
  Print(screen, 25, 6, " - return", 15, 15);
  std::vector<std::string> lines = Lines(ScreenAnsi(screen));
  ASSERT_EQ(lines.size(), 25u);
  // Black on grey for the key name, bright white on grey after it, then the blank cells.
  EXPECT_EQ(lines[24],
            "\x1b[30;47m<ESC>\x1b[97;47m - return\x1b[37;40m" + std::string(66, ' ') + "\x1b[0m");
  EXPECT_EQ(lines[0], "\x1b[37;40m" + std::string(80, ' ') + "\x1b[0m");
}

// Every PC colour's SGR colour, written out: foregrounds 30 to 37 and bright 90 to 97 in ANSI
// order (red and blue trade places), backgrounds 40 to 47, 8 to 15 shown as 0 to 7.
TEST(ScreenAnsi, EveryPcColourHasItsSgrColour) {
  // Indexed by PC colour: 1 is blue and gives 34, 4 is red and gives 31, and 9, bright blue, gives
  // 94 as a foreground but 44 as a background.
  constexpr int kForegroundSgr[16] = {30, 34, 32, 36, 31, 35, 33, 37,
                                      90, 94, 92, 96, 91, 95, 93, 97};
  constexpr int kBackgroundSgr[16] = {40, 44, 42, 46, 41, 45, 43, 47,
                                      40, 44, 42, 46, 41, 45, 43, 47};
  for (int pc = 0; pc < 16; ++pc) {
    SCOPED_TRACE("PC colour " + std::to_string(pc));
    ScreenModel screen;
    // Clearing gives all cells the same colours, so the first sequence of the first line shows the
    // colour under test. The other colour is held at 0 meanwhile.
    screen.Clear({.character = ' ', .foreground = static_cast<std::uint8_t>(pc), .background = 0});
    // Both codes have two digits, so the sequence is 8 bytes long: escape, bracket, two digits,
    // semicolon, two digits and the final m.
    EXPECT_EQ(Lines(ScreenAnsi(screen))[0].substr(0, 8),
              "\x1b[" + std::to_string(kForegroundSgr[pc]) + ";40m");
    screen.Clear({.character = ' ', .foreground = 0, .background = static_cast<std::uint8_t>(pc)});
    EXPECT_EQ(Lines(ScreenAnsi(screen))[0].substr(0, 8),
              "\x1b[30;" + std::to_string(kBackgroundSgr[pc]) + "m");
  }
}

TEST(ScreenHtml, RunsOfOneColourAndLinksOverTheirCells) {
  ScreenModel screen;
  Print(screen, 5, 15, "1.     ALIN", 15, 0);
  Print(screen, 25, 1, "<ESC>", 0, 15);
  // Link columns count from 1 and include both ends: the 11 characters printed at column 15 end at
  // column 25. The ampersand in the address must come out as a reference within the attribute.
  const CellLink links[] = {{.row = 5, .first_column = 15, .last_column = 25, .href = "a&b.html"}};
  std::string html = ScreenHtml(screen, links);
  EXPECT_TRUE(html.starts_with("<pre class=\"screen\">")) << html;
  EXPECT_TRUE(html.ends_with("</pre>"));
  // Line feeds stand between the 25 rows and not after the last, unlike in the text and ANSI
  // forms.
  EXPECT_EQ(std::count(html.begin(), html.end(), '\n'), 24);
  EXPECT_NE(
      html.find("<span class=\"f7 b0\">" + std::string(14, ' ') +
                "</span><a href=\"a&amp;b.html\"><span class=\"f15 b0\">1.     ALIN</span></a>"
                "<span class=\"f7 b0\">"),
      std::string::npos)
      << html;
  // The line feed in the searched text pins the span to the start of its row. Background 15 is
  // written as class b7, the same folding of 8 to 15 as in ANSI.
  EXPECT_NE(html.find("\n<span class=\"f0 b7\">&lt;ESC&gt;</span>"), std::string::npos) << html;
  std::string_view style = ScreenStylesheet();
  EXPECT_NE(style.find(".f0 { color: #000000; }"), std::string_view::npos);
  EXPECT_NE(style.find(".b7 { background: #aaaaaa; }"), std::string_view::npos);
  EXPECT_NE(style.find("\"DejaVu Sans Mono\""), std::string_view::npos);
  EXPECT_NE(style.find("monospace;"), std::string_view::npos);
}

// The row that makes the most HTML: every cell a run of its own in the longest opening, each
// glyph the longest reference. It comes whole, cell after cell, with a link over the row or
// without.
TEST(ScreenHtml, ARowOfTheLongestRunsAndGlyphsComesWhole) {
  ScreenModel screen;
  std::string row;
  for (int column = 1; column <= ScreenModel::kColumns; ++column) {
    const int background = 6 + column % 2;
    Print(screen, 1, column, "&", 15, background);
    row += "<span class=\"f15 b" + std::to_string(background) + "\">&amp;</span>";
  }
  EXPECT_EQ(Lines(ScreenHtml(screen) + "\n").front(), "<pre class=\"screen\">" + row);
  const CellLink links[] = {{.row = 1, .first_column = 1, .last_column = 80, .href = "a.html"}};
  EXPECT_EQ(Lines(ScreenHtml(screen, links) + "\n").front(),
            "<pre class=\"screen\"><a href=\"a.html\">" + row + "</a>");
}

// The appending forms add to what the buffer holds the very bytes of the returning ones, on
// screens of every kind: colours (bright, blinking backgrounds), links, glyphs written as
// references, the quote.
TEST(ScreenHtml, AppendingGivesTheSameBytesAsReturning) {
  // Screen 0 stays as constructed, so the plainest case is compared too.
  std::vector<ScreenModel> screens(4);
  Print(screens[1], 1, 1, "<ESC> & \"quoted\" \xda\xc4\xbf\x01\x00\xff", 14, 9);
  Print(screens[1], 2, 79, "ab", 0, 15);
  Print(screens[2], 25, 1, "<F1>", 0, 15);
  Print(screens[2], 25, 5, " - help", 15, 15);
  // Since 7 and 256 share no factor, any 256 cells in a row hold all byte values. The two colours
  // change at different paces to mix their pairs: cell 100 is row 2, column 21, with byte 188,
  // foreground 4 and background 1.
  for (int cell = 0; cell < ScreenModel::kRows * ScreenModel::kColumns; ++cell) {
    screens[3].Put(cell / ScreenModel::kColumns + 1, cell % ScreenModel::kColumns + 1,
                   Cell{.character = static_cast<std::uint8_t>(cell * 7),
                        .foreground = static_cast<std::uint8_t>(cell % 16),
                        .background = static_cast<std::uint8_t>(cell / 3 % 16)});
  }
  // The links cover the awkward places: an address full of markup characters, two links that touch
  // at columns 5 and 6, one that runs to the edge of the screen, and one of a single cell.
  const CellLink links[] = {
      {.row = 1, .first_column = 1, .last_column = 5, .href = "a\"b<c>&.html"},
      {.row = 1, .first_column = 6, .last_column = 9, .href = "next.html"},
      {.row = 2, .first_column = 75, .last_column = 80, .href = "end.html"},
      {.row = 25, .first_column = 1, .last_column = 1, .href = "one.html"}};
  for (std::size_t i = 0; i < screens.size(); ++i) {
    SCOPED_TRACE("screen " + std::to_string(i));
    for (std::span<const CellLink> with :
         {std::span<const CellLink>(), std::span<const CellLink>(links)}) {
      // The buffer starts with text of its own, so a form that cleared or overwrote it would fail
      // the comparison.
      std::string out = "before";
      AppendScreenHtml(out, screens[i], with);
      EXPECT_EQ(out, "before" + ScreenHtml(screens[i], with));
    }
    for (ScreenFormat format : {ScreenFormat::kText, ScreenFormat::kAnsi, ScreenFormat::kHtml}) {
      for (std::string_view key : {std::string_view(), std::string_view("<a&\"b>")}) {
        std::string out = "before";
        AppendScreensDocumentPart(out, screens[i], format, i, key);
        EXPECT_EQ(out, "before" + ScreensDocumentPart(screens[i], format, i, key));
      }
    }
  }
}

TEST(ScreensDocument, ScreensOneAfterAnotherInEachFormat) {
  std::vector<ScreenModel> screens(2);
  Print(screens[0], 1, 1, "first");
  Print(screens[1], 1, 1, "second");
  std::string text = ScreensDocument(screens, ScreenFormat::kText, "t");
  // The form feed line stands between screens, with none before the first or after the last. No
  // screens at all therefore give an empty text.
  EXPECT_EQ(text, ScreenText(screens[0]) + "\f\n" + ScreenText(screens[1]));
  std::string ansi = ScreensDocument(screens, ScreenFormat::kAnsi, "t");
  EXPECT_EQ(ansi, ScreenAnsi(screens[0]) + "\f\n" + ScreenAnsi(screens[1]));
  EXPECT_EQ(ScreensDocument({}, ScreenFormat::kText, "t"), "");

  std::string html = ScreensDocument(screens, ScreenFormat::kHtml, "screens of <b>");
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n")) << html;
  EXPECT_NE(html.find("<title>screens of &lt;b&gt;</title>"), std::string::npos);
  EXPECT_NE(html.find("<style>"), std::string::npos);
  // The page must stand alone: it runs no script and names no outside address.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("http"), std::string::npos);
  // Headings count from 1, so the screen at index 1 is headed 2.
  EXPECT_NE(html.find("<h2>Screen 2</h2>\n<pre class=\"screen\">"), std::string::npos);
  EXPECT_LT(html.find("first"), html.find("second"));
}

}  // namespace
}  // namespace kv::render
