// kvhc build: a help source compiled into KV.HLP and KV.IDX, both replaced together.
#include "tools/kvhc/command.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "helpset/help_set.h"
#include "helpset/pair.h"
#include "helpset/record_spill.h"
#include "helpset/source.h"
#include "system/failure.h"
#include "system/file_identity.h"
#include "system/file_watch.h"
#include "system/files_together.h"

namespace kv::kvhc {

namespace {

constexpr std::string_view kSource[] = {"SOURCE"};
constexpr Flag kBuildFlags[] = {
    {.name = "--watch", .value = {}, .repeatable = false}, kPoFlag, kColorFlag};

// One build of the source `operand` (- for standard input) into `directory`: the diagnostics on
// `err`, the pair written only when the source has no errors. The source is read line by line
// and its records set aside as they are made, so that neither the source nor the pair is held
// whole; KV.HLP is then written in the order of the index.
Ending BuildOnce(const std::string& operand, const std::filesystem::path& directory,
                 std::ostream& err, const DiagnosticStyle& style) {
  const std::string source = InputName(operand);
  helpset::RecordSpill spill(directory);
  std::vector<int> line_counts;  // each section's records, in source order
  std::int64_t line_total = 0;
  helpset::HelpSourceReader reader([&](std::size_t section, std::string_view line, int) {
    if (section >= line_counts.size()) line_counts.resize(section + 1, 0);
    ++line_counts[section];
    // Past the last record the index can name the source has an error and nothing is
    // written: its lines are no longer set aside.
    if (++line_total <= format::kLastRecord) spill.Add(line);
  });
  helpset::ReadSourceLines(operand, [&](std::string_view line) { reader.ReadLine(line); });
  helpset::ParsedSource parsed = reader.Finish();
  for (const helpset::Diagnostic& diagnostic : parsed.diagnostics) {
    err << ShowDiagnostic(source, diagnostic, style);
  }
  if (parsed.HasErrors()) {
    Say(err, "kvhc: " + source + " has errors; nothing written");
    return Ending::kSourceErrors;
  }
  line_counts.resize(parsed.sections.size(), 0);
  std::vector<helpset::SectionExtent> extents;
  std::vector<std::size_t> first_records;  // each section's first record in the spill
  std::size_t records = 0;
  for (std::size_t i = 0; i < parsed.sections.size(); ++i) {
    extents.push_back({.group = parsed.sections[i].group,
                       .option_number = parsed.sections[i].option_number,
                       .line_count = line_counts[i]});
    first_records.push_back(records);
    records += static_cast<std::size_t>(line_counts[i]);
  }
  const std::vector<std::size_t> order = helpset::EntryOrder(extents);
  const bool in_order = std::is_sorted(order.begin(), order.end());
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error)
    throw system::FileError("cannot make directory " + directory.string() + ": " + error.message());
  helpset::HelpPairPaths paths = helpset::FindHelpPair(directory);
  const std::filesystem::path inputs[] = {operand};
  system::RefuseInputAsOutput(paths.help, paths.help, inputs);
  system::RefuseInputAsOutput(paths.index, paths.index, inputs);
  auto write_records = [&](std::ostream& out) {
    if (in_order) {
      spill.CopyTo(out, 0, records);
      return;
    }
    for (std::size_t at : order) {
      spill.CopyTo(out, first_records[at], static_cast<std::size_t>(extents[at].line_count));
    }
  };
  // KV.HLP goes first: a viewer that is running holds KV.HLP open and reads KV.IDX afresh at
  // each lookup, so it sees the old pair whole until the second rename. A build stopped
  // between the two leaves the new KV.HLP, the old KV.IDX and the new index in a temporary,
  // which `check` reports.
  std::vector<system::FileToWrite> outputs = {
      {.path = paths.help, .contents = {}, .produce = write_records, .only_if_new = false},
      {.path = paths.index,
       .contents = helpset::IndexText(extents, order),
       .produce = {},
       .only_if_new = false}};
  // The words of the drawings, when the source gives any, last: a KV.ALT that a stopped build
  // leaves from before names only drawings that are still there (each one's lines hashed).
  const std::vector<helpset::TextAlternative> alternatives =
      helpset::RecordAlternatives(parsed.sections, extents, order);
  if (!alternatives.empty()) {
    outputs.push_back({.path = helpset::FindAlternatives(directory),
                       .contents = helpset::AlternativesText(alternatives),
                       .produce = {},
                       .only_if_new = false});
  }
  system::WriteFilesTogether(outputs);
  return Ending::kClean;
}

// One build of the source `operand` translated by the PO file `po` into `directory`: both read
// and compiled in memory, the diagnostics of both on `err`, the pair (and the drawings' words)
// written only when neither has errors, and never over either of them.
Ending BuildTranslated(const std::string& operand, const std::string& po,
                       const std::filesystem::path& directory, std::ostream& err,
                       const DiagnosticStyle& style) {
  const std::string source = InputName(operand);
  const helpset::CompiledSource compiled = helpset::CompileSourceFile(operand, po);
  for (const helpset::Diagnostic& diagnostic : compiled.parsed.diagnostics) {
    err << ShowDiagnostic(source, diagnostic, style);
  }
  if (compiled.parsed.HasErrors()) {
    Say(err,
        "kvhc: " + source + " translated by " + InputName(po) + " has errors; nothing written");
    return Ending::kSourceErrors;
  }
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error)
    throw system::FileError("cannot make directory " + directory.string() + ": " + error.message());
  const helpset::HelpPairPaths paths = helpset::FindHelpPair(directory);
  const std::filesystem::path inputs[] = {operand, po};
  system::RefuseInputAsOutput(paths.help, paths.help, inputs);
  system::RefuseInputAsOutput(paths.index, paths.index, inputs);
  // Each file written from the compiled source's own bytes, not from a copy of them.
  const auto from = [](const std::string& bytes) {
    return [&bytes](std::ostream& out) {
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
  };
  std::vector<system::FileToWrite> outputs = {{.path = paths.help,
                                               .contents = {},
                                               .produce = from(compiled.files.help_bytes),
                                               .only_if_new = false},
                                              {.path = paths.index,
                                               .contents = {},
                                               .produce = from(compiled.files.index_text),
                                               .only_if_new = false}};
  if (!compiled.files.alternatives_text.empty()) {
    outputs.push_back({.path = helpset::FindAlternatives(directory),
                       .contents = {},
                       .produce = from(compiled.files.alternatives_text),
                       .only_if_new = false});
  }
  system::WriteFilesTogether(outputs);
  return Ending::kClean;
}

Ending BuildOnce(const std::string& operand, const std::optional<std::string>& po,
                 const std::filesystem::path& directory, std::ostream& err,
                 const DiagnosticStyle& style) {
  return po ? BuildTranslated(operand, *po, directory, err, style)
            : BuildOnce(operand, directory, err, style);
}

// Builds, then builds again each time the source (or its PO file) is saved (written and closed,
// or renamed into place, as editors save), until a signal ends kvhc. The kernel's file change
// notification wakes it; between saves it waits without using the processor. A file that is
// gone is said once, and built again as soon as it is back.
[[noreturn]] void Watch(const std::string& source, const std::optional<std::string>& po,
                        const std::filesystem::path& directory, std::ostream& err,
                        const DiagnosticStyle& style) {
  const std::vector<std::string> files = po ? std::vector{source, *po} : std::vector{source};
  std::vector<system::FileWatch> watches;
  for (const std::string& file : files) watches.emplace_back(file);
  const std::string name = po ? source + " and " + *po : source;
  for (;;) {
    try {
      if (BuildOnce(source, po, directory, err, style) == Ending::kClean) {
        Say(err, "kvhc: built " + source + " into " + directory.string());
      }
    } catch (const std::runtime_error& failure) {  // this build's; the next save builds again
      Say(err, "kvhc: " + std::string(failure.what()));
    }
    Say(err, "kvhc: watching " + name + " (interrupt to end)");
    err.flush();
    for (bool saved = false; !saved;) {
      std::vector<pollfd> waits;
      for (const system::FileWatch& watch : watches) {
        waits.push_back({.fd = watch.fd(), .events = POLLIN, .revents = 0});
      }
      if (::poll(waits.data(), waits.size(), -1) < 0) {
        if (errno == EINTR) continue;
        throw system::FileError("cannot watch " + name + ": " + std::strerror(errno));
      }
      for (std::size_t i = 0; i < watches.size(); ++i) {
        if (waits[i].revents == 0) continue;
        const system::FileWatch::News news = watches[i].Take(0);
        if (news.gone) {
          Say(err, "kvhc: " + files[i] + " is gone; it is built again as soon as it is back");
          err.flush();
        }
        if (news.changed) saved = true;
      }
    }
  }
}

void CheckBuildUsage(const Command& command) {
  if (*command.output == "-") {
    throw UsageError(
        "build writes two files into a directory: -o - (standard output) cannot "
        "take them");
  }
  ColourOf(command);
  if (command.Has("--watch") &&
      (command.operands[0] == kStandardInput || TranslationFor(command, 0) == kStandardInput)) {
    throw UsageError("--watch watches files for saves: standard input has none");
  }
}

Ending Build(const Invocation& invocation) {
  const Command& command = invocation.command;
  const std::optional<std::string> po = TranslationFor(command, 0);
  const DiagnosticStyle style = ErrorStyle(invocation);
  if (command.Has("--watch")) {
    Watch(command.operands[0], po, *command.output, invocation.err, style);
  }
  return BuildOnce(command.operands[0], po, *command.output, invocation.err, style);
}

}  // namespace

