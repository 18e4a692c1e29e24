/*
 * Draws the host's calls into two screen models: a reset acts on the console's at once, while page
 * calls gather in page_ until PageEnd copies it over.
 */
#include "screen/paged_host_screen.h"

#include "pc/pc_palette.h"

namespace kv::screen {

namespace {
constexpr pc::Cell kBlank{
    .character = ' ', .foreground = pc::pc_colour::kLightGrey, .background = pc::pc_colour::kBlack};
}

void PagedHostScreen::ScreenReset(HostEntry) {
  console_.screen().Clear(kBlank);
  console_.SetCursor(1, 1);
}

void PagedHostScreen::ScreenSetup(HostEntry, ScreenMode) {}

void PagedHostScreen::PageBegin(HostEntry, std::int16_t) {
  // PageEnd leaves page_ filled, so without this the last page's text would show through the next.
  page_.Clear(kBlank);
}

void PagedHostScreen::PrintAt(HostEntry, std::string_view text, std::int16_t row,
                              std::int16_t column, std::int16_t background, std::int16_t foreground,
                              std::int16_t) {
  // Background arrives first but is passed on last.
  page_.PutText(row, column, text, static_cast<std::uint8_t>(pc::PcColourOf(foreground)),
                static_cast<std::uint8_t>(pc::PcColourOf(background)));
}

void PagedHostScreen::PageEnd(HostEntry, std::int16_t) {
  console_.screen() = page_;
}

}  // namespace kv::screen
