#include "console/terminal/frame_encoder.h"

#include <algorithm>
#include <utility>

#include "system/utf8.h"

namespace kv::terminal {

namespace {

// A colour the terminal may have in force without our knowing which (after sgr0 where op
// exists to make sure).
constexpr int kUnknownColour = -2;
bool IsBlank(char32_t glyph) {
  return glyph == U' ';
}

}  // namespace

GlyphByteTable EncodeGlyphs(const console::GlyphTable& glyphs) {
  GlyphByteTable table{};
  for (std::size_t byte = 0; byte < glyphs.size(); ++byte) {
    char encoded[4];
    GlyphBytes& entry = table[byte];
    entry.length = static_cast<std::uint8_t>(system::EncodeUtf8(glyphs[byte], encoded));
    std::copy_n(encoded, entry.length, entry.bytes.begin());
  }
  return table;
}

LookTable MakeLookTable(ColourMode mode, ColourScheme scheme) {
  LookTable table{};
  for (int foreground = 0; foreground < 16; ++foreground) {
    for (int background = 0; background < 16; ++background) {
      table[static_cast<std::size_t>(foreground * 16 + background)] =
          LookOf(foreground, background, mode, scheme);
    }
  }
  return table;
}

FrameEncoder::FrameEncoder(TerminalCapabilities capabilities, const console::GlyphTable& glyphs,
                           const LookTable& looks)
    : capabilities_(std::move(capabilities)),
      glyphs_(glyphs),
      glyph_bytes_(EncodeGlyphs(glyphs)),
      looks_(looks) {
  scratch_.reserve(256);
  other_scratch_.reserve(256);
}

void FrameEncoder::Forget(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  screen_known_ = false;
  pen_ = Pen{};
}

FrameEncoder::Wanted FrameEncoder::WantedAt(const pc::ScreenModel& next, int row,
                                            int column) const {
  pc::Cell cell = next.At(row + 1, column + 1);
  const std::size_t look = LookIndex(cell);
  return {.glyph = glyphs_[cell.character],
          .byte = cell.character,
          .look_index = static_cast<std::uint16_t>(look),
          .look = &looks_[look]};
}

bool FrameEncoder::LooksSame(const Shown& shown, const Wanted& wanted) const {
  if (shown.look == kUnknownLook || glyphs_[shown.byte] != wanted.glyph) return false;
  const CellLook& look = shown.look == kClearedLook ? clear_look_ : looks_[shown.look];
  if (IsBlank(wanted.glyph) && !wanted.look->reverse && !look.reverse) {
    return look.background == wanted.look->background;
  }
  return look == *wanted.look;
}

void FrameEncoder::AttributesOff(Pen& pen, std::string& out) const {
  out += capabilities_.attributes_off;
  pen.known = true;
  // sgr0 puts the default colours back on the terminals we know; where op exists it is sent
  // whenever the default colours are wanted, so as not to rely on that.
  int colour = capabilities_.default_colours.empty() ? -1 : kUnknownColour;
  pen.look = CellLook{.foreground = colour, .background = colour, .bold = false, .reverse = false};
}

void FrameEncoder::SetLook(const CellLook& look, bool blank, Pen& pen, std::string& out) const {
  // A blank shows its background only, unless reversed.
  const bool loose = blank && !look.reverse;
  if (pen.known) {
    bool same =
        loose ? !pen.look.reverse && pen.look.background == look.background : pen.look == look;
    if (same) return;
  }
  if (!pen.known || (pen.look.reverse && !look.reverse) ||
      (!loose && pen.look.bold && !look.bold)) {
    AttributesOff(pen, out);
  }
  const bool foreground_shows = !loose;
  bool wants_default =
      (foreground_shows && look.foreground < 0 && pen.look.foreground != look.foreground) ||
      (look.background < 0 && pen.look.background != look.background);
  if (wants_default) {
    if (!capabilities_.default_colours.empty()) {
      out += capabilities_.default_colours;
      pen.look.foreground = -1;
      pen.look.background = -1;
    } else {
      AttributesOff(pen, out);
    }
  }
  if (foreground_shows && look.foreground >= 0 && pen.look.foreground != look.foreground &&
      capabilities_.set_foreground) {
    capabilities_.set_foreground(out, look.foreground);
    pen.look.foreground = look.foreground;
  }
  if (look.background >= 0 && pen.look.background != look.background &&
      capabilities_.set_background) {
    capabilities_.set_background(out, look.background);
    pen.look.background = look.background;
  }
  if (!loose && look.bold && !pen.look.bold && !capabilities_.bold.empty()) {
    out += capabilities_.bold;
    pen.look.bold = true;
  }
  if (look.reverse && !pen.look.reverse && !capabilities_.reverse.empty()) {
    out += capabilities_.reverse;
    pen.look.reverse = true;
  }
}

void FrameEncoder::ClearScreen(const pc::ScreenModel& next, std::string& out) {
  CellLook clear_look{};
  // Where erasing paints the current background, clear in the background most cells have.
  if (capabilities_.background_erase && Fits() && capabilities_.set_background) {
    std::array<int, 256> by_pair{};  // cells by PC colour pair first, then by background
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) ++by_pair[LookIndex(next.At(row, column))];
    }
    std::array<int, 258> counts{};  // by background + 1: the default and 256 colours
    for (std::size_t pair = 0; pair < by_pair.size(); ++pair) {
      const CellLook& look = looks_[pair];
      if (by_pair[pair] > 0 && !look.reverse && look.background >= -1 && look.background < 256) {
        counts[static_cast<std::size_t>(look.background + 1)] += by_pair[pair];
      }
    }
    auto most = std::max_element(counts.begin(), counts.end());
    clear_look.background = static_cast<int>(most - counts.begin()) - 1;
  }
  clear_look_ = clear_look;
  std::uint16_t cleared = kUnknownLook;
  if (!capabilities_.clear_screen.empty()) {
    SetLook(clear_look, true, pen_, out);
    out += capabilities_.clear_screen;
    pen_.row = 0;
    pen_.column = 0;
    cleared = kClearedLook;
  }
  shown_.fill(Shown{.byte = ' ', .look = cleared});
  screen_known_ = true;
}

