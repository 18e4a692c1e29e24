#include "tools/kvhc/help_export.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <tuple>

#include "data/drive_selector.h"
#include "data/group_table.h"
#include "data/key_legends.h"
#include "data/menu_table.h"
#include "helpset/alternatives.h"
#include "helpset/text.h"
#include "pc/files.h"
#include "pc/handover_block.h"
#include "render/screen_render.h"
#include "system/failure.h"
#include "system/letter_spacing.h"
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

// Each group's command by name: its menu's, or for a group without a menu the words of its
// overview's heading (PAN, HATCH).
using GroupCommands = std::map<std::int16_t, std::string>;

std::string GroupName(std::int16_t group, const GroupCommands* commands = nullptr) {
  const auto given = commands != nullptr ? commands->find(group) : GroupCommands::const_iterator();
  const std::string command =
      commands != nullptr && given != commands->end() ? given->second : CommandName(group);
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

// A page's section opens with its heading; its screen follows, then kSectionEnd.
std::string PageOpening(std::size_t number, std::size_t count) {
  const std::string shown = std::to_string(number);
  return "<section class=\"page\" id=\"page-" + shown + "\">\n<h2>Page " + shown + " of " +
         std::to_string(count) + "</h2>\n";
}

constexpr std::string_view kSectionEnd = "\n</section>\n";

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
std::vector<TextPage> TextPages(const std::vector<helpset::ViewerLookup>& lookups,
                                const GroupCommands& commands) {
  std::vector<TextPage> pages;
  for (const helpset::ViewerLookup& lookup : lookups) {
    pages.push_back({.file = lookup.option_number == 0
                                 ? GroupPage(lookup.group)
                                 : OptionPage(lookup.group, lookup.option_number),
                     .name = GroupName(lookup.group, &commands) + ", " +
                             OptionName(lookup.group, lookup.option_number)});
  }
  return pages;
}

// The way about the site from the text at `at` of `pages`: the index, the text before and the
// text after in menu order, and back to its group's menu.
std::string TextNav(const std::vector<TextPage>& pages, std::size_t at, std::int16_t group,
                    bool with_menu, const GroupCommands& commands) {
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
           render::EscapeHtml(GroupName(group, &commands)) + "</a>\n";
  }
  return nav + "</nav>\n<main>\n";
}

// Writes each text's page of the site as its pages are shown.
class SiteSink final : public ShownTextSink {
 public:
  SiteSink(const std::vector<helpset::ViewerLookup>& lookups, const GroupCommands& commands,
           std::vector<helpset::TextAlternative> alternatives, const SiteOptions& site,
           SiteOutput& output)
      : lookups_(lookups),
        commands_(commands),
        alternatives_(std::move(alternatives)),
        pages_(TextPages(lookups, commands)),
        site_(site),
        output_(output) {}

  void BeginText(std::int16_t group, std::int16_t option_number, std::size_t pages) override {
    group_ = group;
    option_number_ = option_number;
    count_ = pages;
    if (option_number == 0) {
      with_menu_ = data::FindOptionMenu(group) != nullptr;
      output_.BeginFile(GroupPage(group));
      const std::string title = GroupName(group, &commands_) + ": overview";
      output_.Write(PageHead(title, site_) + TextNav(pages_, at_, group, with_menu_, commands_) +
                    "<h1>" + render::EscapeHtml(title) + "</h1>\n");
    } else {
      output_.BeginFile(OptionPage(group, option_number));
      const std::string title =
          GroupName(group, &commands_) + ": " + OptionName(group, option_number);
      output_.Write(PageHead(title, site_) + TextNav(pages_, at_, group, true, commands_) + "<h1>" +
                    render::EscapeHtml(title) + "</h1>\n");
    }
  }

