#include "console/terminal/frame_encoder.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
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

namespace {

// A look as one number, equal for equal looks.
std::uint32_t LookKey(const CellLook& look) {
  return static_cast<std::uint32_t>(look.foreground + 2) |
         static_cast<std::uint32_t>(look.background + 2) << 10 |
         static_cast<std::uint32_t>(look.bold) << 20 |
         static_cast<std::uint32_t>(look.reverse) << 21;
}

// Which byte of `bits` (not 0), in the order of memory, is the first that is not 0.
std::size_t FirstByteSet(std::uint64_t bits) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(bits)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(bits)) / 8;
  }
}

// Adds up the cells of each PC colour pair (foreground * 16 + background). A frame's cells
// come in long runs of one pair: a run is counted eight cells at a time, their colours compared
// with the run's as three words with the glyph bytes masked out.
void CountColourPairs(const pc::ScreenModel& screen, std::array<int, 256>& by_pair) {
  static_assert(sizeof(pc::Cell) == 3 && offsetof(pc::Cell, foreground) == 1 &&
                offsetof(pc::Cell, background) == 2);
  constexpr std::size_t kBlock = 8;  // cells: 24 bytes, three words
  const std::span<const pc::Cell> cells = screen.Cells();
  auto words_of = [](const pc::Cell* block, std::array<std::uint64_t, 3>& words) {
    std::memcpy(words.data(), block, sizeof words);
  };
  std::array<pc::Cell, kBlock> mask_cells{};
  mask_cells.fill(pc::Cell{.character = 0, .foreground = 0xFF, .background = 0xFF});
  std::array<std::uint64_t, 3> mask{};
  words_of(mask_cells.data(), mask);
  std::array<std::uint64_t, 3> pattern{};
  const pc::Cell* run = cells.data();
  int run_length = 0;
  auto begin_run = [&](const pc::Cell& cell) {
    run = &cell;
    run_length = 0;
    std::array<pc::Cell, kBlock> pattern_cells{};
    pattern_cells.fill(
        pc::Cell{.character = 0, .foreground = cell.foreground, .background = cell.background});
    words_of(pattern_cells.data(), pattern);
  };
  begin_run(cells[0]);
  std::size_t at = 0;
  while (at + kBlock <= cells.size()) {
    std::array<std::uint64_t, 3> words{};
    words_of(&cells[at], words);
    std::size_t differing = kBlock;  // the first cell of the block in other colours
    for (std::size_t word = 0; word < words.size(); ++word) {
      if (const std::uint64_t bits = (words[word] ^ pattern[word]) & mask[word]; bits != 0) {
        differing = (word * sizeof bits + FirstByteSet(bits)) / sizeof(pc::Cell);
        break;
      }
    }
    run_length += static_cast<int>(differing);
    at += differing;
    if (differing < kBlock) {
      by_pair[LookIndex(*run)] += run_length;
      begin_run(cells[at]);
    }
  }
  for (; at < cells.size(); ++at) {
    if (cells[at].foreground != run->foreground || cells[at].background != run->background) {
      by_pair[LookIndex(*run)] += run_length;
      begin_run(cells[at]);
    }
    ++run_length;
  }
  by_pair[LookIndex(*run)] += run_length;
}

}  // namespace

