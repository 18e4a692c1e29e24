// kvhc block: a handover block written for a group and drive, or shown field by field.
#include "tools/kvhc/command.h"

#include "data/drive_selector.h"
#include "platform/handover_block.h"
#include "tools/kvhc/block_report.h"
#include "tools/kvhc/help_files.h"

namespace kv::kvhc {

namespace {

constexpr std::string_view kOptionalFile[] = {"[FILE]"};
constexpr Flag kBlockFlags[] = {{.name = "--group", .value = "N", .repeatable = false},
                                {.name = "--drive", .value = "1|2", .repeatable = false}};

int ShowBlock(const std::string& path, std::ostream& out, std::ostream& err) {
  platform::HandoverBlock::FileBytes read;
  try {
    read = platform::HandoverBlock::ReadOnly(path);
  } catch (const platform::HandoverError& error) {
    throw FileError(error.what());
  }
  BlockReport report = ReportBlock(read.bytes, read.file_size);
  out << report.text;
  if (report.fault) {
    Say(out, path + ": the viewer refuses this block: " + *report.fault);
    Say(err, "kvhc: " + path + " is not a handover block the viewer accepts");
    return exit_status::kProblems;
  }
  Say(out, path + ": the viewer accepts this block");
  return exit_status::kClean;
}

int Block(const Command& command, std::ostream& out, std::ostream& err) {
  if (command.operands.empty() == !command.output) {
    throw UsageError("block takes either -o FILE (to write a block) or FILE (to show one)");
  }
  if (!command.output) {
    if (command.Has("--group") || command.Has("--drive")) {
      throw UsageError("--group and --drive go with -o FILE");
    }
    return ShowBlock(command.operands[0], out, err);
  }
  std::int16_t group = 1;
  std::int16_t drive = data::kCurrentDrive;
  if (command.Has("--group")) {
    group = NumberOption(command.Values("--group")[0], "--group", -32768, 32767);
  }
  if (command.Has("--drive"))
    drive =
        NumberOption(command.Values("--drive")[0], "--drive", data::kCurrentDrive, data::kDriveB);
  std::vector<std::uint8_t> bytes = platform::HandoverBlock::Compose(group, drive);
  WriteCommandOutput(command, std::string(bytes.begin(), bytes.end()), out, Replaces::kAny);
  return exit_status::kClean;
}

}  // namespace

const CommandRow kBlockCommand = {
    .name = "block",
    .operands = kOptionalFile,
    .output = Output::kOptional,
    .flags = kBlockFlags,
    .run = Block,
    .usage = "-o FILE [--group N] [--drive 1|2]  |  kvhc block FILE",
    .summary = "write a handover block, or show one field by field",
    .details =
        "With -o: a block the viewer accepts, for command group N (default 1) and the\n"
        "help files on the current drive (--drive 1, the default) or drive B (2); every\n"
        "other word as a host leaves it at start.\n"
        "With FILE: every field the viewer reads or writes, by name, offset and value,\n"
        "and whether the viewer accepts the block, or why not.\n"
        "Exit status: 0 written or accepted, 1 refused, 2 unreadable or unwritable."};

}  // namespace kv::kvhc
