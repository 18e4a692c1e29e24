// The host's five screen routines, as an interface. Each call carries the entry it was reached
// at (HostScreenSegment and the entry's offset, read from the handover block); the page
// routines compose a page off screen and PageEnd puts it up whole.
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

class HostScreen {
 public:
  virtual ~HostScreen() = default;
  virtual void ScreenReset(HostEntry entry) = 0;
  virtual void ScreenSetup(HostEntry entry, std::int16_t a, std::int16_t b, std::int16_t c,
                           std::int16_t d) = 0;
  virtual void PageBegin(HostEntry entry, std::int16_t page) = 0;
  // `text` is code page 437, at most 79 characters.
  virtual void PrintAt(HostEntry entry, std::string_view text, std::int16_t row,
                       std::int16_t column, std::int16_t background, std::int16_t foreground,
                       std::int16_t page) = 0;
  virtual void PageEnd(HostEntry entry, std::int16_t page) = 0;
};

}  // namespace kv::screen