  void Page(const pc::ScreenModel& page, std::size_t number) override {
    output_.Write(PageOpening(number, count_));
    // The terminal's legend names keys that do nothing here: hidden from assistive technology,
    // and a legend of the web's own beside the screen. A drawing with words: its rows hidden,
    // its words the screen's caption.
    render::ScreenHtmlNotes notes{
        .links = {},
        .label = "Page " + std::to_string(number) + " of " + std::to_string(count_) + ", " +
                 GroupName(group_, &commands_) + ", " + OptionName(group_, option_number_),
        .hidden_rows = {data::PromptRow::kLegend}};
    std::string caption;
    for (const auto& [first_row, last_row, words] : DrawingsOnPage(number)) {
      for (int row = first_row; row <= last_row; ++row) notes.hidden_rows.push_back(row);
      caption += std::string(caption.empty() ? "<figcaption>" : " ") +
                 "Drawing: " + render::EscapeHtml(helpset::Cp437ToUtf8(words));
    }
    if (!caption.empty()) caption += "</figcaption>\n";
    html_.assign("<figure class=\"screen-figure\">\n");
    render::AppendScreenHtml(html_, page, notes);
    html_ += "\n" + caption + "</figure>\n" + WebLegend(number);
    output_.Write(html_);
    output_.Write(kSectionEnd);
  }

  void Menu(const pc::ScreenModel& screen) override {
    const data::OptionMenu* menu = data::FindOptionMenu(group_);
    if (menu == nullptr) return;
    std::vector<render::CellLink> links = MenuLinks(*menu);
    // The option prompt names keys: hidden from assistive technology, the links say it.
    const render::ScreenHtmlNotes notes{.links = links,
                                        .label = "The menu of " + GroupName(group_, &commands_),
                                        .hidden_rows = {data::PromptRow::kSelect}};
    output_.Write(
        "<section class=\"menu\" id=\"menu\">\n<h2>The menu, after the space bar: each "
        "option leads to its help</h2>\n" +
        render::ScreenHtml(screen, notes) +
        "\n<p class=\"web-legend\">On the web, each option of the menu is a link to its "
        "help.</p>\n</section>\n");
  }

  void EndText() override {
    if (option_number_ == 0) {
      if (!with_menu_) output_.Write("<p>This group has no options.</p>\n");
    } else {
      output_.Write("<p><a href=\"" + GroupPage(group_) + "#menu\">Back to the menu of " +
                    render::EscapeHtml(GroupName(group_, &commands_)) + "</a></p>\n");
    }
    output_.Write(kPageEnd);
    output_.EndFile();
    ++at_;
  }

 private:
  // The drawings with words on page `number` of the current text, by the rows they stand on.
  std::vector<std::tuple<int, int, std::string>> DrawingsOnPage(std::size_t number) const {
    std::vector<std::tuple<int, int, std::string>> drawings;
    auto lookup = std::find_if(lookups_.begin(), lookups_.end(), [&](const auto& l) {
      return l.group == group_ && l.option_number == option_number_;
    });
    if (lookup == lookups_.end()) return drawings;
    const format::HelpIndexEntry& entry = lookup->found.entry;
    const std::vector<viewer::PageView> views = viewer::AllPages(entry.line_count);
    if (number == 0 || number > views.size()) return drawings;
    const viewer::PageView& view = views[number - 1];
    const std::int64_t first_shown = entry.first_record + view.first_line - 1;
    const std::int64_t last_shown = entry.first_record + view.last_line - 1;
    for (const helpset::TextAlternative& alternative : alternatives_) {
      if (alternative.group != group_ || alternative.option_number != option_number_) continue;
      const std::int64_t first = std::max<std::int64_t>(alternative.first_record, first_shown);
      const std::int64_t last = std::min<std::int64_t>(alternative.last_record, last_shown);
      if (first > last) continue;
      drawings.emplace_back(static_cast<int>(view.first_row + (first - first_shown)),
                            static_cast<int>(view.first_row + (last - first_shown)),
                            alternative.words);
    }
    return drawings;
  }

  // What the keys of the legend do, as the web does it: the next page, the menu.
  std::string WebLegend(std::size_t number) const {
    std::vector<std::string> ways;
    if (number < count_) {
      ways.push_back("<a href=\"" + pages_[at_].file + "#page-" + std::to_string(number + 1) +
                     "\">Page " + std::to_string(number + 1) + " of " + std::to_string(count_) +
                     "</a>");
    }
    if (data::FindOptionMenu(group_) != nullptr) {
      ways.push_back("<a href=\"" + GroupPage(group_) + "#menu\">the options of " +
                     render::EscapeHtml(GroupName(group_, &commands_)) + "</a>");
    }
    if (ways.empty()) return {};
    std::string legend = "<p class=\"web-legend\">Next: ";
    for (std::size_t i = 0; i < ways.size(); ++i) legend += (i > 0 ? "; " : "") + ways[i];
    return legend + ".</p>\n";
  }

