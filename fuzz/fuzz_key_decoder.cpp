// Any bytes from the terminal, decoded key after key as the terminal back end does. Each step
// takes at least one byte once no more can follow and never more than there are; every key is
// one the console can hold (one character, or character 0 and a scan code); and a key decided
// while more bytes could still come stays the same key when they do come.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/key_decoder.h"

namespace {

using kv::console::DecodedKey;
using kv::console::DecodeKey;

void CheckKey(const DecodedKey& decoded, std::string_view bytes) {
  if (decoded.length > bytes.size()) __builtin_trap();
  if (decoded.key.empty() != (decoded.length == 0)) __builtin_trap();
  if (decoded.key.size() > 2) __builtin_trap();
  if (decoded.key.size() == 2 && decoded.key[0] != '\0') __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool utf8 = (data[0] & 1) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  while (!rest.empty()) {
    const DecodedKey waiting = DecodeKey(rest, true, utf8);
    CheckKey(waiting, rest);
    const DecodedKey final = DecodeKey(rest, false, utf8);
    CheckKey(final, rest);
    if (final.length == 0) __builtin_trap();  // with nothing more to come, a key is decided
    if (waiting.length > 0) {
      // Decided early: the same key as once nothing more can come, and as on any shorter view
      // of the bytes that already held it whole.
      if (waiting.key != final.key || waiting.length != final.length) __builtin_trap();
      const DecodedKey shortest = DecodeKey(rest.substr(0, waiting.length), true, utf8);
      if (shortest.length != 0 &&
          (shortest.key != waiting.key || shortest.length != waiting.length)) {
        __builtin_trap();
      }
    }
    rest.remove_prefix(final.length);
  }
  return 0;
}
