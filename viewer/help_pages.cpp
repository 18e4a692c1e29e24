/*
 * Splits a help text into screen pages and names the place of a page. HelpPager keeps the last
 * line shown in shown_, which Advance moves on and Legend compares with the line count; AllPages
 * steps a pager until its legend no longer offers to continue.
 */
#include "viewer/help_pages.h"

#include <cmath>

#include "data/menu_table.h"

namespace kv::viewer {

// Halves round up: 15 lines leave 9 rows, 4.5 becomes 5; 10 lines start at row 7.
int CentredFirstRow(int lines) {
  return static_cast<int>(std::floor(static_cast<float>(24 - lines) * 0.5F + 0.5F));
}

// Needs a positive count, or the second division is by zero. 50 lines: 2.17 gives 3 pages, then
// 16.67 + 0.99 floors to 17 lines a page.
LongTextPlan PlanLongText(int line_count) {
  float quotient = static_cast<float>(line_count) / 23.0F;
  int pages = static_cast<int>(std::floor(quotient));
  if (static_cast<float>(pages) < quotient) ++pages;
  int lines = static_cast<int>(
      std::floor(static_cast<float>(line_count) / static_cast<float>(pages) + 0.99F));
  return {.page_count = pages, .lines_per_page = lines};
}

HelpPager::HelpPager(std::int16_t line_count)
    : line_count_(line_count), long_text_(line_count > kHelpRows) {
  if (long_text_) plan_ = PlanLongText(line_count_);
  ShowFirstPage();
}

// A short text leaves shown_ alone; Legend and Advance test long_text_ before reading it.
void HelpPager::ShowFirstPage() {
  if (!long_text_) {
    view_ = {.first_line = 1, .last_line = line_count_, .first_row = CentredFirstRow(line_count_)};
    return;
  }
  shown_ = plan_.lines_per_page;
  view_ = {.first_line = 1, .last_line = shown_, .first_row = CentredFirstRow(shown_)};
}

const data::KeyLegend& HelpPager::Legend() const {
  if (!long_text_) return data::kOverviewLegend;
  return shown_ < line_count_ ? data::kContinueLegend : data::kStartOverLegend;
}

void HelpPager::Advance() {
  if (!long_text_) return;
  if (shown_ >= line_count_) {
    ShowFirstPage();
    return;
  }
  // Taken before shown_ moves, and from the uncapped end, so later pages repeat earlier lines to
  // fill kHelpRows rows; a capped last page comes out shorter.
  std::int32_t first = shown_ + plan_.lines_per_page - (kHelpRows - 1);
  shown_ =
      shown_ + plan_.lines_per_page >= line_count_ ? line_count_ : shown_ + plan_.lines_per_page;
  view_ = {.first_line = first, .last_line = shown_, .first_row = 1};
}

std::vector<PageView> AllPages(std::int16_t line_count) {
  HelpPager pager(line_count);
  std::vector<PageView> pages = {pager.Current()};
  // Compares addresses, so Legend must return the data object itself, not a copy.
  while (&pager.Legend() == &data::kContinueLegend) {
    pager.Advance();
    pages.push_back(pager.Current());
  }
  return pages;
}

std::string CommandName(std::int16_t group) {
  const data::OptionMenu* menu = data::FindOptionMenu(group);
  if (menu == nullptr) return {};
  std::string name;
  for (char c : menu->title) {
    if (c != ' ') name += c;
  }
  return name;
}

std::string TextPlace(std::int16_t group, std::int16_t option_number, std::size_t page,
                      std::size_t pages) {
  std::string place = "group " + std::to_string(group);
  if (const std::string command = CommandName(group); !command.empty()) place += " " + command;
  place += option_number == 0 ? std::string(", overview")
                              : ", option " + std::to_string(option_number) + " " +
                                    std::string(data::OptionMnemonic(group, option_number));
  return place + ", page " + std::to_string(page) + " of " + std::to_string(pages);
}

}  // namespace kv::viewer
