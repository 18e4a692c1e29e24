// The keys as the PC's keyboard read gives them, the values every part of the program compares
// keys with: Escape, Enter and the space bar as their characters, and a function, cursor or
// editing key as an extended key, character 0 and then the key's PC scan code. The scan codes
// are named here once, for the terminal's key decoder and the KEYS of a screens run alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::pc {

inline constexpr char kEscapeCharacter = '\x1b';
inline constexpr std::string_view kEscapeKey = "\x1b";
inline constexpr std::string_view kEnterKey = "\r";
inline constexpr std::string_view kSpaceKey = " ";

namespace scan_code {
inline constexpr std::uint8_t kUnknown = 0;  // a key sequence we cannot name
inline constexpr std::uint8_t kCtrlAt = 3;   // Ctrl+@
inline constexpr std::uint8_t kShiftTab = 15;
inline constexpr std::uint8_t kF1 = 59;  // F1 to F10 are 59 to 68
inline constexpr std::uint8_t kF10 = 68;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPageUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kKeypadCentre = 76;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPageDown = 81;
inline constexpr std::uint8_t kInsert = 82;
inline constexpr std::uint8_t kDelete = 83;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
}  // namespace scan_code

// The scan code of F1 to F10 (`number` 1 to 10).
constexpr std::uint8_t FunctionKeyScanCode(int number) {
  return static_cast<std::uint8_t>(scan_code::kF1 + number - 1);
}
static_assert(FunctionKeyScanCode(10) == scan_code::kF10);

// The key value of a function, cursor or editing key: character 0, then the PC scan code.
inline std::string ExtendedKey(std::uint8_t scan_code) {
  return std::string(1, '\0') + static_cast<char>(scan_code);
}

}  // namespace kv::pc
