// The screen model said as plain lines, for a screen reader, a braille display, a terminal that
// cannot move its cursor, or a log. Pure: a screen in, the text to write out, nothing else.
//
// At each wait the presenter says what changed since the wait before: a new page (nothing of
// the old one left in place) as a blank line and then the page; a long text paged on as only
// its new lines; anything else as the rows that changed, top to bottom. Each row loses its
// trailing blanks and a run of blank rows becomes one blank line. The legend or prompt row
// comes last, its keys named plainly ("[Esc] return to KORVELIN, [Space] options (if any)"),
// and the output stops at its end, where the cursor stays until the next wait. Glyphs come
// from a glyph table (UTF-8 or ASCII stand-ins), so no byte written is a control byte: the
// only one ever written is the line end.
//
// Said for a listener rather than drawn for an eye: a letter-spaced heading as its words, its
// centring dropped (system/letter_spacing.h); the blanks that every row of a block (rows between
// blank rows) begins with dropped; prose wrapped to the output's width and laid-out rows kept
// whole (reflow.h); a drawing the run gives words for said as "[diagram: WORDS]" in place of its
// rows; before a help page's lines, the text and page it is (ScreenNotes::place); a key that did
// nothing at a prompt answered with the keys that do something there; the DOS error prompt with
// the way out that Ctrl-C gives.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/glyphs.h"
#include "data/key_legends.h"
#include "pc/screen_model.h"

namespace kv::linear {

// A key legend in plain words: each key name in brackets ("<ESC>" is "[Esc]", "<CR>" "[Enter]",
// "SPACE BAR" "[Space]"), each explanation without its dash, the legend's semicolons as commas,
// runs of blanks as one and no blank at either end.
std::string PlainLegend(const data::KeyLegend& legend);

// The prompt row of `screen` said plainly: row 25 when it shows anything (a legend in plain
// words, an error prompt as it reads), else row 23 when it shows the option prompt. Nothing
// when neither does.
struct PromptRow {
  int row;
  std::string line;
};
std::optional<PromptRow> FindPromptRow(const pc::ScreenModel& screen,
                                       const console::GlyphTable& glyphs);

// One row as a line: each byte's glyph as UTF-8, trailing blanks dropped.
std::string RowLine(const pc::ScreenModel& screen, int row, const console::GlyphTable& glyphs);

// `lines` without blank lines at their start (when `keep_leading_blank` is false) and at their
// end, and each run of blank lines as one.
std::vector<std::string> FoldBlankLines(const std::vector<std::string>& lines,
                                        bool keep_leading_blank = false);

// A key as said when it did nothing: "[9]", "[Enter]", "[Up]", "[Ctrl-A]".
std::string PlainKeyName(std::string_view key, const console::GlyphTable& glyphs);

// Rows `first_row` to `last_row` of the screen are a drawing, said as `words` (code page 437
// bytes, as a help line) in their place.
struct RowsAlternative {
  int first_row = 0;
  int last_row = 0;
  std::string words;
  friend bool operator==(const RowsAlternative&, const RowsAlternative&) = default;
};

// What the run knows of the screen beyond its cells, for the waits until it says otherwise.
struct ScreenNotes {
  std::string place;  // the help text and page shown (printable ASCII); empty: no help page
  std::vector<RowsAlternative> alternatives;
  friend bool operator==(const ScreenNotes&, const ScreenNotes&) = default;
};

class LinearPresenter {
 public:
  explicit LinearPresenter(const console::GlyphTable& glyphs) : glyphs_(glyphs) {}

  // The output's width in columns: prose is wrapped to it. 0 (the start): lines are not wrapped.
  void SetWidth(int columns) { width_ = columns; }
  // What the next waits' screens are, until told again.
  void SetNotes(ScreenNotes notes) { notes_ = std::move(notes); }

  // What to write for `screen` at a wait: empty when nothing changed since the last one.
  // `keys_taken` are the keys read since the wait before: when the screen did not change, they
  // did nothing, and the answer says which keys do something at the prompt.
  std::string Present(const pc::ScreenModel& screen, std::span<const std::string> keys_taken = {});
  // The next Present says rows 24 and 25 even when they have not changed: an error prompt that
  // comes again (a drive still not ready) is said again.
  void RepeatErrorRows();
  // The next Present says the prompt line even when it has not changed (after a suspend).
  void RepeatPrompt() { repeat_prompt_ = true; }
  // What ends the output: a line end when a line is left open.
  std::string Finish();

 private:
  static constexpr int kRows = pc::ScreenModel::kRows;
  // Rows 1 to 23 are where a help page stands; a long text pages on within them.
  static constexpr int kPageRows = 23;
  using Rows = std::array<std::optional<std::string>, kRows + 1>;  // from 1; none: never said

  // Rows as said, top to bottom (wrapped prose is several lines end to end in one string).
  using SayRows = std::function<std::vector<std::string>(const std::vector<int>& rows)>;
  std::vector<std::string> BodyLines(const Rows& now, int prompt_row, bool& new_page,
                                     const SayRows& say) const;
  std::optional<int> ScrolledBy(const Rows& now, int prompt_row) const;
  // The answer to keys that did nothing at `prompt`.
  std::string Refusal(const pc::ScreenModel& screen, std::span<const std::string> keys) const;
  std::string Wrapped(std::string_view line) const;

  console::GlyphTable glyphs_;
  int width_ = 0;
  ScreenNotes notes_;
  std::string said_place_;
  bool said_anything_ = false;
  Rows said_{};
  std::optional<std::string> said_prompt_;
  bool repeat_prompt_ = false;
  bool line_open_ = false;
};

}  // namespace kv::linear
