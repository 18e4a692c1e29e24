// Whole numbers written as decimal text, as every setting, option and source header takes
// them: an optional minus sign and digits, nothing before or after. One reader for kvhelp's
// settings, kvhc's options and the help source's headers.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace kv::system {

// The number `text` holds, or nothing when it is not exactly a whole number that fits an int.
inline std::optional<int> ParseWholeNumber(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// The same, and only when it lies from `lowest` to `highest`.
inline std::optional<int> ParseWholeNumber(std::string_view text, int lowest, int highest) {
  std::optional<int> value = ParseWholeNumber(text);
  if (!value || *value < lowest || *value > highest) return std::nullopt;
  return value;
}

}  // namespace kv::system
