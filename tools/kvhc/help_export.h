// kvhc export: every text of a help set as the viewer shows it, page by page, taken from the
// viewer's own public headless run (never drawn a second time by other rules), and laid out as
// a static site or as plain text. The site works from file:// with no script and no network:
// index.html lists every group with its command and options; each group's page shows its
// overview and then its menu, each option line a link to the option's page; each option's
// page shows its pages and links back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "helpset/alternatives.h"
#include "helpset/pair.h"
#include "pc/drives.h"
#include "pc/screen_model.h"
#include "tools/kvhc/exit_status.h"
#include "viewer/help_pages.h"

namespace kv::kvhc {

// The viewer did not show a text as it shows texts (it failed on the help set).
class ExportError : public Failure {
 public:
  explicit ExportError(const std::string& message) : Failure(Ending::kRefused, message) {}
};

// What is handed on as the viewer shows each text, text after text in menu order (each group's
// overview, then its options): the text's start, each of its pages, for an overview the
// group's menu after its pages, and its end. Nothing is kept: each screen lives only for the
// call it is handed to.
class ShownTextSink {
 public:
  virtual ~ShownTextSink() = default;
  virtual void BeginText(std::int16_t group, std::int16_t option_number, std::size_t pages) = 0;
  virtual void Page(const pc::ScreenModel& page, std::size_t number) = 0;  // from 1
  virtual void Menu(const pc::ScreenModel& menu) = 0;
  virtual void EndText() = 0;
};

// Runs the viewer on the help set on `drives` (whose index is `index`) for every group it
// shows help for and every option of the group's menu, paging through each text and handing
// each page to `sink` as it is shown. Throws ExportError when the viewer shows something else
// (an error prompt); what `sink` was handed of that text is then incomplete.
void ShowEveryText(const pc::DriveSet& drives, const helpset::HelpIndex& index,
                   ShownTextSink& sink);

// Shows the help set on `drives` (which it keeps) a text at a time, as ShowEveryText shows each,
// for a caller that walks texts of its own choosing (two sets side by side): each of the viewer's
// runs reads the set's files through the same read-ahead, opened once for them all.
class TextShower {
 public:
  explicit TextShower(std::unique_ptr<const pc::DriveSet> drives);
  ~TextShower();
  TextShower(const TextShower&) = delete;
  TextShower& operator=(const TextShower&) = delete;

  // The text `lookup` reaches, its pages (and an overview's menu) handed to `sink` as they are
  // shown. Throws ExportError as ShowEveryText does.
  void Show(const helpset::ViewerLookup& lookup, ShownTextSink& sink) const;

 private:
  std::unique_ptr<const pc::DriveSet> set_drives_;
  std::unique_ptr<const pc::DriveSet> drives_;  // set_drives_ read ahead
};

// The command a group's menu names ("DRAW" for "D R A W"); empty for a group without one.
using viewer::CommandName;

// Where the site's files go, one at a time: each file begun by name, written in pieces, ended.
class SiteOutput {
 public:
  virtual ~SiteOutput() = default;
  virtual void BeginFile(const std::string& name) = 0;
  virtual void Write(std::string_view bytes) = 0;
  virtual void EndFile() = 0;
};

// The site's colours, as kvhelp's colour schemes: kLegible (a white or grey foreground on the
// grey legend bar in the PC's blue, the bar lighter, so that every legend reaches 7 : 1) or
// the PC's own.
enum class SiteColours : std::uint8_t { kLegible, kPc };

struct SiteOptions {
  std::string title;  // names the help set: on the index page and after every page's title
  SiteColours colours = SiteColours::kLegible;
};

// The static site: index.html, style.css, a page for each group and each option, each page
// written to `output` as its texts are shown (so that no more than a screen is held). Each
// text's page links to the text before and after it in menu order and back to its group's
// menu; every page has its links in a nav and its content in a main landmark. Each screen is a
// named region, `alternatives` (KV.ALT's) the captions of its drawings. Throws ExportError as
// ShowEveryText does.
void WriteHtmlSite(const pc::DriveSet& drives, const helpset::HelpIndex& index,
                   std::vector<helpset::TextAlternative> alternatives, const SiteOptions& site,
                   SiteOutput& output);

// Every page of every text in group and option order, each headed by its group, option and
// page number, then the page's rows 1 to 23 without trailing blanks, each page written to `out`
// as it is shown (so that no more than a page is held). Throws ExportError as ShowEveryText
// does, with what was shown before written.
void TextExport(const pc::DriveSet& drives, const helpset::HelpIndex& index, std::ostream& out);

}  // namespace kv::kvhc
