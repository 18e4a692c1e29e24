// Code page 437: the screen's character set. One table maps each of the 256 bytes to the
// Unicode character that shows its glyph (the control range included: 1 is ☺, 27 is ←), and
// back. Byte 0 maps to U+2400 so that the mapping stays one to one; it is drawn blank.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace kv::platform {

extern const std::array<char32_t, 256> kCp437ToUnicode;

constexpr char32_t kNulGlyph = U'\u2400';

inline char32_t Cp437ToUnicode(std::uint8_t byte) {
  return kCp437ToUnicode[byte];
}

// What a byte is drawn as, on a terminal or in an exported screen: its glyph, but a blank for
// byte 0 and byte 255 (the no-break space), which the screen shows empty.
inline char32_t DrawnGlyph(std::uint8_t byte) {
  char32_t glyph = Cp437ToUnicode(byte);
  return glyph == kNulGlyph || glyph == U'\u00A0' ? U' ' : glyph;
}

// The byte whose glyph is `code_point`, or nothing when code page 437 has no such glyph.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

}  // namespace kv::platform
