// Turning the bytes a terminal sends into the console's key values. Pure: no terminal, no
// clock. A character key is its one character (Enter is always character 13, Backspace 8); an
// escape sequence for a function, cursor or editing key becomes an extended key, character 0
// and the PC scan code of that key; a sequence we do not know is still an extended key, so
// it can never pass for Escape. Escape alone is Escape only once no more bytes can follow;
// Escape followed by a byte that begins no sequence (anything but '[' and 'O') is Escape, and
// that byte the next key, so keys typed ahead act in the order typed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv::console {

struct DecodedKey {
  std::string key;         // the key value; empty when more bytes are needed
  std::size_t length = 0;  // bytes of the input it takes; 0 when more bytes are needed
};

// Decodes the first key of `bytes` (not empty). `more_may_follow` says whether further bytes
// may still arrive for it (false once the escape delay has passed); with it false the result
// always takes at least one byte. `utf8` says the terminal sends UTF-8: a character then maps
// to its code page 437 byte, or to an extended key when code page 437 has no such glyph.
DecodedKey DecodeKey(std::string_view bytes, bool more_may_follow, bool utf8);

}  // namespace kv::console
