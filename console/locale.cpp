/*
 * Picks the glyph table from the locale's codeset and wcwidth, both of which follow the LC_CTYPE
 * in force at the call.
 */
#include "console/locale.h"

#include <langinfo.h>

#include <cstring>
#include <cwchar>

namespace kv::console {

bool LocaleIsUtf8() {
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

GlyphTable LocaleGlyphs(bool utf8) {
  return ChooseGlyphs(utf8, [](char32_t glyph) { return ::wcwidth(static_cast<wchar_t>(glyph)); });
}

GlyphTable ChosenGlyphs(std::optional<bool> unicode) {
  const bool locale_utf8 = LocaleIsUtf8();
  if (!unicode || (*unicode && locale_utf8)) return LocaleGlyphs(unicode.value_or(locale_utf8));
  // Outside UTF-8, wcwidth may not know these characters, so each counts as one column.
  return ChooseGlyphs(*unicode, [](char32_t) { return 1; });
}

}  // namespace kv::console
