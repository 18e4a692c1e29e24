/*
 * Walks the group table and writes, for each row that does not return to the host, an @group
 * header with an overview placeholder, then one section for each option number from 1 to the row's
 * option_count. OptionLabel words an option's placeholder from the group's menu lines, while the
 * section header takes its mnemonic from data::OptionMnemonic. Everything is appended to one
 * string in table order.
 */
#include "tools/kvhc/help_skeleton.h"

#include "data/group_table.h"
#include "data/menu_table.h"
#include "helpset/format.h"
#include "tools/kvhc/help_export.h"

namespace kv::kvhc {

namespace {

// "ALIN ( straight lines )", or with a continuation line "MAKE / SYM ( make symbol )"; the
// names alone with `describe` false.
std::string OptionLabel(const data::OptionMenu& menu, std::int16_t option_number, bool describe) {
  std::string label;
  std::int16_t option = 0;
  for (const data::OptionLine& line : menu.lines) {
    // Only numbered lines advance the count, so an unnumbered line belongs to the option above it:
    // of three lines numbered, unnumbered, numbered, option 1 takes the first two and option 2 the
    // third.
    if (line.numbered) ++option;
    if (option != option_number) continue;
    std::string_view name = data::Mnemonic(line);
    std::string_view rest = line.text.substr(line.text.find(name) + name.size());
    std::size_t start = rest.find_first_not_of(' ');
    if (!label.empty()) label += " / ";
    label += name;
    if (describe && start != std::string_view::npos) {
      label += ' ';
      label += rest.substr(start);
    }
  }
  return label;
}

}  // namespace

std::string SkeletonSource() {
  std::string source =
      "@# A help source for KORVELIN: one section for each text, under its header.\n"
      "@# Replace each placeholder with the help text, as the viewer is to show it: at most\n"
      "@# 79 columns a line; a page shows 23 lines, and longer texts are paged with ENTER.\n"
      "@# Build with:  kvhc build SOURCE -o DIR      Check with:  kvhc check DIR\n";
  for (const data::GroupRow& row : data::kGroupTable) {
    if (row.shows == data::GroupShows::kReturnToHost) continue;
    const std::string group = std::to_string(row.group);
    const std::string command = CommandName(row.group);
    const std::string named = command.empty() ? "group " + group : command;
    source += "\n@group " + group + " overview\n" + named + ": the overview of group " + group +
              (row.option_count == 0 ? ", which has no options" : "") + ". Write it here.\n";
    // A group without a menu still gets its overview; the null test in the loop skips its options.
    const data::OptionMenu* menu = data::FindOptionMenu(row.group);
    for (std::int16_t option = 1; menu != nullptr && option <= row.option_count; ++option) {
      const std::string placeholder =
          ": option " + std::to_string(option) + " of " + named + ". Write its help here.";
      std::string line = OptionLabel(*menu, option, true) + placeholder;
      // The names alone are used when the descriptions would make the line longer than a text
      // field, since Utf8LineToCp437 refuses such a line.
      if (line.size() > format::kTextFieldLength)
        line = OptionLabel(*menu, option, false) + placeholder;
      source += "\n@group " + group + " option " + std::to_string(option) + " " +
                std::string(data::OptionMnemonic(row.group, option)) + "\n" + line + "\n";
    }
  }
  return source;
}

}  // namespace kv::kvhc
