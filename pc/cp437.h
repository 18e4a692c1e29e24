// Code page 437: the screen's character set. One table maps each of the 256 bytes to the
// Unicode character that shows its glyph (the control range included: 1 is ☺, 27 is ←), and
// back. Byte 0 maps to U+2400 so that the mapping stays one to one; it is drawn blank. Each
// byte's glyph is also kept ready to append, made at compile time: as UTF-8, and as drawn, in
// UTF-8 and in HTML text, so that writing a character is one lookup and one copy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kv::pc {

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

// A glyph's bytes ready to append: UTF-8 (up to three bytes for code page 437), or HTML text
// (a character reference such as &amp;).
struct GlyphForm {
  char bytes[7];
  std::uint8_t length;
  std::string_view View() const { return {bytes, length}; }
};
struct GlyphForms {
  std::array<GlyphForm, 256> utf8;        // Cp437ToUnicode's glyph
  std::array<GlyphForm, 256> drawn_utf8;  // DrawnGlyph's
  std::array<GlyphForm, 256> drawn_html;  // DrawnGlyph's, with &, < and > as references
};
extern const GlyphForms kGlyphForms;
// The most bytes a form takes: three of UTF-8 for any glyph of code page 437, &amp; in HTML.
constexpr std::size_t kLongestUtf8Form = 3;
constexpr std::size_t kLongestHtmlForm = 5;

inline std::string_view GlyphUtf8(std::uint8_t byte) {
  return kGlyphForms.utf8[byte].View();
}

// The byte whose glyph is `code_point`, or nothing when code page 437 has no such glyph.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

}  // namespace kv::pc
