// What the locale's character type (LC_CTYPE, set at start) says of the terminal, for both back
// ends alike: whether it speaks UTF-8, for keys and glyphs, and the glyph each code page 437
// byte is drawn as where glyphs are as wide as the locale says (wcwidth).
#pragma once

#include <optional>

#include "console/glyphs.h"

namespace kv::console {

bool LocaleIsUtf8();

// ChooseGlyphs with the locale's widths of characters.
GlyphTable LocaleGlyphs(bool utf8);

// The glyphs asked for (--glyphs): Unicode (`true`; each as wide as the locale says where it
// speaks UTF-8, else taken as one column), ASCII stand-ins (`false`), or by the locale (none).
GlyphTable ChosenGlyphs(std::optional<bool> unicode);

}  // namespace kv::console
