// The host's five screen routines, as an interface. Each call carries the entry it was reached
// at (HostScreenSegment and the entry's offset, read from the handover block); the page
// routines compose a page off screen and PageEnd puts it up whole. The viewer draws on one page,
// page 1, and asks for one screen mode, the colour text screen.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::screen {

struct HostEntry {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  friend bool operator==(const HostEntry&, const HostEntry&) = default;
};

inline constexpr std::uint16_t kScreenResetOffset = 6;
inline constexpr std::uint16_t kScreenSetupOffset = 0x24;

// ScreenSetup's four arguments: the screen mode the host's routines are to set up. The viewer
// always asks for kColourTextMode, whose second argument is the PC's text mode 3 (80 x 25 in
// colour) and the others 0; what each argument means alone is the host's own affair.
struct ScreenMode {
  std::int16_t first = 0;
  std::int16_t second = 0;
  std::int16_t third = 0;
  std::int16_t fourth = 0;
  friend bool operator==(const ScreenMode&, const ScreenMode&) = default;
};
inline constexpr ScreenMode kColourTextMode = {.first = 0, .second = 3, .third = 0, .fourth = 0};

// The page number of PageBegin, PrintAt and PageEnd: the viewer composes every help page and
// menu on page 1.
inline constexpr std::int16_t kViewerPage = 1;

class HostScreen {
 public:
  virtual ~HostScreen() = default;
  virtual void ScreenReset(HostEntry entry) = 0;
  virtual void ScreenSetup(HostEntry entry, ScreenMode mode) = 0;
  virtual void PageBegin(HostEntry entry, std::int16_t page) = 0;
  // `text` is code page 437, at most 79 characters.
  virtual void PrintAt(HostEntry entry, std::string_view text, std::int16_t row,
                       std::int16_t column, std::int16_t background, std::int16_t foreground,
                       std::int16_t page) = 0;
  virtual void PageEnd(HostEntry entry, std::int16_t page) = 0;
};

}  // namespace kv::screen
