/*
 * Draws a group's option menu between PageBegin and PageEnd, then hands control to SelectOption
 * for the key. A group without options gets only a legend, and any return from that prompt leaves
 * help.
 */
#include "data/menu_table.h"
#include "viewer/viewer_state.h"

namespace kv::viewer {

Next Viewer::ShowOptionMenu(std::int16_t group) {
  const data::OptionMenu* menu = data::FindOptionMenu(group);
  if (menu == nullptr) return Next::kReturnToHost;  // the dispatch only comes here with a menu
  screen::HostScreen& host = ports_.host_screen;
  const screen::HostEntry print_at = Entry(platform::handover::kPrintAtOffset);
  host.PageBegin(Entry(platform::handover::kPageBeginOffset), 1);
  host.PrintAt(print_at, menu->title, menu->title_row, data::kTitleColumn, 0, 15, 1);
  host.PrintAt(Entry(platform::handover::kPrintAtOffset), data::kOptionsHeading,
               static_cast<std::int16_t>(menu->title_row + 2), data::kTitleColumn, 0, 15, 1);
  // Each line carries its own row, so the table alone sets the spacing, and a changed title row
  // does not move the options.
  for (const data::OptionLine& line : menu->lines) {
    host.PrintAt(Entry(platform::handover::kPrintAtOffset), line.text, line.row,
                 data::kOptionColumn, 0, 15, 1);
  }
  host.PageEnd(Entry(platform::handover::kPageEndOffset), 1);
  return SelectOption();
}

Next Viewer::ShowNoOptions() {
  prompt_.ShowKeyLegend(data::kNoOptionsLegend);  // answered by Escape alone
  return Next::kLeaveHelp;
}

}  // namespace kv::viewer
