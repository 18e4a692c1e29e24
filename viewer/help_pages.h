// Paging of a help text, apart from drawing: which lines of the text each screen shows, from
// which row, and under which legend. A text of up to 23 lines stands centred on one screen; a
// longer one goes in pages of L new lines each, the first centred, each later one filling rows
// 1 to 23 with the end of the screen before it above its new lines; Enter on the last page
// brings the first back. The divisions are done in single precision, which fixes the rounding
// that help authors have laid their texts out for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/key_legends.h"

namespace kv::viewer {

// The rows a help page may use, from row 1.
inline constexpr int kHelpRows = 23;

// floor((24 - lines) * 0.5 + 0.5): the first row that centres `lines` lines in rows 1 to 23.
int CentredFirstRow(int lines);

struct LongTextPlan {
  int page_count;      // P = ceil(n / 23)
  int lines_per_page;  // L = floor(n / P + 0.99), the new lines on each page
};
LongTextPlan PlanLongText(int line_count);  // for line counts above 23

// Lines `first_line` to `last_line` of the text (from 1; none when last < first) drawn from
// `first_row`.
struct PageView {
  std::int32_t first_line;
  std::int32_t last_line;
  int first_row;
  friend bool operator==(const PageView&, const PageView&) = default;
};

class HelpPager {
 public:
  explicit HelpPager(std::int16_t line_count);

  PageView Current() const { return view_; }
  // The legend under the current page; Enter answers it only on a long text.
  const data::KeyLegend& Legend() const;
  // Enter: the next page, or from the last page the first again.
  void Advance();

 private:
  void ShowFirstPage();
  std::int32_t line_count_;
  bool long_text_;
  LongTextPlan plan_{};
  std::int32_t shown_ = 0;  // s: the newest line drawn
  PageView view_{};
};

// Every page of a text of `line_count` lines, first to last, as the viewer shows them one after
// another with Enter: one page for a text of up to 23 lines (none of them for 0 or fewer).
std::vector<PageView> AllPages(std::int16_t line_count);

// The command a group's menu names ("DRAW" for "D R A W"); empty for a group without one.
std::string CommandName(std::int16_t group);

// A page of a text named as the user is told where they are, in linear mode and in kvhc's
// text export alike: "group 1 DRAW, option 3 RECT, page 2 of 3", "group 3, overview, page 1 of
// 1" (page and pages from 1).
std::string TextPlace(std::int16_t group, std::int16_t option_number, std::size_t page,
                      std::size_t pages);

}  // namespace kv::viewer
