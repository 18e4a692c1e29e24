// kvhc block: a handover block written for a group and drive, or shown field by field.
#include "tools/kvhc/command.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "data/drive_selector.h"
#include "helpset/pair.h"
#include "pc/handover_block.h"
#include "system/io.h"
#include "tools/kvhc/block_report.h"

namespace kv::kvhc {

namespace {

constexpr std::string_view kOptionalFile[] = {"[FILE]"};
// Block takes its defaults from its own initial values, not from default_value here, so a default
// changed in one place has to change in the other. The limits for --group are those of the signed
// 16-bit word that holds it.
constexpr Flag kBlockFlags[] = {
    {.name = "--group",
     .value = "N",
     .repeatable = false,
     .lowest = -32768,
     .highest = 32767,
     .default_value = "1"},
    {.name = "--drive",
     .value = "1|2",
     .repeatable = false,
     .lowest = data::kCurrentDrive,
     .highest = data::kDriveB,
     .default_value = "1"},
};

// The block at `path`, only read; "-" is standard input.
pc::HandoverBlock::FileBytes ReadBlock(const std::string& path) {
  // Both branches must return the same pair: the leading bytes for the report and the size of the
  // whole input.
  if (path != kStandardInput) return pc::HandoverBlock::ReadOnly(path);
  std::string text;
  constexpr std::size_t kMostRead = 1u << 20;
  if (!system::ReadToEnd(STDIN_FILENO, text, kMostRead)) {
    throw system::FileError("reading standard input: " + std::string(std::strerror(errno)));
  }
  // The size is taken before the cut below, so the report still gives the full length of a longer
  // input. Taking the minimum also keeps a short input short: resizing straight to kMinimumSize
  // would pad it with zeros and hide that fields are missing.
  pc::HandoverBlock::FileBytes read{.bytes = {}, .file_size = text.size()};
  text.resize(std::min(text.size(), pc::handover::kMinimumSize));
  read.bytes.assign(text.begin(), text.end());
  return read;
}

Ending ShowBlock(const std::string& path, std::ostream& out, std::ostream& err) {
  const pc::HandoverBlock::FileBytes read = ReadBlock(path);  // a HandoverError is trouble
  BlockReport report = ReportBlock(read.bytes, read.file_size);
  // The table is printed even for a refused block, since that is when its fields are most wanted.
  // The reason follows it on `out`, while `err` gets only the verdict.
  out << report.text;
  if (report.fault) {
    Say(out, path + ": the viewer refuses this block: " + *report.fault);
    Say(err, "kvhc: " + path + " is not a handover block the viewer accepts");
    return Ending::kRefused;
  }
  Say(out, path + ": the viewer accepts this block");
  return Ending::kClean;
}

void CheckBlockUsage(const Command& command) {
  // The two sides are equal when both FILE and -o are given and when neither is, so exactly one of
  // them passes. The operand is declared optional, which leaves this rule to be checked here.
  if (command.operands.empty() == !command.output) {
    throw UsageError("block takes either -o FILE (to write a block) or FILE (to show one)");
  }
  if (!command.output && (command.Has("--group") || command.Has("--drive"))) {
    throw UsageError("--group and --drive go with -o FILE");
  }
}

Ending Block(const Invocation& invocation) {
  const Command& command = invocation.command;
  // operands[0] exists here because CheckBlockUsage has refused a command with neither -o nor
  // FILE.
  if (!command.output) return ShowBlock(command.operands[0], invocation.out, invocation.err);
  std::int16_t group = 1;
  std::int16_t drive = data::kCurrentDrive;
  if (command.Has("--group")) group = FlagNumber(command, "--group", command.Values("--group")[0]);
  if (command.Has("--drive")) drive = FlagNumber(command, "--drive", command.Values("--drive")[0]);
  std::vector<std::uint8_t> bytes = pc::HandoverBlock::Compose(group, drive);
  WriteCommandOutput(command, std::string(bytes.begin(), bytes.end()), invocation.out,
                     invocation.err, Replaces::kAny);
  return Ending::kClean;
}

}  // namespace

const CommandRow kBlockCommand = {
    .name = "block",
    .operands = kOptionalFile,
    .output = Output::kOptional,
    .flags = kBlockFlags,
    .help_sets = {},
    .check_usage = CheckBlockUsage,
    .run = Block,
    .usage = "-o FILE [--group N] [--drive 1|2]  |  kvhc block FILE",
    .summary = "write a handover block, or show one field by field",
    .details =
        "With -o: a block the viewer accepts, for command group N (default 1) and the\n"
        "help files on the current drive (--drive 1, the default) or drive B (2); every\n"
        "other word as a host leaves it at start.\n"
        "With FILE (- for standard input): every field the viewer reads or writes, by\n"
        "name, offset and value, and whether the viewer accepts the block, or why not.\n"
        "Exit status: 0 written or accepted, 1 refused, 2 unreadable or unwritable."};

}  // namespace kv::kvhc
