// kvhc export: every text of a help set as the viewer shows it, page by page, taken from the
// viewer's own public headless run (never drawn a second time by other rules), and laid out as
// a static site or as plain text. The site works from file:// with no script and no network:
// index.html lists every group with its command and options; each group's page shows its
// overview and then its menu, each option line a link to the option's page; each option's
// page shows its pages and links back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/screen_model.h"
#include "tools/kvhc/help_files.h"

namespace kv::kvhc {

// The viewer did not show a text as it shows texts (it failed on the help set).
class ExportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ShownText {
  std::int16_t option_number = 0;            // 0: the overview
  std::vector<platform::ScreenModel> pages;  // every page, first to last
};

struct ShownGroup {
  std::int16_t group = 0;
  std::vector<ShownText> texts;               // the overview, then each option of the menu
  std::optional<platform::ScreenModel> menu;  // the menu as drawn, for a group that has one
};

// Runs the viewer on the help set on `drives` (whose index is `index`) for every group it
// shows help for and every option of the group's menu, paging through each text. Throws
// ExportError when the viewer shows something else (an error prompt).
std::vector<ShownGroup> ShowEveryText(const platform::DriveSet& drives, const HelpIndex& index);

// The command a group's menu names ("DRAW" for "D R A W"); empty for a group without one.
std::string CommandName(std::int16_t group);

// A file of the site: its name in the site's directory and its contents.
struct SiteFile {
  std::string name;
  std::string contents;
};

// The site's colours, as kvhelp's colour schemes: kLegible (a white or grey foreground on the
// grey legend bar in the PC's blue, so that every legend reaches 4.5 : 1) or the PC's own.
enum class SiteColours : std::uint8_t { kLegible, kPc };

struct SiteOptions {
  std::string title;  // names the help set: on the index page and after every page's title
  SiteColours colours = SiteColours::kLegible;
};

// The static site: index.html, style.css, a page for each group and each option. Each text's
// page links to the text before and after it in menu order and back to its group's menu; every
// page has its links in a nav and its content in a main landmark, and a viewport that lets a
// narrow window shrink the screens.
std::vector<SiteFile> HtmlSite(const std::vector<ShownGroup>& groups, const SiteOptions& site);

// Every page of every text in group and option order, each headed by its group, option and
// page number, then the page's rows 1 to 23 without trailing blanks.
std::string TextExport(const std::vector<ShownGroup>& groups);

}  // namespace kv::kvhc
