#include "tools/kvhc/help_export.h"

#include "data/drive_selector.h"
#include "data/group_table.h"
#include "data/key_legends.h"
#include "data/menu_table.h"
#include "platform/handover_block.h"
#include "render/screen_render.h"
#include "viewer/headless_run.h"
#include "viewer/help_pages.h"

namespace kv::kvhc {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kGenerator = "<meta name=\"generator\" content=\"kvhc export\">";

std::string TwoDigits(std::int16_t group) {
  return (group >= 0 && group < 10 ? "0" : "") + std::to_string(group);
}

std::string GroupPage(std::int16_t group) {
  return "group-" + TwoDigits(group) + ".html";
}

std::string OptionPage(std::int16_t group, std::int16_t option_number) {
  return "group-" + TwoDigits(group) + "-option-" + std::to_string(option_number) + ".html";
}

std::string GroupName(std::int16_t group) {
  std::string command = CommandName(group);
  return "Group " + std::to_string(group) + (command.empty() ? "" : " " + command);
}

std::string OptionName(std::int16_t group, std::int16_t option_number) {
  if (option_number == 0) return "overview";
  return "option " + std::to_string(option_number) + " " +
         std::string(data::OptionMnemonic(group, option_number));
}

// What the menu line says after the option's name: "( straight lines )".
std::string_view Description(const data::OptionLine& line) {
  std::string_view name = data::Mnemonic(line);
  std::string_view rest = line.text.substr(line.text.find(name) + name.size());
  std::size_t start = rest.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view() : rest.substr(start);
}

std::string PageHead(const std::string& title, const SiteOptions& site) {
  const std::string full = title.empty() ? site.title : title + " \u2014 " + site.title;
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n" +
         std::string(kGenerator) +
         "\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         render::EscapeHtml(full) +
         "</title>\n<link rel=\"stylesheet\" href=\"style.css\">\n</head>\n<body>\n";
}

constexpr std::string_view kPageEnd = "</main>\n</body>\n</html>\n";

std::string PagesHtml(const ShownText& text) {
  std::string html;
  const std::size_t count = text.pages.size();
  for (std::size_t i = 0; i < count; ++i) {
    html += "<section class=\"page\" id=\"page-" + std::to_string(i + 1) + "\">\n<h2>Page " +
            std::to_string(i + 1) + " of " + std::to_string(count) + "</h2>\n" +
            render::ScreenHtml(text.pages[i]) + "\n</section>\n";
  }
  return html;
}

// The menu's option lines (continuation lines with the option above them) made links.
std::vector<render::CellLink> MenuLinks(const data::OptionMenu& menu) {
  std::vector<render::CellLink> links;
  std::int16_t option = 0;
  for (const data::OptionLine& line : menu.lines) {
    if (line.numbered) ++option;
    links.push_back({.row = line.row,
                     .first_column = data::kOptionColumn,
                     .last_column = data::kOptionColumn + static_cast<int>(line.text.size()) - 1,
                     .href = OptionPage(menu.group, option)});
  }
  return links;
}

// A text's page in the site and its name, for the links from one text to the next.
struct TextPage {
  std::string file;
  std::string name;
};

// Every text's page in menu order: each group's overview (its group page), then its options.
std::vector<TextPage> TextPages(const std::vector<ShownGroup>& groups) {
  std::vector<TextPage> pages;
  for (const ShownGroup& group : groups) {
    for (const ShownText& text : group.texts) {
      pages.push_back(
          {.file = text.option_number == 0 ? GroupPage(group.group)
                                           : OptionPage(group.group, text.option_number),
           .name = GroupName(group.group) + ", " + OptionName(group.group, text.option_number)});
    }
  }
  return pages;
}

// The way about the site from the text at `at` of `pages`: the index, the text before and the
// text after in menu order, and back to its group's menu.
std::string TextNav(const std::vector<TextPage>& pages, std::size_t at, std::int16_t group,
                    bool with_menu) {
  std::string nav =
      "<nav aria-label=\"Texts in menu order\">\n<a href=\"index.html\">All groups</a>\n";
  if (at > 0) {
    nav += "<a href=\"" + pages[at - 1].file +
           "\" rel=\"prev\">Previous: " + render::EscapeHtml(pages[at - 1].name) + "</a>\n";
  }
  if (at + 1 < pages.size()) {
    nav += "<a href=\"" + pages[at + 1].file +
           "\" rel=\"next\">Next: " + render::EscapeHtml(pages[at + 1].name) + "</a>\n";
  }
  if (with_menu) {
    nav += "<a href=\"" + GroupPage(group) + "#menu\">Back to the menu of " +
           render::EscapeHtml(GroupName(group)) + "</a>\n";
  }
  return nav + "</nav>\n<main>\n";
}

std::string GroupHtml(const ShownGroup& group, const std::vector<TextPage>& pages, std::size_t at,
                      const SiteOptions& site) {
  const std::string title = GroupName(group.group) + ": overview";
  const data::OptionMenu* menu = data::FindOptionMenu(group.group);
  const bool with_menu = group.menu && menu != nullptr;
  std::string html = PageHead(title, site) + TextNav(pages, at, group.group, with_menu) + "<h1>" +
                     render::EscapeHtml(title) + "</h1>\n" + PagesHtml(group.texts.front());
  if (with_menu) {
    std::vector<render::CellLink> links = MenuLinks(*menu);
    html +=
        "<section class=\"menu\" id=\"menu\">\n<h2>The menu, after the space bar: each "
        "option leads to its help</h2>\n" +
        render::ScreenHtml(*group.menu, links) + "\n</section>\n";
  } else {
    html += "<p>This group has no options.</p>\n";
  }
  return html + std::string(kPageEnd);
}

std::string OptionHtml(std::int16_t group, const ShownText& text,
                       const std::vector<TextPage>& pages, std::size_t at,
                       const SiteOptions& site) {
  const std::string title = GroupName(group) + ": " + OptionName(group, text.option_number);
  const std::string back = "<a href=\"" + GroupPage(group) + "#menu\">Back to the menu of " +
                           render::EscapeHtml(GroupName(group)) + "</a>";
  return PageHead(title, site) + TextNav(pages, at, group, true) + "<h1>" +
         render::EscapeHtml(title) + "</h1>\n" + PagesHtml(text) + "<p>" + back + "</p>\n" +
         std::string(kPageEnd);
}

std::string IndexHtml(const std::vector<ShownGroup>& groups, const SiteOptions& site) {
  std::string html = PageHead("", site) + "<main>\n<h1>" + render::EscapeHtml(site.title) +
                     "</h1>\n<table class=\"groups\">\n<tr><th scope=\"col\">Group</th>"
                     "<th scope=\"col\">Command</th><th scope=\"col\">Options</th></tr>\n";
  for (const ShownGroup& group : groups) {
    const std::string page = GroupPage(group.group);
    std::string command = CommandName(group.group);
    html += "<tr><td><a href=\"" + page + "\">" + std::to_string(group.group) + "</a></td><td>" +
            (command.empty() ? "" : "<a href=\"" + page + "\">" + command + "</a>") + "</td><td>";
    const data::OptionMenu* menu = data::FindOptionMenu(group.group);
    if (menu == nullptr) {
      html += "no options";
    } else {
      std::int16_t option = 0;
      for (const data::OptionLine& line : menu->lines) {
        if (!line.numbered) {
          html += " / " + render::EscapeHtml(data::Mnemonic(line)) + " " +
                  render::EscapeHtml(Description(line));
          continue;
        }
        ++option;
        html += std::string(option > 1 ? "<br>\n" : "") + "<a href=\"" +
                OptionPage(group.group, option) + "\">" + std::to_string(option) + " " +
                render::EscapeHtml(data::Mnemonic(line)) + "</a> " +
                render::EscapeHtml(Description(line));
      }
    }
    html += "</td></tr>\n";
  }
  return html + "</table>\n" + std::string(kPageEnd);
}

}  // namespace

