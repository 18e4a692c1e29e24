// kvhc dump: a help pair written back as a source, replacing only a source kvhc dump wrote.
#include "tools/kvhc/command.h"

#include "helpset/pair.h"
#include "helpset/source.h"
#include "pc/files.h"
#include "tools/kvhc/help_check.h"
#include "tools/kvhc/help_dump.h"

namespace kv::kvhc {

namespace {

constexpr std::string_view kDirectory[] = {"DIR"};
constexpr Flag kForce[] = {{.name = "--force", .value = {}, .repeatable = false}};

// The pair is two files of a directory: standard input cannot hold them.
void CheckDirectory(const Command& command) {
  if (command.operands[0] == kStandardInput) {
    throw UsageError(
        "dump reads KV.HLP and KV.IDX from a directory: standard input (-) cannot "
        "hold the two of them");
  }
}

Ending Dump(const Invocation& invocation) {
  const Command& command = invocation.command;
  std::ostream& err = invocation.err;
  const std::string& directory = command.operands[0];
  helpset::HelpPairPaths paths = helpset::FindHelpPair(directory);
  const std::filesystem::path inputs[] = {paths.help, paths.index};
  helpset::HelpIndex index = helpset::ReadHelpIndexFile(paths.index);
  pc::RecordFile records(paths.help, format::kRecordLength);
  const DumpPlan dump = PlanDump(index, records);
  for (const Finding& note : dump.notes) Say(err, FormatFinding(paths, note));
  for (const Finding& error : dump.errors) Say(err, FormatFinding(paths, error));
  if (!dump.errors.empty()) {
    Say(err, "kvhc: the viewer fails on texts of " + directory + "; nothing written");
    return Ending::kRefused;
  }
  // Each text is read from KV.HLP as it is written out, so that the pair is never held whole.
  WriteCommandOutput(
      command,
      [&](std::ostream& source) { WriteDumpedSource(dump, records, kDumpComment, source); },
      invocation.out, err, Replaces::kOwnOrWithForce, inputs);
  return Ending::kClean;
}

}  // namespace

const CommandRow kDumpCommand = {
    .name = "dump",
    .operands = kDirectory,
    .output = Output::kRequired,
    .flags = kForce,
    .help_sets = {},
    .check_usage = CheckDirectory,
    .run = Dump,
    .usage = "DIR -o SOURCE [--force]",
    .summary = "write the help source of DIR/KV.HLP and DIR/KV.IDX",
    .details =
        "SOURCE - writes to standard output. Entries the viewer never shows are reported\n"
        "on standard error. A pair on which the viewer fails is refused and nothing is\n"
        "written. An existing SOURCE is replaced only when kvhc dump wrote it (its first\n"
        "line says so) or --force is given.\n"
        "Exit status: 0 written, 1 refused, 2 unreadable or unwritable."};

}  // namespace kv::kvhc