FrameEncoder::FrameEncoder(TerminalCapabilities capabilities, const console::GlyphTable& glyphs,
                           const LookTable& looks)
    : capabilities_(std::move(capabilities)), glyph_bytes_(EncodeGlyphs(glyphs)) {
  for (std::size_t byte = 0; byte < glyphs.size(); ++byte) {
    glyph_blank_[byte] = IsBlank(glyphs[byte]);
    glyph_appearance_[byte] = static_cast<Appearance>(glyphs[byte]) << 10;
  }
  // Equal looks share the id of the first of them, found through a small open table by key.
  struct Slot {
    std::uint32_t key_and_one = 0;  // 0: empty
    std::uint16_t id = 0;
  };
  std::array<Slot, 512> slots{};
  for (std::size_t look = 0; look < looks.size(); ++look) {
    const CellLook& cell_look = looks[look];
    looks_[look] = cell_look;
    blank_appearance_[look] =
        cell_look.reverse ? 0 : kBlankLook | static_cast<Appearance>(cell_look.background + 1);
    const std::uint32_t key = LookKey(cell_look);
    std::size_t at = (key * 2654435761u) >> 23;
    while (slots[at].key_and_one != 0 && slots[at].key_and_one != key + 1) {
      at = (at + 1) % slots.size();
    }
    if (slots[at].key_and_one == 0)
      slots[at] = {.key_and_one = key + 1, .id = static_cast<std::uint16_t>(look)};
    look_ids_[look] = slots[at].id;
  }
  scratch_.reserve(256);
  other_scratch_.reserve(256);
}

std::uint16_t FrameEncoder::LookIdOf(const CellLook& look) const {
  for (std::size_t index = 0; index < kClearedLook; ++index) {
    if (looks_[index] == look) return look_ids_[index];
  }
  return kClearedLook;
}

void FrameEncoder::Forget(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  screen_known_ = false;
  pen_ = Pen{};
}

void FrameEncoder::TakeRow(const pc::ScreenModel& next, int row) {
  const pc::Cell* cells = next.RowCells(row + 1).data();
  const Appearance* shown = shown_.data() + static_cast<std::size_t>(row * kColumns);
  for (std::size_t column = 0; column < kColumns; ++column) {
    const std::uint8_t byte = cells[column].character;
    const auto look = static_cast<std::uint16_t>(LookIndex(cells[column]));
    const Appearance appearance = AppearanceOf(byte, look);
    row_bytes_[column] = byte;
    row_looks_[column] = look;
    row_appearances_[column] = appearance;
    changed_[column] = shown[column] != appearance;
  }
}

void FrameEncoder::AttributesOff(Pen& pen, std::string& out) const {
  out += capabilities_.attributes_off;
  pen.known = true;
  // sgr0 puts the default colours back on the terminals we know; where op exists it is sent
  // whenever the default colours are wanted, so as not to rely on that.
  int colour = capabilities_.default_colours.empty() ? -1 : kUnknownColour;
  pen.look = CellLook{.foreground = colour, .background = colour, .bold = false, .reverse = false};
}

void FrameEncoder::ChangeLook(const CellLook& look, bool blank, Pen& pen, std::string& out) const {
  const bool loose = blank && !look.reverse;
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
    CountColourPairs(next, by_pair);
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
  looks_[kClearedLook] = clear_look;
  blank_appearance_[kClearedLook] = kBlankLook | static_cast<Appearance>(clear_look.background + 1);
  look_ids_[kClearedLook] = LookIdOf(clear_look);
  Appearance cleared = kNeverShown;
  if (!capabilities_.clear_screen.empty()) {
    SetLook(clear_look, true, pen_, out);
    out += capabilities_.clear_screen;
    pen_.row = 0;
    pen_.column = 0;
    cleared = AppearanceOf(' ', kClearedLook);
  }
  shown_.fill(cleared);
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
  const std::span<const pc::Cell> wanted = next.RowCells(row + 1);
  return std::equal(wanted.begin(), wanted.end(), encoded_.RowCells(row + 1).begin());
}

