// The KEYS of kvhelp --keys: the keys a screens run types, written as text. Pure.
//
// A character stands for itself: printable ASCII as typed, any other character of code page 437
// as its byte there (as the terminal types it). Named keys stand in angle brackets, in any
// letter case: <esc> <enter> <space> <tab> <bs>, <f1> to <f10>, <up> <down> <left> <right>, and
// <lt> for "<" itself. A "<" that opens no known name, a character code page 437 lacks and
// text that is not UTF-8 are faults, reported at the character (from 1) where they stand.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::app {

struct KeysFault {
  int position = 0;  // the character of KEYS, from 1
  std::string message;
};

struct ParsedKeys {
  std::vector<std::string> keys;  // key values as the keyboard read gives them
  std::optional<KeysFault> fault;
};

ParsedKeys ParseKeys(std::string_view text);

// A key value as KEYS writes it: "<space>", "<f1>", "3", "<lt>"; a character of code page 437
// beyond ASCII as its UTF-8 form. ParseKeys reads it back to the same key.
std::string KeyName(std::string_view key);

}  // namespace kv::app
