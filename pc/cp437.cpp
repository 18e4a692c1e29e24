/*
 * Turns one glyph table into every other form at compile time. MakeTable gives the code point of
 * each byte; MakeReverseTable inverts it for UnicodeToCp437, and MakeGlyphForms encodes it into
 * byte strings ready to append. Since all of them derive from kTable, the reverse lookup and the
 * forms follow any change made there.
 */
#include "pc/cp437.h"

#include <algorithm>

namespace kv::pc {

namespace {
constexpr std::array<char32_t, 256> MakeTable() {
  std::array<char32_t, 256> table{};
  constexpr char32_t kLow[32] = {kNulGlyph, U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•',
                                 U'◘',      U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
                                 U'►',      U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨',
                                 U'↑',      U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼'};
  // Entry i is the glyph of byte 128 + i: Ç is byte 128, é byte 130 and the no-break space byte
  // 255.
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
  table[127] = U'⌂';
  for (int i = 0; i < 128; ++i) table[128 + i] = kHigh[i];
  return table;
}

constexpr std::array<char32_t, 256> kTable = MakeTable();

// The way back, built at compile time: code points in blocks of 256; each block that holds a
// glyph of code page 437 (ten of them) maps its code points to the byte, or to -1.
constexpr int kBlocks = [] {
  std::array<bool, 256> used{};
  for (char32_t glyph : kTable) used[glyph >> 8] = true;
  return static_cast<int>(std::count(used.begin(), used.end(), true));
}();

struct ReverseTable {
  std::array<std::uint8_t, 256> block_of{};  // code point >> 8 to 1 + its block; 0: none
  std::array<std::array<std::int16_t, 256>, kBlocks> blocks{};
};

// Numbers the blocks in the order their first glyph appears: byte 0, U+2400, makes 0x24 block 1,
// so blocks[0][0x00] becomes 0; byte 1, U+263A, makes 0x26 block 2, so blocks[1][0x3A] becomes 1.
// A glyph must occur only once in kTable, or the later byte would overwrite the earlier.
constexpr ReverseTable MakeReverseTable() {
  ReverseTable reverse{};
  // A gap is -1, since 0 is a real byte.
  for (auto& block : reverse.blocks) block.fill(-1);
  int next = 0;
  for (int byte = 0; byte < 256; ++byte) {
    char32_t glyph = kTable[static_cast<std::size_t>(byte)];
    std::uint8_t& block = reverse.block_of[glyph >> 8];
    if (block == 0) block = static_cast<std::uint8_t>(++next);
    reverse.blocks[block - 1u][glyph & 0xFF] = static_cast<std::int16_t>(byte);
  }
  return reverse;
}

constexpr ReverseTable kReverse = MakeReverseTable();

// For example, é, U+00E9, gives C3 A9 by the two-byte branch, and ☺, U+263A, gives E2 98 BA by the
// last.
constexpr GlyphForm Utf8Form(char32_t code_point) {
  GlyphForm form{};
  auto put = [&form](std::uint32_t value) { form.bytes[form.length++] = static_cast<char>(value); };
  if (code_point < 0x80) {
    put(code_point);
  } else if (code_point < 0x800) {
    put(0xC0 | (code_point >> 6));
    put(0x80 | (code_point & 0x3F));
  } else {  // code page 437's glyphs all lie below U+10000
    put(0xE0 | (code_point >> 12));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  }
  return form;
}

constexpr GlyphForm TextForm(std::string_view text) {
  GlyphForm form{};
  for (char c : text) form.bytes[form.length++] = c;
  return form;
}

// Must keep the same rule as DrawnGlyph, which cannot be used here because it is not constexpr.
constexpr char32_t Drawn(char32_t glyph) {
  return glyph == kNulGlyph || glyph == U'\u00A0' ? U' ' : glyph;
}

constexpr GlyphForms MakeGlyphForms() {
  GlyphForms forms{};
  for (std::size_t byte = 0; byte < 256; ++byte) {
    const char32_t drawn = Drawn(kTable[byte]);
    forms.utf8[byte] = Utf8Form(kTable[byte]);
    forms.drawn_utf8[byte] = Utf8Form(drawn);
    forms.drawn_html[byte] = drawn == U'&'   ? TextForm("&amp;")
                             : drawn == U'<' ? TextForm("&lt;")
                             : drawn == U'>' ? TextForm("&gt;")
                                             : Utf8Form(drawn);
  }
  return forms;
}

constexpr GlyphForms kForms = MakeGlyphForms();
// A table change that made a form longer than the header's limits would stop the build here.
static_assert([] {
  for (std::size_t byte = 0; byte < 256; ++byte) {
    if (kForms.utf8[byte].length > kLongestUtf8Form ||
        kForms.drawn_utf8[byte].length > kLongestUtf8Form ||
        kForms.drawn_html[byte].length > kLongestHtmlForm) {
      return false;
    }
  }
  return true;
}());

}  // namespace

const std::array<char32_t, 256> kCp437ToUnicode = kTable;
// constinit ensures that no code runs at start-up to fill it, so other static initialisers may
// read it.
constinit const GlyphForms kGlyphForms = kForms;

std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point) {
  // Keeps the index below within the 256 entries of block_of.
  if (code_point > 0xFFFF) return std::nullopt;
  std::uint8_t block = kReverse.block_of[code_point >> 8];
  if (block == 0) return std::nullopt;
  std::int16_t byte = kReverse.blocks[block - 1u][code_point & 0xFF];
  // A used block still has gaps: U+0001 shares its block with the ASCII letters but yields
  // nothing, while U+263A yields 1.
  if (byte < 0) return std::nullopt;
  return static_cast<std::uint8_t>(byte);
}

}  // namespace kv::pc
