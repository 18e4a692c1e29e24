// The linear back end's words, without a terminal: each legend said plainly, glyphs as UTF-8 or
// ASCII and never a control byte, blank rows folded, and what is said at each wait of a run of
// screens (a new page, an unchanged one, a long text paged on, an error prompt and its repeat).
#include "console/linear/linear_presenter.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "data/key_legends.h"
#include "pc/pc_keyboard.h"
#include "pc/screen_model.h"

namespace kv::linear {
namespace {

const console::GlyphTable kUtf8 = console::ChooseGlyphs(true, [](char32_t) { return 1; });
const console::GlyphTable kAscii = console::ChooseGlyphs(false, [](char32_t) { return 1; });

const std::string kOverview = "<ESC> - return to KORVELIN; SPACE BAR - options (if any)";
const std::string kOverviewPlain = "[Esc] return to KORVELIN, [Space] options (if any)";
const std::string kContinue =
    "<ESC> - return to KORVELIN; <CR> - continue; SPACE BAR - options (if any)";
const std::string kContinuePlain =
    "[Esc] return to KORVELIN, [Enter] continue, [Space] options (if any)";

// A screen holding `rows` (code page 437 text from column 1; a row given as "@15:" + text
// starts at column 15).
pc::ScreenModel Screen(const std::map<int, std::string>& rows) {
  pc::ScreenModel screen;
  for (const auto& [row, given] : rows) {
    int column = 1;
    std::string text = given;
    if (text.starts_with("@")) {
      column = std::stoi(text.substr(1));
      text = text.substr(text.find(':') + 1);
    }
    for (char c : text) screen.Put(row, column++, {.character = static_cast<std::uint8_t>(c)});
  }
  return screen;
}

TEST(LinearWords, EveryLegendNamesItsKeysPlainly) {
  struct Case {
    const data::KeyLegend* legend;
    std::string plain;
  };
  const Case cases[] = {
      {&data::kOverviewLegend, kOverviewPlain},
      {&data::kContinueLegend, kContinuePlain},
      {&data::kStartOverLegend,
       "[Esc] return to KORVELIN, [Enter] start over, [Space] options (if any)"},
      {&data::kNoOptionsLegend, "[Esc] return to KORVELIN (no options)"},
      {&data::kSelectPrompt, "Select option by number, [Esc] return to KORVELIN"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(PlainLegend(*test.legend), test.plain) << test.legend->name;
  }
}

TEST(LinearWords, ThePromptRowIsTheLegendTheErrorPromptOrTheOptionPrompt) {
  struct Case {
    std::map<int, std::string> rows;
    std::optional<int> row;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{{1, "TEXT"}, {25, kOverview}}, 25, kOverviewPlain},
      {{{23, "LAST LINE OF A PAGE"}, {25, kContinue}}, 25, kContinuePlain},
      {{{3, "MENU"}, {23, "@15:Select option by number; <ESC> - return to KORVELIN "}},
       23,
       "Select option by number, [Esc] return to KORVELIN"},
      {{{24, "DISK IS NOT READY"}, {25, "DOS Error #  71   Hit any key "}},
       25,
       "DOS Error # 71 Hit any key to start over; [Ctrl-C] leaves help"},
      {{{25, "Press any key"}}, 25, "Press any key"},
      {{{23, "A HELP LINE ON ROW 23"}}, std::nullopt, ""},
      {{}, std::nullopt, ""},
  };
  for (const Case& test : cases) {
    std::optional<PromptRow> found = FindPromptRow(Screen(test.rows), kUtf8);
    ASSERT_EQ(found.has_value(), test.row.has_value()) << test.line;
    if (!found) continue;
    EXPECT_EQ(found->row, *test.row);
    EXPECT_EQ(found->line, test.line);
  }
}

TEST(LinearWords, GlyphsAreUtf8OrAsciiAndNeverAControlByte) {
  const pc::ScreenModel box =
      Screen({{1, "\xDA\xC4\xBF \xB3\xB1\xDB\xB3 \xC0\xC4\xD9 \x82t\xE9  "}});
  EXPECT_EQ(RowLine(box, 1, kUtf8),
            "┌─┐ │▒█│ └─┘ ét"
            "Θ");
  EXPECT_EQ(RowLine(box, 1, kAscii), "+-+ |##| +-+ etO");

  for (const console::GlyphTable* glyphs : {&kUtf8, &kAscii}) {
    pc::ScreenModel every_byte;
    for (int byte = 0; byte < 256; ++byte) {
      every_byte.Put(1 + byte / 80, 1 + byte % 80, {.character = static_cast<std::uint8_t>(byte)});
    }
    for (int row = 1; row <= 4; ++row) {
      std::string line = RowLine(every_byte, row, *glyphs);
      for (unsigned char c : line) {
        EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "byte " << int(c) << " on row " << row;
        if (glyphs == &kAscii) {
          EXPECT_LT(c, 0x80);
        }
      }
      // No C1 control either: U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
      for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        EXPECT_FALSE(line[i] == '\xC2' && static_cast<unsigned char>(line[i + 1]) < 0xA0);
      }
    }
  }
}

TEST(LinearWords, BlankRunsFoldToOneAndEndsAreTrimmed) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(FoldBlankLines({"", "", "a", "", "", "", "b", "", ""}), (Lines{"a", "", "b"}));
  EXPECT_EQ(FoldBlankLines({"", "", "a"}, true), (Lines{"", "a"}));
  EXPECT_EQ(FoldBlankLines({"", ""}), Lines{});
}

