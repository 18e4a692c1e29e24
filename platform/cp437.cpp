/*
 * Fills one table with the Unicode character of each code page 437 byte and derives the opposite
 * lookup from that same table, so the two directions cannot drift apart. The reverse map is built
 * on the first lookup and kept, and later lookups only read it. A change to a glyph therefore
 * belongs in the table alone.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <unordered_map>

namespace kv::platform {

namespace {
constexpr std::array<char32_t, 256> MakeTable() {
  std::array<char32_t, 256> table{};
  constexpr char32_t kLow[32] = {kNulGlyph, U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•',
                                 U'◘',      U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
                                 U'►',      U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨',
                                 U'↑',      U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼'};
  constexpr char32_t kHigh[128] = {
      U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç',     U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä',
      U'Å', U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û',     U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥',
      U'₧', U'ƒ', U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ',     U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼',
      U'¡', U'«', U'»', U'░', U'▒', U'▓', U'│', U'┤',     U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗',
      U'╝', U'╜', U'╛', U'┐', U'└', U'┴', U'┬', U'├',     U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩',
      U'╦', U'╠', U'═', U'╬', U'╧', U'╨', U'╤', U'╥',     U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘',
      U'┌', U'█', U'▄', U'▌', U'▐', U'▀', U'α', U'ß',     U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ',
      U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩', U'≡',     U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈',
      U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0'};
  for (int i = 0; i < 32; ++i) table[i] = kLow[i];
  for (int i = 32; i < 127; ++i) table[i] = static_cast<char32_t>(i);
  // Byte 127 has a glyph of its own here, so the run of bytes that equal their ASCII code stops at
  // 126.
  table[127] = U'⌂';
  // kHigh starts at byte 128: its entry 2, é, becomes table entry 130.
  for (int i = 0; i < 128; ++i) table[128 + i] = kHigh[i];
  return table;
}
}  // namespace

const std::array<char32_t, 256> kCp437ToUnicode = MakeTable();

std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point) {
  static const std::unordered_map<char32_t, std::uint8_t> reverse = [] {
    std::unordered_map<char32_t, std::uint8_t> map;
    for (int byte = 0; byte < 256; ++byte) {
      // emplace keeps the entry already there, so a glyph that stood twice in the table would map
      // back to its lower byte.
      map.emplace(kCp437ToUnicode[byte], static_cast<std::uint8_t>(byte));
    }
    return map;
  }();
  auto found = reverse.find(code_point);
  if (found == reverse.end()) return std::nullopt;
  return found->second;
}

}  // namespace kv::platform
