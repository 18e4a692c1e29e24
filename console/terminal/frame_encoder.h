// Turning the screen model into the bytes that show it on a terminal. Pure: the terminal's
// capabilities come in as the strings and formatters of its terminfo entry, each cell's look
// and glyph from the rendering policy; nothing here reads or writes a terminal.
//
// The encoder remembers what the terminal shows and, for each frame, writes only the cells
// that look different: a blank is compared by its background alone (its foreground and bold
// do not show), so is a blank drawn. It chooses, cell run by cell run, the shorter of a cursor
// move (cuf along a row where the terminal has it, as ncurses and tmux move, else cup) or
// rewriting the few cells in between, erases row ends with clr_eol where that is
// shorter, and clears a screen it does not know in the frame's commonest background when the
// terminal erases in the current background (bce). Writing the bottom right cell never
// scrolls the screen: with automatic margins and no margin glitch that cell is drawn by
// inserting, or left alone when the terminal cannot insert. One frame is one string.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "console/terminal/rendering.h"
#include "pc/screen_model.h"

namespace kv::terminal {

// What drawing uses of a terminal, as its terminfo entry gives it (padding already applied).
// An empty string or formatter is a capability the terminal lacks.
struct TerminalCapabilities {
  std::string clear_screen;       // clear: every cell blank, the cursor home
  std::string clear_to_line_end;  // el
  std::string attributes_off;     // sgr0
  std::string default_colours;    // op
  std::string bold;               // bold
  std::string reverse;            // rev
  std::string insert_character;   // ich1
  std::string enter_insert;       // smir
  std::string exit_insert;        // rmir
  bool background_erase = false;  // bce: erasing paints the current background
  bool auto_margins = false;      // am: writing the last column wraps
  bool margin_glitch = false;     // xenl: the wrap waits for the next character
  // cup, from 0; appends the sequence to `out`.
  std::function<void(std::string& out, int row, int column)> move_to;
  // cuf: the cursor `count` columns right.
  std::function<void(std::string& out, int count)> move_right;
  // setaf and setab: a colour number of the terminal's.
  std::function<void(std::string& out, int colour)> set_foreground;
  std::function<void(std::string& out, int colour)> set_background;
};

// The bytes of one glyph: its UTF-8 form (one byte for an ASCII stand-in).
struct GlyphBytes {
  std::array<char, 4> bytes{};
  std::uint8_t length = 0;
};
using GlyphByteTable = std::array<GlyphBytes, 256>;
GlyphByteTable EncodeGlyphs(const console::GlyphTable& glyphs);

// The look of every PC colour pair, by foreground * 16 + background, as LookOf gives it.
using LookTable = std::array<CellLook, 256>;
LookTable MakeLookTable(ColourMode mode, ColourScheme scheme);

inline std::size_t LookIndex(pc::Cell cell) {
  return static_cast<std::size_t>((cell.foreground & 0x0F) * 16 + (cell.background & 0x0F));
}

class FrameEncoder {
 public:
  FrameEncoder(TerminalCapabilities capabilities, const console::GlyphTable& glyphs,
               const LookTable& looks);

  // The terminal's screen is now unknown (start, resize, resume) and `rows` x `columns` large:
  // the next frame clears it and draws every cell.
  void Forget(int rows, int columns);

  // Appends to `out` what turns the terminal's screen into `next`.
  void Encode(const pc::ScreenModel& next, std::string& out);

  // Appends a screen of plain lines from the top left, in the terminal's default look (the
  // notice of a terminal too small), and forgets the screen.
  void EncodeNotice(const std::vector<std::string>& lines, std::string& out);

 private:
  static constexpr int kRows = pc::ScreenModel::kRows;
  static constexpr int kColumns = pc::ScreenModel::kColumns;

  // How a cell looks, as one number, so that two cells look alike exactly when their numbers
  // are equal: a blank that is not reversed by its background alone (kBlankLook and the
  // background), any other cell by its glyph and the look's place among the distinct looks.
  using Appearance = std::uint32_t;
  static constexpr Appearance kBlankLook = 1u << 31;
  static constexpr Appearance kNeverShown = ~Appearance{0};  // matches no cell: never cleared
  static constexpr std::uint16_t kClearedLook = 256;         // the look of the clear, clear_look_
  // Where the cursor is (row -1: not known) and the attributes in force.
  struct Pen {
    int row = -1;
    int column = 0;
    bool known = false;  // whether `look` is what the terminal has in force
    CellLook look;
  };