// One wait of a run: the screen shown, whether the wait is the pause before an error prompt,
// and what is said.
struct Wait {
  std::map<int, std::string> rows;
  std::string said;
  bool error_pause = false;
};

void ExpectSaid(const std::vector<Wait>& waits, const std::string& finish = "\n") {
  LinearPresenter presenter(kUtf8);
  for (std::size_t i = 0; i < waits.size(); ++i) {
    if (waits[i].error_pause) presenter.RepeatErrorRows();
    EXPECT_EQ(presenter.Present(Screen(waits[i].rows)), waits[i].said) << "wait " << i + 1;
  }
  EXPECT_EQ(presenter.Finish(), finish);
  EXPECT_EQ(presenter.Finish(), "");
}

TEST(LinearPresenter, ANewPageIsABlankLineThenThePageFolded) {
  const std::map<int, std::string> overview = {
      {10, "   TITLE   "}, {12, "FIRST"}, {13, ""}, {14, "SECOND"}, {25, kOverview}};
  ExpectSaid({
      {overview, "\nTITLE\n\nFIRST\n\nSECOND\n" + kOverviewPlain},
      {overview, ""},  // a key that answers nothing: nothing new to say
      {{{1, "D R A W"},
        {3, "Options are:"},
        {5, "@15:1.  ALIN"},
        {7, "@15:3.  RECT"},
        {23, "@15:Select option by number; <ESC> - return to KORVELIN "}},
       "\n\nDRAW\n\nOptions are:\n\n1.  ALIN\n\n3.  RECT\n"
       "Select option by number, [Esc] return to KORVELIN"},
  });
}

TEST(LinearPresenter, ALongTextPagedOnSaysOnlyItsNewLines) {
  // Five lines, then two more: the second page moves the first up by two, as the pager does.
  std::map<int, std::string> first = {{19, "L1"}, {20, "L2"}, {21, ""},
                                      {22, "L4"}, {23, "L5"}, {25, kContinue}};
  std::map<int, std::string> second = {{17, "L1"}, {18, "L2"}, {19, ""},   {20, "L4"},
                                       {21, "L5"}, {22, ""},   {23, "L7"}, {25, kContinue}};
  ExpectSaid({
      {first, "\nL1\nL2\n\nL4\nL5\n" + kContinuePlain},
      {second, "\n\nL7\n" + kContinuePlain},
      {first, "\n\nL1\nL2\n\nL4\nL5\n" + kContinuePlain},  // back to the first: a new page
  });
}

TEST(LinearPresenter, AnErrorIsItsOwnLineAndIsSaidAgainWhenItComesAgain) {
  const std::map<int, std::string> overview = {{12, "OVERVIEW"}, {25, kOverview}};
  const std::map<int, std::string> error = {
      {12, "OVERVIEW"}, {24, "DISK IS NOT READY"}, {25, "DOS Error #  71   Hit any key "}};
  const std::string said_error =
      "\nDISK IS NOT READY\nDOS Error # 71 Hit any key to start over; [Ctrl-C] leaves help";
  ExpectSaid({
      {overview, "\nOVERVIEW\n" + kOverviewPlain},
      {error, said_error, true},
      {error, ""},                // the wait for a key after the pause
      {error, said_error, true},  // started over, and the drive is still not ready
      {overview, "\n" + kOverviewPlain},
  });
  // On a screen cleared before the first wait, the error is a new page.
  ExpectSaid({{.rows = {{24, "File KV.HLP not found on drive A - can not proceed with HELP"},
                        {25, "Press any key"}},
               .said = "\nFile KV.HLP not found on drive A - can not proceed with HELP\n"
                       "Press any key",
               .error_pause = true}});
}

