// kvhc export html and export text: every text of a help set as the viewer shows it, as a site or
// as text.
#include "tools/kvhc/command.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helpset/alternatives.h"
#include "helpset/format.h"
#include "helpset/pair.h"
#include "pc/files.h"
#include "system/file_identity.h"
#include "system/files_together.h"
#include "system/output_path.h"
#include "tools/kvhc/help_check.h"
#include "tools/kvhc/help_export.h"
#include "tools/kvhc/site_writer.h"

namespace kv::kvhc {

namespace {

constexpr std::string_view kHelpSet[] = {"SOURCE|DIR"};
constexpr Flag kSiteFlags[] = {{.name = "--title", .value = "TEXT", .repeatable = false},
                               {.name = "--colors", .value = "SCHEME", .repeatable = false},
                               kPoFlag};
constexpr Flag kTextFlags[] = {kPoFlag, kColorFlag};

// Whether the viewer shows every text of the export's set, as far as its index and the size of
// KV.HLP tell (the viewer reads each text as it is exported, so that none is held whole here);
// otherwise what it fails on is reported, as check reports it, and the refusal names the export.
bool ShowableSet(const Invocation& invocation) {
  const helpset::HelpSet& set = invocation.sets[0].set;
  const helpset::HelpIndex& index = invocation.sets[0].index;
  const std::vector<Finding> failures = ViewerFailures(index, set.Records().record_count());
  for (const Finding& failure : failures) {
    Say(invocation.err, FormatSetFinding(set, index.entries, failure));
  }
  if (failures.empty()) return true;
  Say(invocation.err, "kvhc: the viewer fails on texts of " + set.given() + "; " +
                          std::string(invocation.command.row->name) +
                          " writes only what the viewer shows whole: nothing written");
  return false;
}

// The site's look, from --title and --colors.
SiteOptions SiteOptionsOf(const Command& command, const helpset::HelpSet& set) {
  SiteOptions site{.title = "KORVELIN help: " + set.Name(), .colours = SiteColours::kLegible};
  if (command.Has("--title")) site.title = command.Values("--title").front();
  if (command.Has("--colors") && command.Values("--colors").front() == "pc") {
    site.colours = SiteColours::kPc;
  }
  return site;
}

void CheckSiteUsage(const Command& command) {
  if (*command.output == "-") {
    throw UsageError(
        "export html writes a site into a directory: -o - (standard output) "
        "cannot take it");
  }
  if (command.Has("--colors")) {
    const std::string& scheme = command.Values("--colors").front();
    if (scheme != "pc" && scheme != "legible") {
      throw UsageError("--colors takes legible or pc, not '" + scheme + "'");
    }
  }
}

// The digest of everything an export's bytes follow from: the help set's files as the viewer
// reads them, the drawings' words, the options and kvhc's own version. Empty where a file
// cannot be read whole (the export then makes every page and compares).
std::string SiteInputs(const pc::DriveSet& drives,
                       const std::vector<helpset::TextAlternative>& alternatives,
                       const SiteOptions& site) {
  std::uint64_t hash = Fnv1a64(std::string("kvhc ") + KV_VERSION + "\n" + site.title + "\n" +
                               (site.colours == SiteColours::kPc ? "pc\n" : "legible\n"));
  try {
    for (const std::string_view name : {format::kHelpFileName, format::kIndexFileName}) {
      const std::unique_ptr<pc::ByteSource> file = drives.Open(name);
      std::string chunk(std::size_t{1} << 16, '\0');
      hash = Fnv1a64(std::string(name) + " " + std::to_string(file->size()) + "\n", hash);
      for (std::int64_t at = 0; at < file->size();) {
        const std::size_t got = file->ReadAt(at, chunk.data(), chunk.size());
        if (got == 0) return {};
        hash = Fnv1a64(std::string_view(chunk.data(), got), hash);
        at += static_cast<std::int64_t>(got);
      }
    }
  } catch (const std::exception&) {
    return {};
  }
  for (const helpset::TextAlternative& words : alternatives) {
    hash =
        Fnv1a64(std::to_string(words.group) + " " + std::to_string(words.option_number) + " " +
                    std::to_string(words.first_record) + " " + std::to_string(words.last_record) +
                    " " + std::to_string(words.drawing_hash) + " " + words.words + "\n",
                hash);
  }
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) {
    text[static_cast<std::size_t>(i)] = "0123456789abcdef"[hash & 0xF];
  }
  return text;
}

// The folders an export of `output` that did not finish (killed) left beside it, kvhc's own by
// their names: said, never removed, since one may hold the earlier site.
void SayLeftFolders(const std::filesystem::path& output, std::ostream& err) {
  const std::filesystem::path target = output.filename().empty() ? output.parent_path() : output;
  const std::filesystem::path folder =
      target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  const std::string names[] = {target.filename().string()};
  for (const system::Leftover& left : system::LeftoverTemporaries(folder, names)) {
    Say(err, "kvhc: note: " + (folder / left.name).string() + " was left by an export of " +
                 target.string() + " that did not finish (it may hold the earlier site); " +
                 "look into it and remove it: kvhc does not");
  }
}

Ending ExportHtml(const Invocation& invocation) {
  const Command& command = invocation.command;
  std::ostream& err = invocation.err;
  const helpset::HelpSet& set = invocation.sets[0].set;
  const helpset::HelpIndex& index = invocation.sets[0].index;
  if (!ShowableSet(invocation)) return Ending::kRefused;
  const SiteOptions site = SiteOptionsOf(command, set);
  system::RefuseInputsWithin(*command.output, SetInputs(set));
  // KV.ALT is outside input: one it refuses, or whose drawings KV.HLP no longer holds, is said,
  // and the site shows those drawings without their words, as linear mode says them.
  helpset::ReadAlternativesResult alternatives = helpset::ReadAlternatives(*set.Drives(), "");
  if (!alternatives.fault.empty()) {
    Say(err, "kvhc: warning: " + alternatives.fault +
                 "; the site shows those drawings without their words");
  }
  try {
    WriteSite(*command.output, SiteInputs(*set.Drives(), alternatives.alternatives, site),
              [&](SiteOutput& output) {
                WriteHtmlSite(*set.Drives(), index, alternatives.alternatives, site, output);
              });
  } catch (const ExportError& error) {
    Say(err, "kvhc: " + std::string(error.what()) + "; nothing written");
    return Ending::kRefused;
  }
  SayLeftFolders(*command.output, err);
  return Ending::kClean;
}

Ending ExportText(const Invocation& invocation) {
  const Command& command = invocation.command;
  std::ostream& err = invocation.err;
  const helpset::HelpSet& set = invocation.sets[0].set;
  const helpset::HelpIndex& index = invocation.sets[0].index;
  if (!ShowableSet(invocation)) return Ending::kRefused;
  // Each page goes out as it is shown: a file is put in place only once the text is whole;
  // standard output, a device or a FIFO keep what came before a failure.
  const system::OutputPlace place = system::LocateOutput(command.output.value_or("-"));
  system::RefuseInputs(place, SetInputs(set));
  const std::unique_ptr<pc::DriveSet> drives = set.Drives();
  try {
    system::WriteOutput(
        place, [&](std::ostream& text) { TextExport(*drives, index, text); }, invocation.out,
        NoticeTo(invocation.err));
  } catch (const ExportError& error) {
    const bool put_in_place = place.kind == system::OutputKind::kNewFile ||
                              place.kind == system::OutputKind::kRegularFile;
    Say(err, "kvhc: " + std::string(error.what()) +
                 (put_in_place ? "; nothing written" : "; the text stops there"));
    return Ending::kRefused;
  }
  return Ending::kClean;
}

}  // namespace