void FrameEncoder::Encode(const pc::ScreenModel& next, std::string& out) {
  if (!screen_known_) {
    ClearScreen(next, out);
    settled_.fill(false);
  }
  for (int row = 0; row < kRows; ++row) {
    const auto index = static_cast<std::size_t>(row);
    if (settled_[index] && SameRow(next, row)) continue;
    settled_[index] = DrawRow(next, row, out);
  }
  encoded_ = next;
}

bool FrameEncoder::SameRow(const pc::ScreenModel& next, int row) const {
  for (int column = 1; column <= kColumns; ++column) {
    if (!(next.At(row + 1, column) == encoded_.At(row + 1, column))) return false;
  }
  return true;
}

bool FrameEncoder::DrawRow(const pc::ScreenModel& next, int row, std::string& out) {
  bool any = false;
  for (int column = 0; column < kColumns; ++column) {
    const bool changed = !LooksSame(shown_[static_cast<std::size_t>(row * kColumns + column)],
                                    WantedAt(next, row, column));
    changed_[static_cast<std::size_t>(column)] = changed;
    any = any || changed;
  }
  if (!any) return true;

  // The row's end: blanks of one background, which clr_eol can paint at once where it paints
  // that background to the terminal's last column and no further than ours.
  int tail = kColumns;
  const CellLook* tail_look = nullptr;
  Wanted last = WantedAt(next, row, kColumns - 1);
  if (!capabilities_.clear_to_line_end.empty() && IsBlank(last.glyph) && !last.look->reverse &&
      (last.look->background < 0 || (capabilities_.background_erase && Fits()))) {
    tail_look = last.look;
    tail = kColumns - 1;
    while (tail > 0) {
      Wanted before = WantedAt(next, row, tail - 1);
      if (!IsBlank(before.glyph) || before.look->reverse ||
          before.look->background != tail_look->background) {
        break;
      }
      --tail;
    }
  }
  int first_change = tail;
  while (first_change < kColumns && !changed_[static_cast<std::size_t>(first_change)]) {
    ++first_change;
  }
  if (tail_look == nullptr || first_change == kColumns) {
    return DrawSpan(next, row, 0, kColumns, pen_, out);
  }
  const bool head_drawn = DrawSpan(next, row, 0, tail, pen_, out);
  // Either draw the changed cells of the blank end or erase it from the first of them.
  Pen drawn = pen_;
  scratch_.clear();
  const bool all_drawn = DrawSpan(next, row, first_change, kColumns, drawn, scratch_);
  Pen erased = pen_;
  other_scratch_.clear();
  MoveTo(next, row, first_change, erased, other_scratch_);
  SetLook(*tail_look, true, erased, other_scratch_);
  other_scratch_ += capabilities_.clear_to_line_end;
  if (!all_drawn || other_scratch_.size() < scratch_.size()) {
    out += other_scratch_;
    pen_ = erased;
    for (int column = first_change; column < kColumns; ++column) {
      shown_[static_cast<std::size_t>(row * kColumns + column)] =
          Shown{.byte = ' ', .look = static_cast<std::uint16_t>(tail_look - looks_.data())};
    }
    return head_drawn;
  }
  out += scratch_;
  pen_ = drawn;
  return head_drawn && all_drawn;
}

