// The GroupTable: for each host command group 1 to 18, what the group dispatch shows and the
// OptionBase and option count of its menu. Constant data only; nothing here depends on the
// rest of the program.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace kv::data {

enum class GroupShows : std::uint8_t {
  kOptionMenu,    // ShowOptionMenu with the group's OptionMenu
  kNoOptions,     // ShowNoOptions: only Escape is accepted
  kReturnToHost,  // groups 11 and 12: back to the host before any file is opened
};

struct GroupRow {
  std::int16_t group;
  GroupShows shows;
  std::int16_t option_base;
  std::int16_t option_count;
};

inline constexpr std::array<GroupRow, 18> kGroupTable = {{
    {.group = 1, .shows = GroupShows::kOptionMenu, .option_base = 18, .option_count = 8},
    {.group = 2, .shows = GroupShows::kOptionMenu, .option_base = 18, .option_count = 4},
    {.group = 3, .shows = GroupShows::kNoOptions, .option_base = 0, .option_count = 0},
    {.group = 4, .shows = GroupShows::kOptionMenu, .option_base = 20, .option_count = 3},
    {.group = 5, .shows = GroupShows::kOptionMenu, .option_base = 23, .option_count = 2},
    {.group = 6, .shows = GroupShows::kOptionMenu, .option_base = 22, .option_count = 4},
    {.group = 7, .shows = GroupShows::kOptionMenu, .option_base = 24, .option_count = 2},
    {.group = 8, .shows = GroupShows::kOptionMenu, .option_base = 18, .option_count = 3},
    {.group = 9, .shows = GroupShows::kOptionMenu, .option_base = 23, .option_count = 5},
    {.group = 10, .shows = GroupShows::kOptionMenu, .option_base = 24, .option_count = 3},
    {.group = 11, .shows = GroupShows::kReturnToHost, .option_base = 0, .option_count = 0},
    {.group = 12, .shows = GroupShows::kReturnToHost, .option_base = 0, .option_count = 0},
    {.group = 13, .shows = GroupShows::kOptionMenu, .option_base = 28, .option_count = 5},
    {.group = 14, .shows = GroupShows::kOptionMenu, .option_base = 27, .option_count = 8},
    {.group = 15, .shows = GroupShows::kOptionMenu, .option_base = 32, .option_count = 2},
    {.group = 16, .shows = GroupShows::kOptionMenu, .option_base = 22, .option_count = 3},
    {.group = 17, .shows = GroupShows::kOptionMenu, .option_base = 32, .option_count = 2},
    {.group = 18, .shows = GroupShows::kNoOptions, .option_base = 0, .option_count = 0},
}};

// The command groups that have a row: the only groups the viewer shows help for, and so the only
// ones a help author writes texts for.
inline constexpr std::int16_t kFirstGroup = kGroupTable.front().group;
inline constexpr std::int16_t kLastGroup = kGroupTable.back().group;

// CommandGroup 0: the start-up opens the help text file, ShowHelp shows nothing for it, and the
// dispatch, finding no row, returns to the host.
inline constexpr std::int16_t kNoHelpGroup = 0;

// The row of a command group, or nothing for a value without a row (0, negatives, above 18).
constexpr std::optional<GroupRow> FindGroupRow(std::int16_t group) {
  for (const GroupRow& row : kGroupTable) {
    if (row.group == group) return row;
  }
  return std::nullopt;
}

// Groups 11 and 12: the start-up sends them back to the host before any file is opened.
constexpr bool ReturnsToHostAtOnce(std::int16_t group) {
  std::optional<GroupRow> row = FindGroupRow(group);
  return row && row->shows == GroupShows::kReturnToHost;
}

// The OptionKey the index is searched for: OptionBase + option number, both 0 for the overview.
constexpr std::int16_t OptionKey(std::int16_t option_base, std::int16_t option_number) {
  return static_cast<std::int16_t>(option_base + option_number);
}

// The OptionKey of a group's overview (option number 0) or of one of its options.
constexpr std::int16_t OptionKeyOf(const GroupRow& row, std::int16_t option_number) {
  return option_number == 0 ? std::int16_t{0} : OptionKey(row.option_base, option_number);
}

// The same for a group by its number; a number without a row has OptionBase 0.
constexpr std::int16_t OptionKeyOf(std::int16_t group, std::int16_t option_number) {
  std::optional<GroupRow> row = FindGroupRow(group);
  return row ? OptionKeyOf(*row, option_number) : OptionKey(0, option_number);
}

// Whether `key` is the OptionKey of one of the row's options (never of the overview).
constexpr bool IsOptionKeyOf(const GroupRow& row, std::int16_t key) {
  return key > row.option_base && key <= row.option_base + row.option_count;
}

}  // namespace kv::data
