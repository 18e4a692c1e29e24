// Turning a key at the SelectPrompt into an option number of the current group: digits 1 to 9
// up to the option count, and for menus of ten or more options the letters A to Z (either
// case) for options 10 to 35. Escape is judged by the caller before this mapping.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::viewer {

std::optional<std::int16_t> OptionForKey(std::string_view key, std::int16_t option_count);

// The key that picks option `option_number` (1 to 35): "1" to "9", then "A" for option 10 on.
std::string KeyForOption(std::int16_t option_number);

}  // namespace kv::viewer
