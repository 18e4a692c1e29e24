/*
 * Finds the page's number among all pages of its text, then intersects the records it shows with
 * each alternative's range and maps what is left to screen rows.
 */
#include "app/linear_notes.h"

#include <algorithm>

#include "viewer/help_pages.h"

namespace kv::app {

linear::ScreenNotes NotesFor(const viewer::ShownHelpPage& page,
                             const std::vector<helpset::TextAlternative>& alternatives) {
  const std::vector<viewer::PageView> pages = viewer::AllPages(page.entry.line_count);
  // The view is expected to equal one of those from AllPages; its index from 0 becomes the page
  // number from 1.
  const auto at = std::find(pages.begin(), pages.end(), page.view);
  linear::ScreenNotes notes;
  notes.place = viewer::TextPlace(page.group, page.option_number,
                                  static_cast<std::size_t>(at - pages.begin()) + 1, pages.size());
  // Record r is line r - first + 1 of the text, shown on row first_row + line - first_line.
  const std::int64_t first_shown = page.entry.first_record + page.view.first_line - 1;
  const std::int64_t last_shown = page.entry.first_record + page.view.last_line - 1;
  for (const helpset::TextAlternative& alternative : alternatives) {
    if (alternative.group != page.group || alternative.option_number != page.option_number)
      continue;
    // Clips the drawing to the page: with records 121 to 140 shown from row 3, a drawing on 115 to
    // 125 keeps 121 to 125, rows 3 to 7.
    const std::int64_t first = std::max<std::int64_t>(alternative.first_record, first_shown);
    const std::int64_t last = std::min<std::int64_t>(alternative.last_record, last_shown);
    if (first > last) continue;
    auto row = [&](std::int64_t record) {
      return static_cast<int>(page.view.first_row + (record - first_shown));
    };
    notes.alternatives.push_back(
        {.first_row = row(first), .last_row = row(last), .words = alternative.words});
  }
  return notes;
}

}  // namespace kv::app
