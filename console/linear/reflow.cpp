/*
 * Tells laid-out rows from prose and wraps the prose at its blanks. The two functions share no
 * state and take different encodings: IsLaidOut tests code page 437 bytes, while WrapProse counts
 * UTF-8 characters. WrapProse does not call IsLaidOut, so a caller has to ask first, on the row
 * before its conversion.
 */
#include "console/linear/reflow.h"

#include <algorithm>
#include <cstdint>

namespace kv::linear {

namespace {

constexpr std::uint8_t kFirstDrawingByte = 176;  // shades, box drawing and blocks: 176 to 223
constexpr std::uint8_t kLastDrawingByte = 223;
constexpr std::size_t kLayoutBlanks = 3;

// Columns of a UTF-8 text: one a character.
std::size_t Columns(std::string_view text) {
  std::size_t columns = 0;
  for (char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return columns;
}

}  // namespace

bool IsLaidOut(std::string_view row) {
  // UTF-8 text would mislead this test: "é" starts with byte 195, inside the drawing range.
  for (char c : row) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= kFirstDrawingByte && byte <= kLastDrawingByte) return true;
  }
  const std::size_t first = row.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  if (first >= kLayoutBlanks) return true;
  const std::size_t last = row.find_last_not_of(' ');
  // Trimmed first, so trailing blanks do not count: "a   b" is laid out, "ab   " is not.
  return row.substr(first, last - first + 1).find(std::string(kLayoutBlanks, ' ')) !=
         std::string_view::npos;
}

std::vector<std::string> WrapProse(std::string_view line, int width) {
  if (width <= 0 || Columns(line) <= static_cast<std::size_t>(width)) return {std::string(line)};
  const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
  const std::string lead(line.substr(0, indent));
  std::vector<std::string> lines;
  std::string current = lead;
  std::size_t used = indent;  // columns of `current`
  bool has_word = false;
  std::size_t at = indent;
  while (at < line.size()) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    const std::string_view word = line.substr(at, end - at);
    at = std::min(line.find_first_not_of(' ', end), line.size());
    if (word.empty()) continue;
    const std::size_t columns = Columns(word);
    // The 1 is the joining blank. With width 10, "  alpha beta" has used 7 after "alpha"; 7 + 1 +
    // 4 is 12, so "beta" starts a new line at indent 2.
    if (has_word && used + 1 + columns > static_cast<std::size_t>(width)) {
      lines.push_back(current);
      current = lead;
      used = indent;
      has_word = false;
    }
    // Runs of blanks between words shrink to one here; a line that fits keeps its own.
    if (has_word) {
      current += ' ';
      ++used;
    }
    current += word;
    used += columns;
    has_word = true;
  }
  if (has_word) lines.push_back(current);
  return lines;
}

}  // namespace kv::linear