const CommandRow kExportHtmlCommand = {
    .name = "export html",
    .operands = kHelpSet,
    .output = Output::kRequired,
    .flags = kSiteFlags,
    .help_sets = {.count = 1, .loads = Loads::kWholeSets},
    .check_usage = CheckSiteUsage,
    .run = ExportHtml,
    .usage = "SOURCE|DIR -o OUTDIR [--title TEXT] [--colors SCHEME] [--po FILE]",
    .summary = "a static site of a help set, every page as the viewer shows it",
    .details =
        "A help source is compiled in memory; nothing is written beside it.\n"
        "OUTDIR/index.html lists every group with its command and options; each group's\n"
        "page shows its overview page by page and then its menu, each option linked to\n"
        "its own page; each text's page links to the text before and after it in menu\n"
        "order and back to its group's menu. Every screen is 80 x 25 at the body text's\n"
        "size (browser zoom enlarges both alike) and scrolls within itself in a narrow\n"
        "window; each is named, its legend said in the web's words, a drawing's @alt\n"
        "words its caption. Colours: legible (the default; as kvhelp's, the grey bar\n"
        "lighter, every legend reaching 7 : 1) or pc (the PC's own). The title names\n"
        "the help set by its directory's or source's name, or TEXT with --title. The\n"
        "site needs no script and no network, and works from file://. It is written\n"
        "into a new directory beside OUTDIR and put in place when complete; an existing\n"
        "OUTDIR is replaced only when it is empty or holds an earlier export, unchanged,\n"
        "and nothing else, as the export's list of its files (kvhc-export.manifest)\n"
        "shows.\n"
        "--po FILE exports the source as the PO file FILE translates it.\n"
        "Exit status: 0 written, 1 the viewer fails on the help set, 2 unreadable or\n"
        "unwritable."};

const CommandRow kExportTextCommand = {
    .name = "export text",
    .operands = kHelpSet,
    .output = Output::kOptional,
    .flags = kTextFlags,
    .help_sets = {.count = 1, .loads = Loads::kWhatCanBeRead},
    .check_usage = nullptr,
    .run = ExportText,
    .usage = "SOURCE|DIR [-o FILE] [--po FILE] [--color WHEN]",
    .summary = "every text of a help set as the viewer pages it, as plain text",
    .details =
        "Texts in group and option order; each page is headed by its group, option and\n"
        "page number, and shows rows 1 to 23 of the screen. Standard output unless -o\n"
        "names a file (- for standard output). --po FILE exports the source as the PO\n"
        "file FILE translates it.\n"
        "--color WHEN (auto, always or never) colours a source's errors as check does.\n"
        "Exit status: 0 written, 1 the viewer fails on the help set, 2 unreadable or\n"
        "unwritable."};

}  // namespace kv::kvhc