std::string CommandName(std::int16_t group) {
  const data::OptionMenu* menu = data::FindOptionMenu(group);
  if (menu == nullptr) return {};
  std::string name;
  for (char c : menu->title) {
    if (c != ' ') name += c;
  }
  return name;
}

std::vector<ShownGroup> ShowEveryText(const platform::DriveSet& drives, const HelpIndex& index) {
  std::vector<ShownGroup> groups;
  for (const ViewerLookup& lookup : AllViewerLookups(index.entries)) {
    if (lookup.option_number == 0)
      groups.push_back({.group = lookup.group, .texts = {}, .menu = {}});
    ShownGroup& group = groups.back();
    const auto pages = viewer::AllPages(lookup.found.entry.line_count).size();
    const bool with_menu =
        lookup.option_number == 0 && data::FindOptionMenu(lookup.group) != nullptr;
    std::vector<std::string> keys =
        viewer::KeysToPage(lookup.option_number, static_cast<int>(pages));
    if (with_menu) keys.emplace_back(data::kSpaceKey);
    viewer::HeadlessOutcome outcome = viewer::RunHeadless(
        {.drives = {},
         .block = platform::HandoverBlock::Compose(lookup.group, data::kCurrentDrive),
         .keys = keys,
         .pause_ms = 0},
        drives, {});
    // Before an option's pages come the overview's first page and the menu.
    const std::size_t before = lookup.option_number == 0 ? 0 : 2;
    if (outcome.result.end != viewer::RunEnd::kInputEnded ||
        outcome.screens.size() != before + pages + (with_menu ? 1 : 0)) {
      throw ExportError("the viewer did not show " + GroupName(lookup.group) + ", " +
                        OptionName(lookup.group, lookup.option_number) + " page by page");
    }
    auto first = outcome.screens.begin() + static_cast<std::ptrdiff_t>(before);
    group.texts.push_back({.option_number = lookup.option_number,
                           .pages = {first, first + static_cast<std::ptrdiff_t>(pages)}});
    if (with_menu) group.menu = outcome.screens.back();
  }
  return groups;
}