  Appearance AppearanceOf(std::uint8_t byte, std::uint16_t look) const {
    const Appearance blank = blank_appearance_[look];
    return glyph_blank_[byte] && blank != 0 ? blank : glyph_appearance_[byte] | look_ids_[look];
  }
  // The wanted row's cells, looked up once for the row: the byte, its look and its appearance.
  void TakeRow(const pc::ScreenModel& next, int row);
  const CellLook& WantedLook(int column) const { return looks_[row_looks_[column]]; }
  bool WantedBlank(int column) const { return glyph_blank_[row_bytes_[column]]; }
  void AppendGlyph(int column, std::string& out) const {
    const GlyphBytes& bytes = glyph_bytes_[row_bytes_[column]];
    out.append(bytes.bytes.data(), bytes.length);
  }
  void ClearScreen(const pc::ScreenModel& next, std::string& out);
  // False when a cell of the row could not be drawn.
  bool DrawRow(const pc::ScreenModel& next, int row, std::string& out);
  bool SameRow(const pc::ScreenModel& next, int row) const;
  // False when a cell could not be drawn (the corner that would scroll).
  bool DrawSpan(int row, int from, int to, Pen& pen, std::string& out);
  void MoveTo(int row, int column, Pen& pen, std::string& out) {
    if (pen.row != row || pen.column != column) Move(row, column, pen, out);
  }
  void Move(int row, int column, Pen& pen, std::string& out);
  bool DrawBottomRight(Pen& pen, std::string& out);
  // Whether a cell of `look` (a blank or not) is drawn as wanted with the pen as it is: a blank
  // shows its background only, unless reversed.
  static bool LookInForce(const CellLook& look, bool blank, const Pen& pen) {
    return pen.known &&
           (blank && !look.reverse ? !pen.look.reverse && pen.look.background == look.background
                                   : pen.look == look);
  }
  void SetLook(const CellLook& look, bool blank, Pen& pen, std::string& out) const {
    if (!LookInForce(look, blank, pen)) ChangeLook(look, blank, pen, out);
  }
  void ChangeLook(const CellLook& look, bool blank, Pen& pen, std::string& out) const;
  void AttributesOff(Pen& pen, std::string& out) const;
  bool Fits() const { return rows_ == kRows && columns_ == kColumns; }
  bool LastCellScrolls() const {
    return Fits() && capabilities_.auto_margins && !capabilities_.margin_glitch;
  }
  std::uint16_t LookIdOf(const CellLook& look) const;

  TerminalCapabilities capabilities_;
  GlyphByteTable glyph_bytes_{};
  // The look table and, at kClearedLook, the clear's.
  std::array<CellLook, 257> looks_{};
  // By byte: whether its glyph is a blank, and its glyph shifted to leave room for a look's id.
  std::array<bool, 256> glyph_blank_{};
  std::array<Appearance, 256> glyph_appearance_{};
  // By look: a blank's appearance in it (0 for a reversed look), and the look's id, the same
  // for looks that are equal.
  std::array<Appearance, 257> blank_appearance_{};
  std::array<std::uint16_t, 257> look_ids_{};
  int rows_ = kRows;
  int columns_ = kColumns;
  bool screen_known_ = false;
  Pen pen_;
  std::array<Appearance, kRows * kColumns> shown_{};
  // The screen model last encoded, and which of its rows the terminal shows exactly: such a
  // row is skipped while the model's row stays the same.
  pc::ScreenModel encoded_;
  std::array<bool, kRows> settled_{};
  // The row being drawn, as TakeRow found it, and which of its cells look different.
  std::array<std::uint8_t, kColumns> row_bytes_{};
  std::array<std::uint16_t, kColumns> row_looks_{};
  std::array<Appearance, kColumns> row_appearances_{};
  std::array<bool, kColumns> changed_{};
  std::string scratch_;
  std::string other_scratch_;
  std::string move_;
  std::string rewrite_;
  // The move right by each number of columns, formatted the first time it is wanted: a frame
  // crosses the same few gaps (a blank between words) again and again.
  std::array<std::string, kColumns + 1> moves_right_;
};

}  // namespace kv::terminal
