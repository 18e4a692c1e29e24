// Colours as a person sees them, for the tests of legibility: an sRGB colour, its relative
// luminance and the contrast ratio of two colours (the WCAG formula: 1 : 1 to 21 : 1, text
// is legible from 4.5 : 1), and how far apart two colours are.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace kv::testing {

struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr double kLegibleContrast = 4.5;
inline constexpr double kEnhancedContrast = 7.0;  // WCAG's AAA level, the exported site's aim

inline constexpr Rgb FromHex(std::uint32_t hex) {
  return {.red = static_cast<int>((hex >> 16) & 0xFF),
          .green = static_cast<int>((hex >> 8) & 0xFF),
          .blue = static_cast<int>(hex & 0xFF)};
}

inline std::string Hex(Rgb colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red & 0xFF, colour.green & 0xFF,
                colour.blue & 0xFF);
  return text;
}

inline double RelativeLuminance(Rgb colour) {
  auto linear = [](int channel) {
    double value = channel / 255.0;
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}

inline double ContrastRatio(Rgb one, Rgb other) {
  double lighter = RelativeLuminance(one);
  double darker = RelativeLuminance(other);
  if (lighter < darker) std::swap(lighter, darker);
  return (lighter + 0.05) / (darker + 0.05);
}

// The straight-line distance of two colours in sRGB, 0 to 441.
inline double Distance(Rgb one, Rgb other) {
  double red = one.red - other.red;
  double green = one.green - other.green;
  double blue = one.blue - other.blue;
  return std::sqrt(red * red + green * green + blue * blue);
}

// Two colours a person tells apart at a glance: half a channel's range apart or more (black and
// the PC's blue, #0000aa, are 170 apart).
inline constexpr double kVisiblyApart = 128;

}  // namespace kv::testing