  const std::vector<helpset::ViewerLookup>& lookups_;
  const GroupCommands& commands_;
  const std::vector<helpset::TextAlternative> alternatives_;
  const std::vector<TextPage> pages_;
  const SiteOptions& site_;
  SiteOutput& output_;
  std::size_t at_ = 0;
  std::int16_t group_ = 0;
  std::int16_t option_number_ = 0;
  std::size_t count_ = 0;
  bool with_menu_ = false;
  std::string html_;  // each page's screen, in one buffer reused from page to page
};

// Writes each page's text to the export as it is shown.
class TextSink final : public ShownTextSink {
 public:
  explicit TextSink(std::ostream& out) : out_(out) {}

  void BeginText(std::int16_t group, std::int16_t option_number, std::size_t pages) override {
    group_ = group;
    option_number_ = option_number;
    pages_ = pages;
  }
  void Page(const pc::ScreenModel& page, std::size_t number) override {
    page_.assign("==== ")
        .append(viewer::TextPlace(group_, option_number_, number, pages_))
        .append(" ====\n");
    page_ += render::ScreenRows(page, 1, viewer::kHelpRows, false);
    out_.write(page_.data(), static_cast<std::streamsize>(page_.size()));
  }
  void Menu(const pc::ScreenModel&) override {}
  void EndText() override {}

 private:
  std::ostream& out_;
  std::int16_t group_ = 0;
  std::int16_t option_number_ = 0;
  std::size_t pages_ = 0;
  std::string page_;
};

// Each group's command: its menu's, or the words of the first letter-spaced line of its
// overview's first page, as the viewer shows it (a group without a menu names its command
// there: P A N, H A T C H).
GroupCommands CommandsOf(const pc::DriveSet& drives,
                         const std::vector<helpset::ViewerLookup>& lookups) {
  GroupCommands commands;
  for (const helpset::ViewerLookup& lookup : lookups) {
    if (lookup.option_number != 0) continue;
    if (std::string command = CommandName(lookup.group); !command.empty()) {
      commands[lookup.group] = command;
      continue;
    }
    std::optional<std::string> heading;
    viewer::RunHeadless({.block = pc::HandoverBlock::Compose(lookup.group, data::kCurrentDrive),
                         .keys = {},
                         .pause_ms = 0},
                        drives, [&](const pc::ScreenModel& screen) {
                          for (int row = 1; row <= viewer::kHelpRows && !heading; ++row) {
                            std::string line = render::ScreenRows(screen, row, row, false);
                            line.pop_back();
                            heading = system::LetterSpacedWords(line);
                          }
                        });
    if (heading) commands[lookup.group] = *heading;
  }
  return commands;
}

std::string IndexHtml(const std::vector<helpset::ViewerLookup>& lookups,
                      const GroupCommands& commands, const SiteOptions& site) {
  std::string html = PageHead("", site) + "<main>\n<h1>" + render::EscapeHtml(site.title) +
                     "</h1>\n<table class=\"groups\">\n<tr><th scope=\"col\">Group</th>"
                     "<th scope=\"col\">Command</th><th scope=\"col\">Options</th></tr>\n";
  for (const helpset::ViewerLookup& group : lookups) {
    if (group.option_number != 0) continue;
    const std::string page = GroupPage(group.group);
    const std::string name = GroupName(group.group, &commands);
    const auto command = commands.find(group.group);
    html += "<tr><td>" + std::to_string(group.group) + "</td><td><a href=\"" + page + "\">" +
            render::EscapeHtml(command != commands.end() ? command->second : name) +
            "</a></td><td>";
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
        // The link names its group, for a list of the page's links.
        html += std::string(option > 1 ? "<br>\n" : "") + "<a href=\"" +
                OptionPage(group.group, option) + "\">" + std::to_string(option) + " " +
                render::EscapeHtml(data::Mnemonic(line)) + "<span class=\"visually-hidden\"> of " +
                render::EscapeHtml(name) + "</span></a> " + render::EscapeHtml(Description(line));
      }
    }
    html += "</td></tr>\n";
  }
  return html + "</table>\n" + std::string(kPageEnd);
}

