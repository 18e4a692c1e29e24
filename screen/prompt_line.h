// The prompt rows 23 to 25 and the keyboard: clearing a row, drawing a KeyLegend in its
// colours, flushing waiting keys, waiting for a key from a set or for any key, and the fixed
// pause. Every wait blocks in the console device instead of spinning.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "data/key_legends.h"
#include "pc/text_console.h"

namespace kv::screen {

class PromptLine {
 public:
  PromptLine(pc::TextConsole& console, int pause_ms) : console_(console), pause_ms_(pause_ms) {}

  // Blanks columns 1 to 79 of `row` in the current colours; the cursor ends at column 1.
  void ClearPromptRow(int row);
  void DrawKeyLegend(const data::KeyLegend& legend);
  void FlushKeys();
  /// `just_flushed`: the keys were flushed a moment ago, so the wait begins without asking again.
  std::string WaitForKey(std::span<const std::string_view> keys, bool just_flushed = false);
  std::string WaitForAnyKey();
  // A fixed delay during which the keyboard is not read; keys typed meanwhile wait.
  void FixedPause();
  // The whole prompt of a row-25 legend: flush (if the legend says so), clear, draw, wait.
  std::string ShowKeyLegend(const data::KeyLegend& legend);

 private:
  pc::TextConsole& console_;
  int pause_ms_;
};

}  // namespace kv::screen
