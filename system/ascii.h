// Letter case in ASCII, the way DOS names and help source directives compare: "kv.hlp" is
// "KV.HLP", and nothing outside A to Z changes.
#pragma once

#include <algorithm>
#include <string_view>

namespace kv::system {

constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiUpper(x) == AsciiUpper(y);
         });
}

}  // namespace kv::system
