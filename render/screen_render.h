// Screens as files: one screen model turned into UTF-8 text (each code page 437 byte as its
// glyph), into the same text with ANSI SGR colours, or into an HTML block of 80 x 25 cells in
// the PC's colours, and a run of screens into one document of each kind. Pure: a screen in,
// text out. kvhelp's printed screens and kvhc's exported pages are rendered here and nowhere
// else, so what an author reviews is what the viewer drew.
//
// Colours are the PC text screen's sixteen; backgrounds 8 to 15 show as 0 to 7, as the PC shows
// them with blinking enabled (without the blinking), so that key names (0 on 15) and
// explanations (15 on 15) stay legible, as in the terminal.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/screen_model.h"

namespace kv::render {

enum class ScreenFormat : std::uint8_t { kText, kAnsi, kHtml };

// Rows `first_row` to `last_row` of a screen as UTF-8, each line ending in a line end; with
// `keep_trailing_blanks` every line has 80 columns.
std::string ScreenRows(const pc::ScreenModel& screen, int first_row, int last_row,
                       bool keep_trailing_blanks);
// The characters of `row` as drawn, trailing blanks dropped, appended to `out`: each cell's code
// page 437 byte, one drawn blank (0, 255) as the blank. Two rows read alike in ScreenRows
// exactly when these bytes are equal.
void AppendDrawnRow(std::string& out, const pc::ScreenModel& screen, int row);
// Characters as AppendDrawnRow gives them, as UTF-8: the row's line of ScreenRows, without its
// line end.
void AppendDrawnUtf8(std::string& out, std::string_view characters);
// The whole screen: 25 lines of 80 columns, trailing blanks kept.
std::string ScreenText(const pc::ScreenModel& screen);
// The same with SGR colours (16-colour codes, readable with less -R): a colour change only where
// the colours change along a line, and every line ending with SGR 0.
std::string ScreenAnsi(const pc::ScreenModel& screen);

// Cells of one row, columns `first_column` to `last_column`, made a link to `href` (which is
// written escaped).
struct CellLink {
  int row = 0;
  int first_column = 0;
  int last_column = 0;
  std::string href;
};

// What a page says of a screen beyond its cells, for those who hear or feel it.
struct ScreenHtmlNotes {
  std::span<const CellLink> links;
  // Names the screen: it stands in a region of that name, which scrolls sideways within the
  // page where the page is narrower than the screen and takes the keyboard's focus to do so.
  // Empty: the <pre> alone.
  std::string label;
  std::vector<int> hidden_rows;  // rows hidden from assistive technology (said otherwise)
};

// One screen as an HTML block, <pre class="screen">, its cells in runs of one colour pair. A
// letter-spaced row (system/letter_spacing.h) is said as its words and shown as it is.
std::string ScreenHtml(const pc::ScreenModel& screen, std::span<const CellLink> links = {});
std::string ScreenHtml(const pc::ScreenModel& screen, const ScreenHtmlNotes& notes);
// The same block appended to `out`, so that a caller writing many screens reuses one buffer.
void AppendScreenHtml(std::string& out, const pc::ScreenModel& screen,
                      std::span<const CellLink> links = {});
void AppendScreenHtml(std::string& out, const pc::ScreenModel& screen,
                      const ScreenHtmlNotes& notes);

// Which look the PC colours are given in HTML, as kvhelp's colour schemes give them on a
// terminal: kLegible draws a white or grey foreground on the grey bar in the PC's blue, the bar
// a lighter grey, so that a legend's explanations reach 7 : 1; kPc keeps the PC's palette.
enum class HtmlColours : std::uint8_t { kPc, kLegible };

// The stylesheet of every page of screens: the cell grid (each glyph's box inside its row, box
// drawing joining across rows), a monospace font named with fallbacks at the body text's size
// in rem (browser zoom enlarges both alike; a screen wider than the page scrolls within its
// region, never the page), the sixteen colours (in the PC's palette unless told), links
// underlined, keyboard focus drawn inside the link's cells, the legend bar kept in forced
// colours. No script, no outside resource.
std::string_view ScreenStylesheet(HtmlColours colours = HtmlColours::kPc);

// A run of screens as kvhelp prints it. Text and ANSI: the screens one after another, separated
// by a line holding only a form feed. HTML: one self-contained page (its stylesheet inside),
// each screen an 80 x 25 block under its number and the key that led to it (`keys`: the names
// of the keys typed, one before each screen after the first), headed by `title`.
std::string ScreensDocument(std::span<const pc::ScreenModel> screens, ScreenFormat format,
                            std::string_view title, std::span<const std::string> keys = {});

// The same document a piece at a time, for a run whose screens are written as they come: the
// head, then each screen's part in order (`index` from 0, `key` the name of the key that led
// to it, empty for the first), then the foot. Together they are ScreensDocument's bytes
// exactly.
std::string ScreensDocumentHead(ScreenFormat format, std::string_view title);
std::string ScreensDocumentPart(const pc::ScreenModel& screen, ScreenFormat format,
                                std::size_t index, std::string_view key = {});
std::string ScreensDocumentFoot(ScreenFormat format);
// ScreensDocumentPart's bytes appended to `out`.
void AppendScreensDocumentPart(std::string& out, const pc::ScreenModel& screen, ScreenFormat format,
                               std::size_t index, std::string_view key = {});

// `text` with &, <, > and " written as HTML character references.
std::string EscapeHtml(std::string_view text);

}  // namespace kv::render
