// The PC's sixteen text colours: their numbers by name, how the PC shows a background (8 to 15
// as 0 to 7, the top bit being blink), and the ANSI colour number that stands for each. The
// screen model keeps these numbers; render/ and the terminal back end turn them into looks of
// their own through what is said here, and nowhere else.
#pragma once

#include <array>
#include <cstdint>

namespace kv::pc {

namespace pc_colour {
inline constexpr std::uint8_t kBlack = 0;
inline constexpr std::uint8_t kBlue = 1;
inline constexpr std::uint8_t kGreen = 2;
inline constexpr std::uint8_t kCyan = 3;
inline constexpr std::uint8_t kRed = 4;
inline constexpr std::uint8_t kMagenta = 5;
inline constexpr std::uint8_t kBrown = 6;
inline constexpr std::uint8_t kLightGrey = 7;
inline constexpr std::uint8_t kDarkGrey = 8;
inline constexpr std::uint8_t kLightBlue = 9;
inline constexpr std::uint8_t kLightGreen = 10;
inline constexpr std::uint8_t kLightCyan = 11;
inline constexpr std::uint8_t kLightRed = 12;
inline constexpr std::uint8_t kLightMagenta = 13;
inline constexpr std::uint8_t kYellow = 14;
inline constexpr std::uint8_t kWhite = 15;
}  // namespace pc_colour

inline constexpr int kPcColourCount = 16;
// The bright half of the palette (8 to 15): a dark colour with the intensity bit set.
inline constexpr int kBright = 8;

// A colour number as the palette knows it: its low four bits.
constexpr int PcColourOf(int colour) {
  return colour & 0x0F;
}
constexpr bool IsBright(int colour) {
  return PcColourOf(colour) >= kBright;
}
// The dark colour under a bright one (itself for 0 to 7).
constexpr int DarkHalfOf(int colour) {
  return colour & 0x07;
}
// The background the PC shows: with blinking enabled, backgrounds 8 to 15 show as 0 to 7.
constexpr int ShownBackground(int background) {
  return DarkHalfOf(background);
}

// The ANSI colour number (0 to 7, as setaf and SGR 30 to 37 count) of each dark PC colour: the
// PC counts blue, green, red from the low bit, ANSI red, green, blue, so the red and blue bits
// trade places.
inline constexpr std::array<std::uint8_t, 8> kAnsiOfDarkPc = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int AnsiColourOf(int colour) {
  return kAnsiOfDarkPc[static_cast<std::size_t>(DarkHalfOf(colour))];
}

}  // namespace kv::pc
