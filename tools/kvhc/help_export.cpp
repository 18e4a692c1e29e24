#include "tools/kvhc/help_export.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>

#include "data/drive_selector.h"
#include "data/group_table.h"
#include "data/key_legends.h"
#include "data/menu_table.h"
#include "pc/files.h"
#include "pc/handover_block.h"
#include "render/screen_render.h"
#include "system/failure.h"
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
std::vector<TextPage> TextPages(const std::vector<helpset::ViewerLookup>& lookups) {
  std::vector<TextPage> pages;
  for (const helpset::ViewerLookup& lookup : lookups) {
    pages.push_back(
        {.file = lookup.option_number == 0 ? GroupPage(lookup.group)
                                           : OptionPage(lookup.group, lookup.option_number),
         .name = GroupName(lookup.group) + ", " + OptionName(lookup.group, lookup.option_number)});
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

// Writes each text's page of the site as its pages are shown.
class SiteSink final : public ShownTextSink {
 public:
  SiteSink(const std::vector<helpset::ViewerLookup>& lookups, const SiteOptions& site,
           SiteOutput& output)
      : pages_(TextPages(lookups)), site_(site), output_(output) {}

  void BeginText(std::int16_t group, std::int16_t option_number, std::size_t pages) override {
    group_ = group;
    option_number_ = option_number;
    count_ = pages;
    if (option_number == 0) {
      with_menu_ = data::FindOptionMenu(group) != nullptr;
      output_.BeginFile(GroupPage(group));
      const std::string title = GroupName(group) + ": overview";
      output_.Write(PageHead(title, site_) + TextNav(pages_, at_, group, with_menu_) + "<h1>" +
                    render::EscapeHtml(title) + "</h1>\n");
    } else {
      output_.BeginFile(OptionPage(group, option_number));
      const std::string title = GroupName(group) + ": " + OptionName(group, option_number);
      output_.Write(PageHead(title, site_) + TextNav(pages_, at_, group, true) + "<h1>" +
                    render::EscapeHtml(title) + "</h1>\n");
    }
  }

  void Page(const pc::ScreenModel& page, std::size_t number) override {
    output_.Write(PageOpening(number, count_));
    html_.clear();
    render::AppendScreenHtml(html_, page);
    output_.Write(html_);
    output_.Write(kSectionEnd);
  }

  void Menu(const pc::ScreenModel& screen) override {
    const data::OptionMenu* menu = data::FindOptionMenu(group_);
    if (menu == nullptr) return;
    std::vector<render::CellLink> links = MenuLinks(*menu);
    output_.Write(
        "<section class=\"menu\" id=\"menu\">\n<h2>The menu, after the space bar: each "
        "option leads to its help</h2>\n" +
        render::ScreenHtml(screen, links) + "\n</section>\n");
  }

  void EndText() override {
    if (option_number_ == 0) {
      if (!with_menu_) output_.Write("<p>This group has no options.</p>\n");
    } else {
      output_.Write("<p><a href=\"" + GroupPage(group_) + "#menu\">Back to the menu of " +
                    render::EscapeHtml(GroupName(group_)) + "</a></p>\n");
    }
    output_.Write(kPageEnd);
    output_.EndFile();
    ++at_;
  }

 private:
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

// Keeps every page, for the commands that compare texts as a whole.
class KeepingSink final : public ShownTextSink {
 public:
  void BeginText(std::int16_t group, std::int16_t option_number, std::size_t pages) override {
    if (option_number == 0) groups.push_back({.group = group, .texts = {}, .menu = {}});
    groups.back().texts.push_back({.option_number = option_number, .pages = {}});
    groups.back().texts.back().pages.reserve(pages);
  }
  void Page(const pc::ScreenModel& page, std::size_t) override {
    groups.back().texts.back().pages.push_back(page);
  }
  void Menu(const pc::ScreenModel& menu) override { groups.back().menu = menu; }
  void EndText() override {}

  std::vector<ShownGroup> groups;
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

std::string IndexHtml(const std::vector<helpset::ViewerLookup>& lookups, const SiteOptions& site) {
  std::string html = PageHead("", site) + "<main>\n<h1>" + render::EscapeHtml(site.title) +
                     "</h1>\n<table class=\"groups\">\n<tr><th scope=\"col\">Group</th>"
                     "<th scope=\"col\">Command</th><th scope=\"col\">Options</th></tr>\n";
  for (const helpset::ViewerLookup& group : lookups) {
    if (group.option_number != 0) continue;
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

// Shows each lookup's text, handing on its pages (and an overview's menu) as they are shown.
void ShowEveryText(const pc::DriveSet& set_drives,
                   const std::vector<helpset::ViewerLookup>& lookups, ShownTextSink& sink) {
  const ReadAheadDrives drives(set_drives);
  for (const helpset::ViewerLookup& lookup : lookups) {
    const std::size_t pages = viewer::AllPages(lookup.found.entry.line_count).size();
    const bool with_menu =
        lookup.option_number == 0 && data::FindOptionMenu(lookup.group) != nullptr;
    std::vector<std::string> keys =
        viewer::KeysToPage(lookup.option_number, static_cast<int>(pages));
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
}

}  // namespace

void ShowEveryText(const pc::DriveSet& drives, const helpset::HelpIndex& index,
                   ShownTextSink& sink) {
  ShowEveryText(drives, helpset::AllViewerLookups(index.entries), sink);
}

std::vector<ShownGroup> ShowEveryText(const pc::DriveSet& drives, const helpset::HelpIndex& index) {
  KeepingSink sink;
  ShowEveryText(drives, index, sink);
  return std::move(sink.groups);
}

void WriteHtmlSite(const pc::DriveSet& drives, const helpset::HelpIndex& index,
                   const SiteOptions& site, SiteOutput& output) {
  const std::vector<helpset::ViewerLookup> lookups = helpset::AllViewerLookups(index.entries);
  output.BeginFile("index.html");
  output.Write(IndexHtml(lookups, site));
  output.EndFile();
  output.BeginFile("style.css");
  output.Write(render::ScreenStylesheet(
      site.colours == SiteColours::kPc ? render::HtmlColours::kPc : render::HtmlColours::kLegible));
  output.EndFile();
  SiteSink sink(lookups, site, output);
  ShowEveryText(drives, lookups, sink);
}

void TextExport(const pc::DriveSet& drives, const helpset::HelpIndex& index, std::ostream& out) {
  TextSink sink(out);
  ShowEveryText(drives, index, sink);
}

}  // namespace kv::kvhc
