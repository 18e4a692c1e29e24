// Any bytes as a name in a message: what the escape shows is only valid UTF-8 that a terminal
// shows as text, escaping it again changes nothing, and printable ASCII passes as it is.
#include <cstddef>
#include <cstdint>
#include <string>

#include "system/printable.h"
#include "system/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string shown = kv::system::Printable(bytes);
  if (kv::system::Printable(shown) != shown) __builtin_trap();
  std::string_view rest = shown;
  while (!rest.empty()) {
    const kv::system::Utf8Char c = kv::system::DecodeUtf8(rest);
    if (c.status != kv::system::Utf8Char::Status::kComplete) __builtin_trap();
    if (c.code_point < 0x20 || (c.code_point >= 0x7F && c.code_point < 0xA0)) __builtin_trap();
    rest.remove_prefix(c.length);
  }
  bool plain = true;
  for (char c : bytes) plain = plain && c >= 0x20 && c < 0x7F;
  if (plain && shown != bytes) __builtin_trap();
  return 0;
}
