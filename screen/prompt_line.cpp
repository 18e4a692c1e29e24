#include "screen/prompt_line.h"

#include <algorithm>

namespace kv::screen {

namespace {
constexpr int kClearedColumns = 79;
}

void PromptLine::ClearPromptRow(int row) {
  console_.SetCursor(row, 1);
  console_.Print(std::string(kClearedColumns, ' '));
  console_.SetCursor(row, 1);
}

void PromptLine::DrawKeyLegend(const data::KeyLegend& legend) {
  // A legend with clears_row is drawn at the cursor, so ClearPromptRow must have run just before.
  if (!legend.clears_row) console_.SetCursor(legend.row, legend.column);
  for (const data::LegendPiece& piece : legend.pieces) {
    if (piece.kind == data::PieceKind::kKeyName) {
      console_.SetColours(data::kKeyNameForeground, data::kKeyNameBackground);
    } else {
      // Only the foreground changes; the background stays as the preceding piece left it.
      console_.SetForeground(data::kExplanationForeground);
    }
    console_.Print(piece.text);
  }
}

void PromptLine::FlushKeys() {
  while (!console_.ReadKey().empty()) {
  }
}

std::string PromptLine::WaitForKey(std::span<const std::string_view> keys, bool just_flushed) {
  for (;;) {
    // A flush has just found no key waiting: one that comes after it is found by the wait
    // (which shows the frame first) as well as by asking again, so the wait comes first.
    std::string key = just_flushed ? std::string() : console_.ReadKey();
    just_flushed = false;
    if (key.empty()) {
      console_.AwaitKey();
      continue;
    }
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) return key;
  }
}

std::string PromptLine::WaitForAnyKey() {
  for (;;) {
    std::string key = console_.ReadKey();
    if (!key.empty()) return key;
    console_.AwaitKey();
  }
}

void PromptLine::FixedPause() {
  console_.Hold(pause_ms_);
}

std::string PromptLine::ShowKeyLegend(const data::KeyLegend& legend) {
  if (legend.flushes_first) FlushKeys();
  ClearPromptRow(legend.row);
  DrawKeyLegend(legend);
  return WaitForKey(legend.keys, legend.flushes_first);
}

}  // namespace kv::screen
