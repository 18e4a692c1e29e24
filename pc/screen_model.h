// The one screen model that everything draws into: 80 x 25 cells, each a code page 437 byte
// with a foreground and a background colour number (0 to 15). Rows and columns count from 1.
// The text console and the host screen write cells here; a back end only presents them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pc/pc_palette.h"

namespace kv::pc {

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t foreground = pc_colour::kLightGrey;
  std::uint8_t background = pc_colour::kBlack;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class ScreenModel {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  ScreenModel() { Clear(Cell{}); }

  // Out-of-range positions are ignored on write and read back as a blank cell.
  void Put(int row, int column, Cell cell);
  Cell At(int row, int column) const;
  void Clear(Cell blank);
  // Writes the bytes of `text` from `column` on along `row`, each in the given colours, as Put
  // would one after another: the part outside the screen is ignored.
  void PutText(int row, int column, std::string_view text, std::uint8_t foreground,
               std::uint8_t background);
  // The 80 cells of a row, column 1 first; empty for a row outside the screen.
  std::span<const Cell> RowCells(int row) const {
    if (row < 1 || row > kRows) return {};
    return std::span<const Cell>(cells_).subspan(static_cast<std::size_t>(row - 1) * kColumns,
                                                 kColumns);
  }

  // Every cell, row by row.
  std::span<const Cell, kRows * kColumns> Cells() const { return cells_; }

  // The characters of one row as stored (80 bytes, code page 437).
  std::string RowText(int row) const;
  // RowText without trailing blanks: handy for comparing screens as text.
  std::string TrimmedRow(int row) const;
  // All 25 trimmed rows joined by line ends.
  std::string Text() const;

  friend bool operator==(const ScreenModel&, const ScreenModel&) = default;

 private:
  static bool Inside(int row, int column) {
    return row >= 1 && row <= kRows && column >= 1 && column <= kColumns;
  }
  std::array<Cell, kRows * kColumns> cells_{};
};

}  // namespace kv::pc
