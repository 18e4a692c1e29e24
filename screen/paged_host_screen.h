// Our stand-in for the host's screen routines, drawing into the shared screen model.
// ScreenReset clears the screen to light grey on black and homes the cursor; ScreenSetup of
// kColourTextMode selects the 80 x 25 colour text screen (the only one there is); PageBegin starts
// a fresh blank page off screen, PrintAt writes into it, and PageEnd puts it in place of all 25
// rows at once, so a page never shows half drawn. Entry addresses are accepted and not used.
#pragma once

#include "pc/screen_model.h"
#include "pc/text_console.h"
#include "screen/host_screen.h"

namespace kv::screen {

class PagedHostScreen : public HostScreen {
 public:
  explicit PagedHostScreen(pc::TextConsole& console) : console_(console) {}

  void ScreenReset(HostEntry entry) override;
  void ScreenSetup(HostEntry entry, ScreenMode mode) override;
  void PageBegin(HostEntry entry, std::int16_t page) override;
  void PrintAt(HostEntry entry, std::string_view text, std::int16_t row, std::int16_t column,
               std::int16_t background, std::int16_t foreground, std::int16_t page) override;
  void PageEnd(HostEntry entry, std::int16_t page) override;

 private:
  pc::TextConsole& console_;
  pc::ScreenModel page_;
};

}  // namespace kv::screen