std::vector<SiteFile> HtmlSite(const std::vector<ShownGroup>& groups, const SiteOptions& site) {
  std::vector<SiteFile> files = {
      {.name = "index.html", .contents = IndexHtml(groups, site)},
      {.name = "style.css",
       .contents = std::string(render::ScreenStylesheet(site.colours == SiteColours::kPc
                                                            ? render::HtmlColours::kPc
                                                            : render::HtmlColours::kLegible))},
  };
  const std::vector<TextPage> pages = TextPages(groups);
  std::size_t at = 0;
  for (const ShownGroup& group : groups) {
    files.push_back(
        {.name = GroupPage(group.group), .contents = GroupHtml(group, pages, at++, site)});
    for (std::size_t i = 1; i < group.texts.size(); ++i) {
      files.push_back({.name = OptionPage(group.group, group.texts[i].option_number),
                       .contents = OptionHtml(group.group, group.texts[i], pages, at++, site)});
    }
  }
  return files;
}

std::string TextExport(const std::vector<ShownGroup>& groups) {
  std::string text;
  for (const ShownGroup& group : groups) {
    std::string command = CommandName(group.group);
    for (const ShownText& shown : group.texts) {
      for (std::size_t i = 0; i < shown.pages.size(); ++i) {
        text += "==== group " + std::to_string(group.group) +
                (command.empty() ? "" : " " + command) + ", " +
                OptionName(group.group, shown.option_number) + ", page " + std::to_string(i + 1) +
                " of " + std::to_string(shown.pages.size()) + " ====\n";
        text += render::ScreenRows(shown.pages[i], 1, viewer::kHelpRows, false);
      }
    }
  }
  return text;
}

}  // namespace kv::kvhc