bool FrameEncoder::DrawRow(const pc::ScreenModel& next, int row, std::string& out) {
  TakeRow(next, row);
  if (std::find(changed_.begin(), changed_.end(), true) == changed_.end()) return true;

  // The row's end: blanks of one background, which clr_eol can paint at once where it paints
  // that background to the terminal's last column and no further than ours.
  int tail = kColumns;
  const CellLook* tail_look = nullptr;
  std::uint16_t tail_look_index = 0;
  const CellLook& last = WantedLook(kColumns - 1);
  if (!capabilities_.clear_to_line_end.empty() && WantedBlank(kColumns - 1) && !last.reverse &&
      (last.background < 0 || (capabilities_.background_erase && Fits()))) {
    tail_look = &last;
    tail_look_index = row_looks_[kColumns - 1];
    tail = kColumns - 1;
    while (tail > 0) {
      const CellLook& before = WantedLook(tail - 1);
      if (!WantedBlank(tail - 1) || before.reverse || before.background != last.background) break;
      --tail;
    }
  }
  int first_change = tail;
  while (first_change < kColumns && !changed_[static_cast<std::size_t>(first_change)]) {
    ++first_change;
  }
  if (tail_look == nullptr || first_change == kColumns) {
    return DrawSpan(row, 0, kColumns, pen_, out);
  }
  const bool head_drawn = DrawSpan(row, 0, tail, pen_, out);
  // Either draw the changed cells of the blank end or erase it from the first of them.
  Pen drawn = pen_;
  scratch_.clear();
  const bool all_drawn = DrawSpan(row, first_change, kColumns, drawn, scratch_);
  Pen erased = pen_;
  other_scratch_.clear();
  MoveTo(row, first_change, erased, other_scratch_);
  SetLook(*tail_look, true, erased, other_scratch_);
  other_scratch_ += capabilities_.clear_to_line_end;
  if (!all_drawn || other_scratch_.size() < scratch_.size()) {
    out += other_scratch_;
    pen_ = erased;
    const Appearance blank = AppearanceOf(' ', tail_look_index);
    std::fill(shown_.begin() + row * kColumns + first_change, shown_.begin() + (row + 1) * kColumns,
              blank);
    return head_drawn;
  }
  out += scratch_;
  pen_ = drawn;
  return head_drawn && all_drawn;
}

bool FrameEncoder::DrawSpan(int row, int from, int to, Pen& pen, std::string& out) {
  bool drawn = true;
  Appearance* shown = shown_.data() + static_cast<std::size_t>(row * kColumns);
  const bool corner_row = row == kRows - 1 && LastCellScrolls();
  int column = from;
  while (column < to) {
    if (!changed_[static_cast<std::size_t>(column)]) {
      ++column;
      continue;
    }
    if (corner_row && column == kColumns - 1) {
      drawn = DrawBottomRight(pen, out) && drawn;
      ++column;
      continue;
    }
    MoveTo(row, column, pen, out);
    SetLook(WantedLook(column), WantedBlank(column), pen, out);
    // The run of changed cells from here that the look now in force draws: their glyphs go
    // out at once. A cell in the look of the one before it is drawn by the pen as it is (a
    // blank's looser match allows only blanks after it); any other look is asked of the pen.
    char glyphs[kColumns * 4];
    std::size_t length = 0;
    // (No such shortcut where the pen could not take the whole look, as without bold.)
    constexpr std::uint16_t kNoLook = 0xFFFF;
    std::uint16_t run_look = row_looks_[static_cast<std::size_t>(column)];
    bool run_loose = WantedBlank(column) && !looks_[run_look].reverse;
    if (!LookInForce(looks_[run_look], WantedBlank(column), pen)) run_look = kNoLook;
    for (;;) {
      const auto at = static_cast<std::size_t>(column);
      const GlyphBytes& bytes = glyph_bytes_[row_bytes_[at]];
      std::copy_n(bytes.bytes.data(), bytes.bytes.size(), glyphs + length);
      length += bytes.length;
      shown[at] = row_appearances_[at];
      ++column;
      if (column >= to || !changed_[static_cast<std::size_t>(column)] ||
          (corner_row && column == kColumns - 1)) {
        break;
      }
      const std::uint16_t look = row_looks_[static_cast<std::size_t>(column)];
      const bool blank = WantedBlank(column);
      if (look != run_look || (run_loose && !blank)) {
        if (!LookInForce(looks_[look], blank, pen)) break;
        run_look = look;
        run_loose = blank && !looks_[look].reverse;
      }
    }
    out.append(glyphs, length);
    pen.column = column;
    // At the last column the cursor waits at the margin or has wrapped, as the terminal does it.
    if (pen.column >= kColumns) pen.row = -1;
  }
  return drawn;
}

