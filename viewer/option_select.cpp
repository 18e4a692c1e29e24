/*
 * Maps a key's first byte to an option number, and an option number back to its key. Menus under
 * ten options accept digits only.
 */
#include "viewer/option_select.h"

namespace kv::viewer {

std::optional<std::int16_t> OptionForKey(std::string_view key, std::int16_t option_count) {
  // An empty key becomes code 0, which matches no option; the unsigned cast keeps bytes above 127
  // from turning negative.
  const int code = key.empty() ? 0 : static_cast<unsigned char>(key[0]);
  const int count = option_count;
  auto digit = [&]() -> std::optional<std::int16_t> {
    if (code > '0' + count) return std::nullopt;
    int number = code - '0';
    if (number < 1) return std::nullopt;
    return static_cast<std::int16_t>(number);
  };
  if (count < 10) return digit();
  if (code < '1' || (code > '9' && code < 'A') || (code > 'Z' && code < 'a') || code > 'z') {
    return std::nullopt;
  }
  if (code <= '9') return digit();
  // Letters stand for options 10 to 35: "A" (or "a") is option 10.
  if (code <= 'Z') {
    // With 12 options the limit is "C", which gives 12; "D" is refused.
    if (code > 'A' - 10 + count) return std::nullopt;
    return static_cast<std::int16_t>(code - ('A' - 10));
  }
  if (code > 'a' - 10 + count) return std::nullopt;
  return static_cast<std::int16_t>(code - ('a' - 10));
}

// Gives upper case only, which OptionForKey reads back to the same number when the menu has that
// many options.
std::string KeyForOption(std::int16_t option_number) {
  if (option_number < 10) return std::string(1, static_cast<char>('0' + option_number));
  return std::string(1, static_cast<char>('A' + (option_number - 10)));
}

}  // namespace kv::viewer