bool FrameEncoder::DrawSpan(const pc::ScreenModel& next, int row, int from, int to, Pen& pen,
                            std::string& out) {
  bool drawn = true;
  for (int column = from; column < to; ++column) {
    if (!changed_[static_cast<std::size_t>(column)]) continue;
    if (row == kRows - 1 && column == kColumns - 1 && LastCellScrolls()) {
      drawn = DrawBottomRight(next, pen, out) && drawn;
      continue;
    }
    MoveTo(next, row, column, pen, out);
    Put(WantedAt(next, row, column), row, column, pen, out);
  }
  return drawn;
}

void FrameEncoder::MoveTo(const pc::ScreenModel& next, int row, int column, Pen& pen,
                          std::string& out) {
  if (pen.row == row && pen.column == column) return;
  if (pen.row != row || pen.column > column) {
    capabilities_.move_to(out, row, column);
    pen.row = row;
    pen.column = column;
    return;
  }
  // Right along the row: by cuf where the terminal has it, or rewriting the cells in between,
  // which already show what they should, where that is shorter.
  std::string move;
  if (capabilities_.move_right) {
    capabilities_.move_right(move, column - pen.column);
  } else {
    capabilities_.move_to(move, row, column);
  }
  if (static_cast<std::size_t>(column - pen.column) < move.size()) {
    Pen trial = pen;
    std::string rewrite;
    for (int at = pen.column; at < column && rewrite.size() < move.size(); ++at) {
      Wanted wanted = WantedAt(next, row, at);
      SetLook(*wanted.look, IsBlank(wanted.glyph), trial, rewrite);
      const GlyphBytes& bytes = glyph_bytes_[wanted.byte];
      rewrite.append(bytes.bytes.data(), bytes.length);
    }
    if (rewrite.size() < move.size()) {
      for (int at = pen.column; at < column; ++at) {
        Wanted wanted = WantedAt(next, row, at);
        shown_[static_cast<std::size_t>(row * kColumns + at)] = wanted.AsShown();
      }
      out += rewrite;
      trial.column = column;
      pen = trial;
      return;
    }
  }
  out += move;
  pen.column = column;
}

void FrameEncoder::Put(const Wanted& wanted, int row, int column, Pen& pen, std::string& out) {
  SetLook(*wanted.look, IsBlank(wanted.glyph), pen, out);
  const GlyphBytes& bytes = glyph_bytes_[wanted.byte];
  out.append(bytes.bytes.data(), bytes.length);
  shown_[static_cast<std::size_t>(row * kColumns + column)] = wanted.AsShown();
  // At the last column the cursor waits at the margin or has wrapped, as the terminal does it.
  if (++pen.column >= kColumns) pen.row = -1;
}

bool FrameEncoder::DrawBottomRight(const pc::ScreenModel& next, Pen& pen, std::string& out) {
  const TerminalCapabilities& c = capabilities_;
  const bool can_insert =
      !c.insert_character.empty() || (!c.enter_insert.empty() && !c.exit_insert.empty());
  if (!can_insert) return false;  // left as it is: writing it would scroll the screen
  const int row = kRows - 1;
  // The last cell's glyph goes one column left, then the cell before it is inserted there,
  // pushing it into the corner.
  Wanted last = WantedAt(next, row, kColumns - 1);
  Wanted before = WantedAt(next, row, kColumns - 2);
  MoveTo(next, row, kColumns - 2, pen, out);
  Put(last, row, kColumns - 2, pen, out);
  c.move_to(out, row, kColumns - 2);
  pen.row = row;
  pen.column = kColumns - 2;
  SetLook(*before.look, IsBlank(before.glyph), pen, out);
  const GlyphBytes& bytes = glyph_bytes_[before.byte];
  if (!c.insert_character.empty()) {
    out += c.insert_character;
    out.append(bytes.bytes.data(), bytes.length);
  } else {
    out += c.enter_insert;
    out.append(bytes.bytes.data(), bytes.length);
    out += c.exit_insert;
  }
  shown_[static_cast<std::size_t>(row * kColumns + kColumns - 2)] = before.AsShown();
  shown_[static_cast<std::size_t>(row * kColumns + kColumns - 1)] = last.AsShown();
  pen.column = kColumns - 1;
  return true;
}

void FrameEncoder::EncodeNotice(const std::vector<std::string>& lines, std::string& out) {
  pen_ = Pen{};
  SetLook(CellLook{}, true, pen_, out);
  out += capabilities_.clear_screen;
  int row = 0;
  for (const std::string& line : lines) {
    capabilities_.move_to(out, row++, 0);
    for (char c : line) out += (c >= ' ' && c < 0x7F) ? c : '?';
  }
  screen_known_ = false;
  pen_ = Pen{};
}

}  // namespace kv::terminal
