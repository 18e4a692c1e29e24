// The MenuTable: the fourteen OptionMenus, each with its title, title row and OptionLines.
// Lines that several menus show are one text, named once below. Constant data only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "data/group_table.h"

namespace kv::data {

// One printed row of an option menu. The text carries its own number, so nothing here ties the
// printed digit to the line's place in the menu: the lookups below count numbered lines from the
// top, and the digits must be kept in step with that count by hand. The row is an absolute screen
// row, not an offset from the title.
struct OptionLine {
  std::string_view text;
  std::int16_t row;
  // A continuation line has seven blanks where the number would stand, and it is skipped by both
  // OptionCount and OptionMnemonic, so it does not shift the numbers of the options after it.
  bool numbered;  // false for a continuation line, which is not an option of its own
};

// A menu does not own its lines: the span refers to one of the constant arrays in menu_lines,
// which live as long as the program, so copying an OptionMenu is cheap and leaves the span valid.
struct OptionMenu {
  std::int16_t group;
  std::string_view title;
  std::int16_t title_row;
  // Top to bottom in option order; the nth numbered line is option n, and that n is what OptionKey
  // adds to the group's OptionBase.
  std::span<const OptionLine> lines;
};

inline constexpr std::string_view kOptionsHeading = "Options are:";
// The heading stands two rows below the menu's title.
inline constexpr std::int16_t kOptionsHeadingBelowTitle = 2;
// The same column as the SelectPrompt's, so the prompt on row 23 starts right under the options.
inline constexpr std::int16_t kOptionColumn = 15;
inline constexpr std::int16_t kTitleColumn = 1;

namespace menu_text {
// The number is part of the text, so an option that stands at different places in different menus
// needs one text for each place: window is 1 in the move menu but 2 in the zoom menu.
inline constexpr std::string_view kWindow1 = "1.     WIN    ( window )";
inline constexpr std::string_view kIdentify2 = "2.     IDEN   ( identify )";
inline constexpr std::string_view kWindow2 = "2.     WIN    ( window )";
inline constexpr std::string_view kIdentify3 = "3.     IDEN   ( identify )";
inline constexpr std::string_view kDirectory1 = "1.     DIR    ( check directory )";
inline constexpr std::string_view kLoad2 = "2.     LOAD   ( load a file )";
}  // namespace menu_text

namespace menu_lines {
using namespace menu_text;
// Eight options on consecutive rows, 5 to 12. As in every menu here, the first line stands four
// rows below the title, which leaves a blank row on each side of the heading: title 1, heading 3,
// first option 5.
inline constexpr std::array<OptionLine, 8> kDraw = {{
    {.text = "1.     ALIN   ( straight lines )", .row = 5, .numbered = true},
    {.text = "2.     DLIN   ( angled lines )", .row = 6, .numbered = true},
    {.text = "3.     RECT   ( rectangles )", .row = 7, .numbered = true},
    {.text = "4.     CIRC   ( circles )", .row = 8, .numbered = true},
    {.text = "5.     ARCS   ( arcs )", .row = 9, .numbered = true},
    {.text = "6.     ERAS   ( erase )", .row = 10, .numbered = true},
    {.text = "7.     TEXT   ( text )", .row = 11, .numbered = true},
    {.text = "8.     WIDE   ( line width )", .row = 12, .numbered = true},
}};
// IN/OUT has six letters, so it starts one blank earlier and is followed by two blanks; the
// opening bracket then still falls on the fifteenth character, in line with the other options.
inline constexpr std::array<OptionLine, 4> kZoom = {{
    {.text = "1.     ORGN   ( origin )", .row = 8, .numbered = true},
    {.text = kWindow2, .row = 10, .numbered = true},
    {.text = "3.    IN/OUT  ( in or out )", .row = 12, .numbered = true},
    {.text = "4.     SIZE   ( change size )", .row = 14, .numbered = true},
}};
inline constexpr std::array<OptionLine, 3> kGrid = {{
    {.text = "1.     DISP   ( display grids )", .row = 11, .numbered = true},
    {.text = "2.     LOCK   ( locking off/on )", .row = 13, .numbered = true},
    {.text = "3.     SET    ( set grid )", .row = 15, .numbered = true},
}};
inline constexpr std::array<OptionLine, 2> kChange = {{
    {.text = kWindow1, .row = 11, .numbered = true},
    {.text = kIdentify2, .row = 13, .numbered = true},
}};
// Five lines but four options: ACTV continues option 3 on the row right below it, so LAY is option
// 4 although it is the fifth line. The GroupTable accordingly gives group 6 a count of 4.
inline constexpr std::array<OptionLine, 5> kView = {{
    {.text = "1.     FIT    ( fit picture to screen )", .row = 8, .numbered = true},
    {.text = "2.     REDO   ( redraw )", .row = 10, .numbered = true},
    {.text = "3.     ALL    ( all layers visible )", .row = 12, .numbered = true},
    {.text = "       ACTV   ( only active layer visible )", .row = 13, .numbered = false},
    {.text = "4.     LAY    ( layer )", .row = 15, .numbered = true},
}};
inline constexpr std::array<OptionLine, 2> kMove = {{
    {.text = kWindow1, .row = 14, .numbered = true},
    {.text = kIdentify2, .row = 16, .numbered = true},
}};
// SYM continues option 1, so the four lines make three options. The MAKE line ends with its name,
// a case that Mnemonic has to handle.
inline constexpr std::array<OptionLine, 4> kCopy = {{
    {.text = "1.     MAKE", .row = 7, .numbered = true},
    {.text = "       SYM    ( make symbol )", .row = 8, .numbered = false},
    {.text = kWindow2, .row = 10, .numbered = true},
    {.text = kIdentify3, .row = 12, .numbered = true},
}};
inline constexpr std::array<OptionLine, 5> kEdit = {{
    {.text = "1.     ADDV   ( add vertices )", .row = 5, .numbered = true},
    {.text = "2.     MOVV   ( move vertices )", .row = 7, .numbered = true},
    {.text = "3.     DELV   ( delete vertices )", .row = 9, .numbered = true},
    {.text = "4.     BRK    ( break )", .row = 11, .numbered = true},
    {.text = "5.     MOVL   ( move lines )", .row = 13, .numbered = true},
}};
inline constexpr std::array<OptionLine, 3> kRotate = {{
    {.text = kWindow1, .row = 11, .numbered = true},
    {.text = kIdentify2, .row = 13, .numbered = true},
    {.text = "3.     DEGR   ( degree of rotation )", .row = 15, .numbered = true},
}};
inline constexpr std::array<OptionLine, 5> kSymbol = {{
    {.text = kDirectory1, .row = 8, .numbered = true},
    {.text = kLoad2, .row = 10, .numbered = true},
    {.text = "3.     LIST   ( list )", .row = 12, .numbered = true},
    {.text = "4.     PLAC   ( place / insert )", .row = 14, .numbered = true},
    {.text = "5.     SAVE   ( save current data )", .row = 16, .numbered = true},
}};
// With eight options on every other row this menu reaches row 19, the last row that the host's
// routines draw for menus.
inline constexpr std::array<OptionLine, 8> kFile = {{
    {.text = kDirectory1, .row = 5, .numbered = true},
    {.text = kLoad2, .row = 7, .numbered = true},
    {.text = "3.     PACK   ( pack database )", .row = 9, .numbered = true},
    {.text = "4.     SAVE   ( save current data )", .row = 11, .numbered = true},
    {.text = "5.     BKUP   ( backup file )", .row = 13, .numbered = true},
    {.text = "6.     ZAP    ( erase current job )", .row = 15, .numbered = true},
    {.text = "7.     ERAS   ( erase disk files )", .row = 17, .numbered = true},
    {.text = "8.     QUIT   ( clear job & go to MS/DOS )", .row = 19, .numbered = true},
}};
inline constexpr std::array<OptionLine, 2> kPlot = {{
    {.text = "1.     PLTR   ( pen plotter )", .row = 14, .numbered = true},
    {.text = "2.     PNTR   ( dot matrix printer )", .row = 16, .numbered = true},
}};
inline constexpr std::array<OptionLine, 3> kDelete = {{
    {.text = "1.     UNDO   ( layer to undelete )", .row = 11, .numbered = true},
    {.text = kWindow2, .row = 13, .numbered = true},
    {.text = kIdentify3, .row = 15, .numbered = true},
}};
inline constexpr std::array<OptionLine, 2> kFind = {{
    {.text = "1.     DATA   ( data )", .row = 8, .numbered = true},
    {.text = "2.     DIST   ( distance )", .row = 10, .numbered = true},
}};
}  // namespace menu_lines

// The array sizes are written out, here and for the lines above, so change them together with the
// entries: a size too large is filled up with zeroed entries, and a zeroed OptionLine is
// unnumbered, which the count check below does not notice.
inline constexpr std::array<OptionMenu, 14> kMenuTable = {{
    {.group = 1, .title = "D R A W", .title_row = 1, .lines = menu_lines::kDraw},
    {.group = 2, .title = "Z O O M", .title_row = 4, .lines = menu_lines::kZoom},
    {.group = 4, .title = "G R I D", .title_row = 7, .lines = menu_lines::kGrid},
    {.group = 5, .title = "C H A N G E", .title_row = 7, .lines = menu_lines::kChange},
    {.group = 6, .title = "V I E W", .title_row = 4, .lines = menu_lines::kView},
    {.group = 7, .title = "M O V E", .title_row = 10, .lines = menu_lines::kMove},
    {.group = 8, .title = "C O P Y", .title_row = 3, .lines = menu_lines::kCopy},
    {.group = 9, .title = "E D I T", .title_row = 1, .lines = menu_lines::kEdit},
    {.group = 10, .title = "R O T A T E", .title_row = 7, .lines = menu_lines::kRotate},
    {.group = 13, .title = "S Y M B O L", .title_row = 4, .lines = menu_lines::kSymbol},
    {.group = 14, .title = "F I L E", .title_row = 1, .lines = menu_lines::kFile},
    {.group = 15, .title = "P L O T", .title_row = 10, .lines = menu_lines::kPlot},
    {.group = 16, .title = "D E L E T E", .title_row = 7, .lines = menu_lines::kDelete},
    {.group = 17, .title = "F I N D", .title_row = 4, .lines = menu_lines::kFind},
}};

// Scans the table for the group and gives a pointer into kMenuTable itself, valid for the whole
// run and not to be freed. Null for a group without a menu, such as 3, 11, 12 and 18, so callers
// must test it.
constexpr const OptionMenu* FindOptionMenu(std::int16_t group) {
  // By reference, since the address returned has to be that of the table's entry and not of a loop
  // copy.
  for (const OptionMenu& menu : kMenuTable) {
    if (menu.group == group) return &menu;
  }
  return nullptr;
}

// The number of numbered lines: the options the user can pick.
constexpr int OptionCount(const OptionMenu& menu) {
  int count = 0;
  for (const OptionLine& line : menu.lines) count += line.numbered ? 1 : 0;
  return count;
}

// Each menu offers exactly the options that the GroupTable gives its group, and every group
// whose dispatch shows a menu has one.
constexpr bool MenusMatchTheGroupTable() {
  // Goes by the GroupTable's rows and counts the menus of each, so both a missing menu and a
  // second one for the same group are found.
  for (const GroupRow& row : kGroupTable) {
    int menus = 0;
    int options = 0;
    for (const OptionMenu& menu : kMenuTable) {
      if (menu.group != row.group) continue;
      ++menus;
      options = OptionCount(menu);
    }
    const bool shows_menu = row.shows == GroupShows::kOptionMenu;
    // A group that shows a menu needs exactly one and any other group none; the option counts are
    // compared only where a menu is shown. Group 8 passes with one menu and 3 numbered lines
    // against an option_count of 3.
    if (menus != (shows_menu ? 1 : 0) || (shows_menu && options != row.option_count)) return false;
  }
  return true;
}
// Evaluated while compiling, so adding or removing an option in one table alone stops the build.
static_assert(MenusMatchTheGroupTable(), "the MenuTable and the GroupTable disagree");

// The mnemonic of a line: the name from the eighth character ("IN/OUT" from the seventh).
constexpr std::string_view Mnemonic(const OptionLine& line) {
  std::string_view text = line.text;
  // Starting at index 2 steps over a one-digit number and its period, or over two of a
  // continuation line's blanks; a two-digit number would leave its period to be taken for the
  // name.
  std::size_t start = text.find_first_not_of(' ', 2);
  if (start == std::string_view::npos) return {};
  std::size_t end = text.find(' ', start);
  // Without a blank after the name it runs to the end of the text: "1.     MAKE" has start 7 and
  // size 11, giving the four characters of "MAKE".
  return text.substr(start, end == std::string_view::npos ? text.size() - start : end - start);
}

// The mnemonic of option `option_number` of a group's menu ("RECT" for group 1 option 3);
// empty when the group has no such option.
constexpr std::string_view OptionMnemonic(std::int16_t group, std::int16_t option_number) {
  const OptionMenu* menu = FindOptionMenu(group);
  if (menu == nullptr) return {};
  std::int16_t number = 0;
  for (const OptionLine& line : menu->lines) {
    // The order of the test matters: the number goes up only on numbered lines. For group 6 option
    // 4 it reads 1, 2, 3, passes over ACTV, and reaches 4 at "LAY". As the first value compared is
    // 1, option 0, the overview, matches no line and gives an empty name.
    if (line.numbered && ++number == option_number) return Mnemonic(line);
  }
  return {};
}

}  // namespace kv::data
