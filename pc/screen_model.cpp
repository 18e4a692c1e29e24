/*
 * Keeps the cells in one array, row after row, turning positions that count from 1 into indexes
 * from 0. The readers build on one another, Text on TrimmedRow, RowText and At, so a row outside
 * the screen reads as blanks.
 */
#include "pc/screen_model.h"

#include <algorithm>

namespace kv::pc {

void ScreenModel::Put(int row, int column, Cell cell) {
  if (Inside(row, column)) cells_[(row - 1) * kColumns + (column - 1)] = cell;
}

Cell ScreenModel::At(int row, int column) const {
  if (!Inside(row, column)) return Cell{};
  return cells_[(row - 1) * kColumns + (column - 1)];
}

void ScreenModel::PutText(int row, int column, std::string_view text, std::uint8_t foreground,
                          std::uint8_t background) {
  if (row < 1 || row > kRows || text.empty()) return;
  // The columns of the text that fall on the screen, as offsets into `text`.
  const long long first_column = column;
  // In long long, a column near the limits of int plus the text's length does not overflow. Five
  // bytes at column -1 span -1 to 3: columns 1 to 3 are written, from offset 2 of the text.
  const long long last_column = first_column + static_cast<long long>(text.size()) - 1;
  const long long from = std::max<long long>(first_column, 1);
  const long long to = std::min<long long>(last_column, kColumns);
  if (from > to) return;
  Cell* cell = &cells_[static_cast<std::size_t>((row - 1) * kColumns + (from - 1))];
  for (long long at = from; at <= to; ++at, ++cell) {
    *cell = Cell{
        .character = static_cast<std::uint8_t>(text[static_cast<std::size_t>(at - first_column)]),
        .foreground = foreground,
        .background = background};
  }
}

void ScreenModel::Clear(Cell blank) {
  cells_.fill(blank);
}

std::string ScreenModel::RowText(int row) const {
  std::string text;
  text.reserve(kColumns);
  for (int column = 1; column <= kColumns; ++column) {
    text += static_cast<char>(At(row, column).character);
  }
  return text;
}

std::string ScreenModel::TrimmedRow(int row) const {
  std::string text = RowText(row);
  // In a row of blanks nothing is found: npos + 1 wraps to 0 and the whole row is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string ScreenModel::Text() const {
  std::string text;
  for (int row = 1; row <= kRows; ++row) {
    text += TrimmedRow(row);
    text += '\n';
  }
  return text;
}

}  // namespace kv::pc