const CommandRow kBuildCommand = {
    .name = "build",
    .operands = kSource,
    .output = Output::kRequired,
    .flags = kBuildFlags,
    .help_sets = {},
    .check_usage = CheckBuildUsage,
    .run = Build,
    .usage = "SOURCE -o DIR [--watch] [--po FILE] [--color WHEN]",
    .summary = "compile a help source into DIR/KV.HLP and DIR/KV.IDX",
    .details =
        "SOURCE - reads the source from standard input. Diagnostics go to standard error\n"
        "as FILE:LINE:COL: error: ...; on any error nothing is written. DIR is made if\n"
        "missing; both files are written beside their places and renamed in only when\n"
        "both are complete. On a terminal each diagnostic shows its source line and a\n"
        "caret, as check's do; --color WHEN (auto, always or never) as check takes it.\n"
        "--watch builds again every time SOURCE is saved, printing the diagnostics each\n"
        "time, until interrupted; a save with errors leaves DIR as it was.\n"
        "--po FILE builds the translation that the PO file FILE makes of SOURCE: prose\n"
        "wrapped anew to 79 columns, laid-out lines as translated (each must fit). A\n"
        "message untranslated or fuzzy shows the source's text and is a warning; what\n"
        "is wrong in a translation is reported at FILE:LINE:COL. With --watch a save\n"
        "of either file builds again.\n"
        "Exit status: 0 built, 2 the source has errors, unreadable or unwritable."};

}  // namespace kv::kvhc
