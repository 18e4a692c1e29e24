/*
 * Keeps the screen's cells in one flat array, row after row and addressed from 1, and builds text
 * from their raw character bytes; outside the grid, writes are dropped and reads give a default
 * Cell.
 */
#include "platform/screen_model.h"

namespace kv::platform {

void ScreenModel::Put(int row, int column, Cell cell) {
  if (Inside(row, column)) cells_[(row - 1) * kColumns + (column - 1)] = cell;
}

Cell ScreenModel::At(int row, int column) const {
  if (!Inside(row, column)) return Cell{};
  return cells_[(row - 1) * kColumns + (column - 1)];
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
  // For an all-blank row the search gives npos, and npos + 1 wraps to 0, so everything is erased.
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

}  // namespace kv::platform
