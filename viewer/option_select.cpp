#include "viewer/option_select.h"

#include "viewer/viewer_state.h"

namespace kv::viewer {

std::optional<std::int16_t> OptionForKey(std::string_view key, std::int16_t option_count) {
  int code = key.empty() ? 0 : static_cast<unsigned char>(key[0]);
  int count = option_count;
  auto digit = [&]() -> std::optional<std::int16_t> {
    if (code > 48 + count) return std::nullopt;
    int number = code - 48;
    if (number < 1) return std::nullopt;
    return static_cast<std::int16_t>(number);
  };
  if (count < 10) return digit();
  if (code < 49 || (code >= 58 && code <= 64) || (code >= 91 && code <= 96) || code > 122) {
    return std::nullopt;
  }
  if (code < 58) return digit();
  if (code < 91) {
    if (code > 55 + count) return std::nullopt;
    return static_cast<std::int16_t>(code - 55);
  }
  if (code > 87 + count) return std::nullopt;
  return static_cast<std::int16_t>(code - 87);
}

Next Viewer::SelectOption() {
  prompt_.DrawKeyLegend(data::kSelectPrompt);
  std::optional<std::int16_t> option;
  while (!option) {
    std::string key = prompt_.WaitForAnyKey();
    if (key == data::kEscapeKey) return Next::kLeaveHelp;
    option = OptionForKey(key, option_count_);
  }
  option_number_ = *option;
  if (ShowHelp(CommandGroup(), option_number_, option_base_) == ShowHelpExit::kEscape) {
    return Next::kLeaveHelp;
  }
  return Next::kGroupDispatch;
}

}  // namespace kv::viewer