// A file read ahead: the viewer reads its help text a record at a time, and each read of the
// file itself takes a block, so that one block serves the records of many pages. The first
// block is small, as a file is often opened for a few records; each later one twice the last,
// up to kMostBlockBytes. The export reads a help set at rest; a file that changes while it is
// exported is read as it was.
class ReadAheadSource final : public pc::ByteSource {
 public:
  explicit ReadAheadSource(std::unique_ptr<pc::ByteSource> file) : file_(std::move(file)) {}

  const std::string& name() const override { return file_->name(); }
  std::int64_t size() const override { return file_->size(); }

  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size) const override {
    if (size > kFirstBlockBytes) return file_->ReadAt(offset, buffer, size);
    const std::int64_t block_end = block_start_ + static_cast<std::int64_t>(block_size_);
    if (block_start_ < 0 || offset < block_start_ ||
        offset + static_cast<std::int64_t>(size) > block_end) {
      if (!block_) {
        block_ = std::make_unique_for_overwrite<char[]>(kFirstBlockBytes);
        capacity_ = kFirstBlockBytes;
      } else if (capacity_ < kMostBlockBytes) {
        capacity_ *= 2;
        block_ = std::make_unique_for_overwrite<char[]>(capacity_);
      }
      // The block ends early only where the file ends, so that what it holds from `offset`
      // is what the file holds there.
      block_size_ = 0;
      block_size_ = file_->ReadAt(offset, block_.get(), capacity_);
      block_start_ = offset;
    }
    const auto from = static_cast<std::size_t>(offset - block_start_);
    const std::size_t count = std::min(size, block_size_ - from);
    std::memcpy(buffer, block_.get() + from, count);
    return count;
  }

 private:
  static constexpr std::size_t kFirstBlockBytes = 4u << 10;
  static constexpr std::size_t kMostBlockBytes = 64u << 10;
  std::unique_ptr<pc::ByteSource> file_;
  mutable std::unique_ptr<char[]> block_;
  mutable std::size_t capacity_ = 0;
  mutable std::int64_t block_start_ = -1;
  mutable std::size_t block_size_ = 0;
};

// One file of the help set, as each of the viewer's runs opens it.
class SharedSource final : public pc::ByteSource {
 public:
  explicit SharedSource(std::shared_ptr<const ReadAheadSource> file) : file_(std::move(file)) {}
  const std::string& name() const override { return file_->name(); }
  std::int64_t size() const override { return file_->size(); }
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size) const override {
    return file_->ReadAt(offset, buffer, size);
  }

 private:
  std::shared_ptr<const ReadAheadSource> file_;
};

// The help set's drives with every file read ahead, and opened once for all the runs of the
// export (a run per text, each opening the index and the help file again). Names, rules and
// failures are the drives' own: each name is handed to them as the viewer gave it, and a name
// that fails to open is handed to them again at every open.
class ReadAheadDrives final : public pc::DriveSet {
 public:
  explicit ReadAheadDrives(const pc::DriveSet& drives) : drives_(drives) {}

 protected:
  // Drive B's readiness as the drives judge it: a name on drive B with no file name fails
  // for a drive that is not ready, and otherwise for the empty name only.
  void RequireDriveBReady() const override {
    try {
      drives_.Open("B:");
    } catch (const system::RunFailure& failure) {
      if (failure.code() != system::error_code::kFileNotFound) throw;
    }
  }
  std::unique_ptr<pc::ByteSource> OpenOn(const pc::DosName& name) const override {
    const std::string dos_name = (name.drive == pc::DosDrive::kB ? "B:" : "") + name.name;
    std::shared_ptr<const ReadAheadSource>& file = opened_[dos_name];
    if (!file) {
      try {
        file = std::make_shared<const ReadAheadSource>(drives_.Open(dos_name));
      } catch (const system::RunFailure& failure) {
        // kvhc read the set whole before the export: a file that is not there is the viewer's
        // to show, but one that cannot be read now is the disk's failure, never an empty page.
        if (failure.code() == system::error_code::kFileNotFound ||
            failure.code() == system::error_code::kDiskNotReady) {
          throw;
        }
        throw Failure(Ending::kTrouble, "reading " + dos_name + ": " + failure.what());
      }
    }
    return std::make_unique<SharedSource>(file);
  }