TEST(LinearPresenter, AKeyThatDoesNothingIsAnsweredWithTheKeysThatDoSomething) {
  const std::map<int, std::string> overview = {{12, "OVERVIEW"}, {25, kOverview}};
  const std::map<int, std::string> menu = {
      {4, "Z O O M"},
      {6, "Options are:"},
      {8, "@15:1.     ORGN   ( origin )"},
      {14, "@15:4.     SIZE   ( change size )"},
      {23, "@15:Select option by number; <ESC> - return to KORVELIN "}};
  const std::map<int, std::string> dos_error = {
      {12, "OVERVIEW"}, {24, "DISK IS NOT READY"}, {25, "DOS Error #  71   Hit any key "}};
  struct Case {
    std::string what;
    std::map<int, std::string> rows;
    std::vector<std::string> keys;  // read since the wait before, the screen unchanged
    std::string said;
  };
  const Case cases[] = {
      {"Enter at an overview", overview, {"\r"}, "\n[Enter] does nothing here: " + kOverviewPlain},
      {"a letter and an arrow",
       overview,
       {"q", pc::ExtendedKey(pc::scan_code::kUp)},
       "\n[q], [Up] do nothing here: " + kOverviewPlain},
      {"an extended key without a name, and a glyph's key",
       overview,
       {pc::ExtendedKey(pc::scan_code::kUnknown), "\x82"},
       "\n[a key], [\u00E9] do nothing here: " + kOverviewPlain},
      {"a number past the menu",
       menu,
       {"9"},
       "\n[9] does nothing here: [1] to [4] pick an option, [Esc] return to KORVELIN"},
      {"Ctrl-_ at a menu",
       menu,
       {"\x1f"},
       "\n[Ctrl-_] does nothing here: [1] to [4] pick an option, [Esc] return to KORVELIN"},
      {"Ctrl-A at a menu",
       menu,
       {"\x01"},
       "\n[Ctrl-A] does nothing here: [1] to [4] pick an "
       "option, [Esc] return to KORVELIN"},
      {"a key at an error prompt: any key answers it", dos_error, {"x"}, ""},
      {"no key: nothing to answer", overview, {}, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    LinearPresenter presenter(kUtf8);
    ASSERT_NE(presenter.Present(Screen(test.rows)), "");
    EXPECT_EQ(presenter.Present(Screen(test.rows), test.keys), test.said);
  }
}

TEST(LinearPresenter, AHelpPageSaysWhichTextAndPageItIsAndADrawingAsItsWords) {
  LinearPresenter presenter(kUtf8);
  // A text of two pages whose first holds a drawing on rows 2 to 4.
  const std::map<int, std::string> first = {{1, "RECT  -  RECTANGLES"}, {2, "   \xDA\xC4\xC4\xBF"},
                                            {3, "   \xB3  \xB3"},       {4, "   \xC0\xC4\xC4\xD9"},
                                            {5, "FROM TWO CORNERS"},    {25, kContinue}};
  presenter.SetNotes(
      {.place = "group 1 DRAW, option 3 RECT, page 1 of 2",
       .alternatives = {
           {.first_row = 2, .last_row = 4, .words = "A rectangle from corner to corner"}}});
  EXPECT_EQ(presenter.Present(Screen(first)),
            "\ngroup 1 DRAW, option 3 RECT, page 1 of 2\nRECT  -  RECTANGLES\n"
            "[diagram: A rectangle from corner to corner]\nFROM TWO CORNERS\n" +
                kContinuePlain);
  // Paged on: the drawing moved up to rows 1 to 3 and a line added; only the new line is said,
  // after the page's name.
  std::map<int, std::string> second = {
      {1, "   \xDA\xC4\xC4\xBF"}, {2, "   \xB3  \xB3"}, {3, "   \xC0\xC4\xC4\xD9"},
      {4, "FROM TWO CORNERS"},    {5, "THE END"},       {25, kContinue}};
  presenter.SetNotes(
      {.place = "group 1 DRAW, option 3 RECT, page 2 of 2",
       .alternatives = {
           {.first_row = 1, .last_row = 3, .words = "A rectangle from corner to corner"}}});
  EXPECT_EQ(presenter.Present(Screen(second)),
            "\ngroup 1 DRAW, option 3 RECT, page 2 of 2\nTHE END\n" + kContinuePlain);
  // A screen that is no help page (a menu) names none.
  presenter.SetNotes({});
  EXPECT_EQ(presenter.Present(Screen({{1, "MENU"}, {25, kOverview}})),
            "\n\nMENU\n" + kOverviewPlain);
}

TEST(LinearPresenter, AtFortyColumnsProseWrapsHeadingsAreWordsAndTablesStandWhole) {
  LinearPresenter presenter(kUtf8);
  presenter.SetWidth(40);
  const std::string prose =
      "ZOOM changes how much of the drawing the screen shows. It never changes";
  const std::string table = "     ORGN     move the screen's lower left corner to a new origin";
  EXPECT_EQ(
      presenter.Present(Screen({{2, "                              Z O O M   C O M M A N D S"},
                                {4, prose},
                                {6, table},
                                {7, "     WIN      show the part inside a window"},
                                {25, kContinue}})),
      "\nZOOM COMMANDS\n\nZOOM changes how much of the drawing the\nscreen shows. It "
      "never changes\n\n"
      "ORGN     move the screen's lower left corner to a new origin\n"
      "WIN      show the part inside a window\n"
      "[Esc] return to KORVELIN, [Enter]\ncontinue, [Space] options (if any)");
}

// A list's items, marked "* ", "- ", "1. " or "a) ", each begin a paragraph of their own:
// wrapped alone, never joined to the row above them.
TEST(LinearPresenter, AtFortyColumnsEachListItemIsAParagraphOfItsOwn) {
  LinearPresenter presenter(kUtf8);
  presenter.SetWidth(40);
  EXPECT_EQ(presenter.Present(Screen({{4, "Pick a command from the menu, then give its points:"},
                                      {5, "* ALIN draws straight lines from point to point"},
                                      {6, "a) DLIN draws lines at a fixed angle of 45 degrees"},
                                      {7, "- RECT draws rectangles from two corners you pick"},
                                      {8, "2. CIRC draws circles from the centre and a point"},
                                      {25, kOverview}})),
            "\nPick a command from the menu, then give\nits points:\n"
            "* ALIN draws straight lines from point\nto point\n"
            "a) DLIN draws lines at a fixed angle of\n45 degrees\n"
            "- RECT draws rectangles from two corners\nyou pick\n"
            "2. CIRC draws circles from the centre\nand a point\n"
            "[Esc] return to KORVELIN, [Space]\noptions (if any)");
}

// Of a page that stays, only the rows that changed are said, and two of them with a row between
// that did not are no one paragraph: each is wrapped alone.
TEST(LinearPresenter, ChangedRowsApartAreWrappedApart) {
  LinearPresenter presenter(kUtf8);
  presenter.SetWidth(40);
  const std::string kept = "The status line shows where the cursor stands in the drawing.";
  ASSERT_NE(presenter.Present(Screen({{4, "GRID LOCK pulls every point to the nearest grid point."},
                                      {5, kept},
                                      {6, "SHIFT with an arrow key moves ten steps at a time."},
                                      {25, kOverview}})),
            "");
  EXPECT_EQ(presenter.Present(Screen({{4, "GRID LOCK is off: the points are taken as they are."},
                                      {5, kept},
                                      {6, "SHIFT with an arrow key moves twenty steps at a time."},
                                      {25, kOverview}})),
            "\nGRID LOCK is off: the points are taken\nas they are.\n"
            "SHIFT with an arrow key moves twenty\nsteps at a time.\n"
            "[Esc] return to KORVELIN, [Space]\noptions (if any)");
}

TEST(LinearPresenter, NothingSaidLeavesNoLineOpen) {
  LinearPresenter presenter(kUtf8);
  EXPECT_EQ(presenter.Finish(), "");
  presenter.Present(Screen({{25, kOverview}}));
  presenter.RepeatPrompt();
  EXPECT_EQ(presenter.Present(Screen({{25, kOverview}})), "\n" + kOverviewPlain);
}

}  // namespace
}  // namespace kv::linear
