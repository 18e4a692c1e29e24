// kvhc export html and export text: every text of a help set as the viewer shows it, as a site or
// as text.
#include "tools/kvhc/command.h"

#include <optional>

#include "platform/files.h"
#include "tools/kvhc/help_check.h"
#include "tools/kvhc/help_dump.h"
#include "tools/kvhc/help_export.h"
#include "tools/kvhc/help_files.h"
#include "tools/kvhc/site_writer.h"

namespace kv::kvhc {

namespace {

constexpr std::string_view kDirectory[] = {"DIR"};

// Every text of the help set in `directory` as the viewer shows it; nothing when the viewer
// fails on the set, which is then reported on `err`.
std::optional<std::vector<ShownGroup>> ShowHelpSet(const std::string& directory,
                                                   std::ostream& err) {
  HelpPairPaths paths = FindHelpPair(directory);
  HelpIndex index = ReadHelpIndexFile(paths.index);
  platform::RecordFile records(paths.help, format::kRecordLength);
  DumpResult dump = DumpHelpPair(index, records);
  for (const Finding& error : dump.errors) Say(err, FormatFinding(paths, error));
  if (!dump.errors.empty()) {
    Say(err, "kvhc: the viewer fails on texts of " + directory + "; nothing written");
    return std::nullopt;
  }
  try {
    return ShowEveryText(directory, index);
  } catch (const ExportError& error) {
    Say(err, "kvhc: " + std::string(error.what()) + "; nothing written");
    return std::nullopt;
  }
}

int ExportHtml(const Command& command, std::ostream&, std::ostream& err) {
  const std::string& directory = command.operands[0];
  if (*command.output == "-") {
    throw UsageError(
        "export html writes a site into a directory: -o - (standard output) "
        "cannot take it");
  }
  std::optional<std::vector<ShownGroup>> groups = ShowHelpSet(directory, err);
  if (!groups) return exit_status::kProblems;
  WriteSite(*command.output, HtmlSite(*groups, directory));
  return exit_status::kClean;
}

int ExportText(const Command& command, std::ostream& out, std::ostream& err) {
  const std::string& directory = command.operands[0];
  std::optional<std::vector<ShownGroup>> groups = ShowHelpSet(directory, err);
  if (!groups) return exit_status::kProblems;
  WriteCommandOutput(command, TextExport(*groups), out, Replaces::kAny);
  return exit_status::kClean;
}

}  // namespace

const CommandRow kExportHtmlCommand = {
    .name = "export html",
    .operands = kDirectory,
    .output = Output::kRequired,
    .flags = {},
    .run = ExportHtml,
    .usage = "DIR -o OUTDIR",
    .summary = "a static site of DIR's help, every page as the viewer shows it",
    .details =
        "OUTDIR/index.html lists every group with its command and options; each group's\n"
        "page shows its overview page by page and then its menu, each option linked to\n"
        "its own page. Every screen is 80 x 25 in the PC's colours. The site needs no\n"
        "script and no network, and works from file://. It is written into a new\n"
        "directory beside OUTDIR and put in place when complete; an existing OUTDIR is\n"
        "replaced only when it is empty or holds an earlier export, unchanged, and\n"
        "nothing else, as the export's list of its files (kvhc-export.manifest) shows.\n"
        "Exit status: 0 written, 1 the viewer fails on the help set, 2 unreadable or\n"
        "unwritable."};

const CommandRow kExportTextCommand = {
    .name = "export text",
    .operands = kDirectory,
    .output = Output::kOptional,
    .flags = {},
    .run = ExportText,
    .usage = "DIR [-o FILE]",
    .summary = "every text of DIR as the viewer pages it, as plain text",
    .details =
        "Texts in group and option order; each page is headed by its group, option and\n"
        "page number, and shows rows 1 to 23 of the screen. Standard output unless -o\n"
        "names a file (- for standard output).\n"
        "Exit status: 0 written, 1 the viewer fails on the help set, 2 unreadable or\n"
        "unwritable."};

}  // namespace kv::kvhc