 private:
  const pc::DriveSet& drives_;
  mutable std::map<std::string, std::shared_ptr<const ReadAheadSource>> opened_;
};

// Shows the text `lookup` reaches on `drives`, handing on its pages (and an overview's menu) as
// they are shown.
void ShowText(const pc::DriveSet& drives, const helpset::ViewerLookup& lookup,
              ShownTextSink& sink) {
  const std::size_t pages = viewer::AllPages(lookup.found.entry.line_count).size();
  const bool with_menu = lookup.option_number == 0 && data::FindOptionMenu(lookup.group) != nullptr;
  std::vector<std::string> keys = viewer::KeysToPage(lookup.option_number, static_cast<int>(pages));
  if (with_menu) keys.emplace_back(data::kSpaceKey);
  // Before an option's pages come the overview's first page and the menu.
  const std::size_t before = lookup.option_number == 0 ? 0 : 2;
  sink.BeginText(lookup.group, lookup.option_number, pages);
  std::size_t shown = 0;
  viewer::HeadlessOutcome outcome =
      viewer::RunHeadless({.block = pc::HandoverBlock::Compose(lookup.group, data::kCurrentDrive),
                           .keys = keys,
                           .pause_ms = 0},
                          drives, [&](const pc::ScreenModel& screen) {
                            const std::size_t at = shown++;
                            if (at >= before && at < before + pages) {
                              sink.Page(screen, at - before + 1);
                            } else if (with_menu && at == before + pages) {
                              sink.Menu(screen);
                            }
                          });
  if (outcome.result.end != viewer::RunEnd::kInputEnded ||
      shown != before + pages + (with_menu ? 1 : 0)) {
    throw ExportError("the viewer did not show " + GroupName(lookup.group) + ", " +
                      OptionName(lookup.group, lookup.option_number) + " page by page");
  }
  sink.EndText();
}

// Shows each lookup's text, handing on its pages (and an overview's menu) as they are shown.
void ShowEveryText(const pc::DriveSet& set_drives,
                   const std::vector<helpset::ViewerLookup>& lookups, ShownTextSink& sink) {
  const ReadAheadDrives drives(set_drives);
  for (const helpset::ViewerLookup& lookup : lookups) ShowText(drives, lookup, sink);
}

}  // namespace

void ShowEveryText(const pc::DriveSet& drives, const helpset::HelpIndex& index,
                   ShownTextSink& sink) {
  ShowEveryText(drives, helpset::AllViewerLookups(index.entries), sink);
}

TextShower::TextShower(std::unique_ptr<const pc::DriveSet> drives)
    : set_drives_(std::move(drives)),
      drives_(std::make_unique<const ReadAheadDrives>(*set_drives_)) {}

TextShower::~TextShower() = default;

void TextShower::Show(const helpset::ViewerLookup& lookup, ShownTextSink& sink) const {
  ShowText(*drives_, lookup, sink);
}

void WriteHtmlSite(const pc::DriveSet& drives, const helpset::HelpIndex& index,
                   std::vector<helpset::TextAlternative> alternatives, const SiteOptions& site,
                   SiteOutput& output) {
  const std::vector<helpset::ViewerLookup> lookups = helpset::AllViewerLookups(index.entries);
  const GroupCommands commands = CommandsOf(drives, lookups);
  output.BeginFile("index.html");
  output.Write(IndexHtml(lookups, commands, site));
  output.EndFile();
  output.BeginFile("style.css");
  output.Write(render::ScreenStylesheet(
      site.colours == SiteColours::kPc ? render::HtmlColours::kPc : render::HtmlColours::kLegible));
  output.EndFile();
  SiteSink sink(lookups, commands, std::move(alternatives), site, output);
  ShowEveryText(drives, lookups, sink);
}

void TextExport(const pc::DriveSet& drives, const helpset::HelpIndex& index, std::ostream& out) {
  TextSink sink(out);
  ShowEveryText(drives, index, sink);
}

}  // namespace kv::kvhc