void FrameEncoder::Move(int row, int column, Pen& pen, std::string& out) {
  if (pen.row != row || pen.column > column) {
    capabilities_.move_to(out, row, column);
    pen.row = row;
    pen.column = column;
    return;
  }
  // Right along the row: by cuf where the terminal has it, or rewriting the cells in between,
  // which already show what they should, where that is shorter.
  const std::string* move = &move_;
  if (capabilities_.move_right) {
    std::string& known = moves_right_[static_cast<std::size_t>(column - pen.column)];
    if (known.empty()) capabilities_.move_right(known, column - pen.column);
    move = &known;
  } else {
    move_.clear();
    capabilities_.move_to(move_, row, column);
  }
  if (static_cast<std::size_t>(column - pen.column) < move->size()) {
    // Cells in between that the pen draws as it is (the common blank between words) are
    // rewritten by their glyphs alone: no trial needed to know the length.
    std::size_t plain = 0;
    int at = pen.column;
    for (; at < column && plain < move->size(); ++at) {
      if (!LookInForce(WantedLook(at), WantedBlank(at), pen)) break;
      plain += glyph_bytes_[row_bytes_[static_cast<std::size_t>(at)]].length;
    }
    if (at == column && plain < move->size()) {
      Appearance* shown = shown_.data() + static_cast<std::size_t>(row * kColumns);
      for (at = pen.column; at < column; ++at) {
        AppendGlyph(at, out);
        shown[static_cast<std::size_t>(at)] = row_appearances_[static_cast<std::size_t>(at)];
      }
      pen.column = column;
      return;
    }
    if (plain >= move->size()) {
      out += *move;
      pen.column = column;
      return;
    }
    Pen trial = pen;
    rewrite_.clear();
    for (int at = pen.column; at < column && rewrite_.size() < move->size(); ++at) {
      SetLook(WantedLook(at), WantedBlank(at), trial, rewrite_);
      AppendGlyph(at, rewrite_);
    }
    if (rewrite_.size() < move->size()) {
      Appearance* shown = shown_.data() + static_cast<std::size_t>(row * kColumns);
      for (int at = pen.column; at < column; ++at) {
        const auto index = static_cast<std::size_t>(at);
        shown[index] = row_appearances_[index];
      }
      out += rewrite_;
      trial.column = column;
      pen = trial;
      return;
    }
  }
  out += *move;
  pen.column = column;
}

bool FrameEncoder::DrawBottomRight(Pen& pen, std::string& out) {
  const TerminalCapabilities& c = capabilities_;
  const bool can_insert =
      !c.insert_character.empty() || (!c.enter_insert.empty() && !c.exit_insert.empty());
  if (!can_insert) return false;  // left as it is: writing it would scroll the screen
  const int row = kRows - 1;
  constexpr int kLast = kColumns - 1;
  constexpr int kBefore = kColumns - 2;
  // The last cell's glyph goes one column left, then the cell before it is inserted there,
  // pushing it into the corner.
  MoveTo(row, kBefore, pen, out);
  SetLook(WantedLook(kLast), WantedBlank(kLast), pen, out);
  AppendGlyph(kLast, out);
  c.move_to(out, row, kBefore);
  pen.row = row;
  pen.column = kBefore;
  SetLook(WantedLook(kBefore), WantedBlank(kBefore), pen, out);
  if (!c.insert_character.empty()) {
    out += c.insert_character;
    AppendGlyph(kBefore, out);
  } else {
    out += c.enter_insert;
    AppendGlyph(kBefore, out);
    out += c.exit_insert;
  }
  Appearance* shown = shown_.data() + static_cast<std::size_t>(row * kColumns);
  shown[kBefore] = row_appearances_[kBefore];
  shown[kLast] = row_appearances_[kLast];
  pen.column = kLast;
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
