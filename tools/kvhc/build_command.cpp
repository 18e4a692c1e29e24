// kvhc build: a help source compiled into KV.HLP and KV.IDX, both replaced together.
#include "tools/kvhc/command.h"

#include <system_error>

#include "platform/files_together.h"
#include "tools/kvhc/help_files.h"
#include "tools/kvhc/help_source.h"

namespace kv::kvhc {

namespace {

constexpr std::string_view kSource[] = {"SOURCE"};

int Build(const Command& command, std::ostream&, std::ostream& err) {
  const std::string source = InputName(command.operands[0]);
  if (*command.output == "-") {
    throw UsageError(
        "build writes two files into a directory: -o - (standard output) cannot "
        "take them");
  }
  std::string text = ReadSourceFile(command.operands[0]);
  ParsedSource parsed = ParseHelpSource(text);
  for (const Diagnostic& diagnostic : parsed.diagnostics) {
    Say(err, FormatDiagnostic(source, diagnostic));
  }
  if (parsed.HasErrors()) {
    Say(err, "kvhc: " + source + " has errors; nothing written");
    return exit_status::kProblems;
  }
  HelpFiles files = LayOutHelpFiles(parsed.sections);
  std::filesystem::path directory = *command.output;
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error)
    throw FileError("cannot make directory " + directory.string() + ": " + error.message());
  HelpPairPaths paths = FindHelpPair(directory);
  // KV.HLP goes first: a viewer that is running holds KV.HLP open and reads KV.IDX afresh at
  // each lookup, so it sees the old pair whole until the second rename. A build stopped
  // between the two leaves the new KV.HLP, the old KV.IDX and the new index in a temporary,
  // which `check` reports.
  const platform::FileToWrite outputs[] = {
      {.path = paths.help, .contents = files.help_bytes, .only_if_new = false},
      {.path = paths.index, .contents = files.index_text, .only_if_new = false}};
  platform::WriteFilesTogether(outputs);
  return exit_status::kClean;
}

}  // namespace

const CommandRow kBuildCommand = {
    .name = "build",
    .operands = kSource,
    .output = Output::kRequired,
    .flags = {},
    .run = Build,
    .usage = "SOURCE -o DIR",
    .summary = "compile a help source into DIR/KV.HLP and DIR/KV.IDX",
    .details =
        "SOURCE - reads the source from standard input. Diagnostics go to standard error\n"
        "as FILE:LINE:COL: error: ...; on any error nothing is written. DIR is made if\n"
        "missing; both files are written beside their places and renamed in only when\n"
        "both are complete.\n"
        "Exit status: 0 built, 1 the source has errors, 2 unreadable or unwritable."};

}  // namespace kv::kvhc
