// Code page 437's glyphs: the forms of each byte kept ready to append.
#include "pc/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "system/utf8.h"

namespace kv::pc {
namespace {

// The forms kept ready to append are what encoding the glyph gives, the drawn glyph's in HTML
// with the three characters HTML reserves in text written as references.
TEST(Cp437Glyphs, EveryBytesReadyFormsAreItsGlyphEncoded) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE("byte " + std::to_string(byte));
    const auto b = static_cast<std::uint8_t>(byte);
    const std::string drawn = system::EncodeUtf8(DrawnGlyph(b));
    EXPECT_EQ(GlyphUtf8(b), system::EncodeUtf8(Cp437ToUnicode(b)));
    EXPECT_EQ(kGlyphForms.drawn_utf8[b].View(), drawn);
    const std::string html = byte == '&'   ? "&amp;"
                             : byte == '<' ? "&lt;"
                             : byte == '>' ? "&gt;"
                                           : drawn;
    EXPECT_EQ(kGlyphForms.drawn_html[b].View(), html);
  }
}

}  // namespace
}  // namespace kv::pc
