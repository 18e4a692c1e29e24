/*
 * Turns the bytes of a handover block into a text table and a verdict. ReportBlock walks the field
 * table, decodes each word that lies within the bytes, and has Meaning add a gloss for the command
 * group and the drive. The verdict comes separately from HandoverBlock::Refusal, so a block that
 * is refused still gets its full table.
 */
#include "tools/kvhc/block_report.h"

#include "data/drive_selector.h"
#include "data/group_table.h"
#include "pc/handover_block.h"
#include "tools/kvhc/help_export.h"

namespace kv::kvhc {

namespace {

std::string PadLeft(const std::string& text, std::size_t width) {
  // Comparing before subtracting matters: the sizes are unsigned, and text wider than the column
  // would otherwise wrap to a huge count.
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

std::string PadRight(const std::string& text, std::size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// What a CommandGroup or DriveSelector value means to the viewer.
std::string Meaning(const pc::handover::Field& field, std::int32_t value) {
  if (field.offset == pc::handover::kCommandGroup) {
    std::optional<data::GroupRow> row = data::FindGroupRow(static_cast<std::int16_t>(value));
    if (!row) return "no such group: the viewer shows what the index gives, then returns";
    if (row->shows == data::GroupShows::kReturnToHost) return "returns to the host at once";
    std::string command = CommandName(row->group);
    if (row->shows == data::GroupShows::kNoOptions) return "a group without options";
    return command + ", " + std::to_string(row->option_count) + " options";
  }
  if (field.offset == pc::handover::kDriveSelector) {
    if (value == data::kCurrentDrive) return "the current drive";
    if (value == data::kDriveB) return "drive B";
    return "neither drive: the help files are not found";
  }
  // Other fields get no gloss, and ReportBlock then leaves out the brackets.
  return {};
}

}  // namespace

BlockReport ReportBlock(std::span<const std::uint8_t> bytes, std::uintmax_t file_size) {
  BlockReport report;
  report.text = "offset  field              value  the viewer\n";
  for (const pc::handover::Field& field : pc::handover::kFields) {
    std::string value = "-";
    std::string meaning = "past the end of the block";
    // Both bytes of the word must be there; a field cut off by the end keeps the dash and the note
    // above.
    if (field.offset + 1 < bytes.size()) {
      // Words are stored low byte first. Bytes FD FF make 65533, which a signed field shows as -3.
      auto bits = static_cast<std::uint16_t>(bytes[field.offset] | (bytes[field.offset + 1] << 8));
      std::int32_t number =
          field.is_signed ? std::int32_t{static_cast<std::int16_t>(bits)} : std::int32_t{bits};
      value = std::to_string(number);
      meaning = Meaning(field, number);
    }
    // The widths keep the columns under the heading: 6 for the offset, then 17 and 7 for name and
    // value.
    report.text += PadLeft(std::to_string(field.offset), 6) + "  " +
                   PadRight(std::string(field.name), 17) + PadLeft(value, 7) + "  " +
                   std::string(field.use) + (meaning.empty() ? "" : " (" + meaning + ")") + "\n";
  }
  report.text += "size: " + std::to_string(file_size) + " bytes; the viewer reads the first " +
                 std::to_string(pc::handover::kMinimumSize) + "\n";
  report.fault = pc::HandoverBlock::Refusal(bytes);
  return report;
}

}  // namespace kv::kvhc
