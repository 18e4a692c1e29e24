/*
 * Tests how help sections are laid out as the pair KV.HLP and KV.IDX, and how a pair that the
 * viewer would show wrong is reported. The layout test compares the index text and the record
 * bytes, then reads the index back and searches it for each section. The check test changes a
 * clean index one case at a time, turns it into text, reads it back and compares the formatted
 * findings with the expected ones. No file is written: the check gets the parsed index and a byte
 * count for KV.HLP. The helpers locate entries by their place in the clean index, so changes that
 * shift entries must follow the lookups they would upset.
 */
#include "tools/kvhc/help_check.h"

#include <gtest/gtest.h>

#include <functional>

#include "data/group_table.h"
#include "helpset/pair.h"

namespace kv::kvhc {
namespace {

using format::HelpIndexEntry;

// Both tests take their index through the real reader, so a malformed tail meets the same parsing
// as whole entries. The reader has to accept two separators here: IndexText puts spaces between
// numbers, LayOutHelpFiles puts commas.
helpset::HelpIndex ReadIndexText(const std::string& text) {
  pc::NumberReader numbers(std::make_unique<pc::StringByteStream>(text));
  return helpset::ReadHelpIndex(numbers);
}

// Writes four numbers a line in the order the index holds them: group, key, first record, line
// count. Group 1's overview in the clean index becomes "1 0 1 1".
std::string IndexText(const std::vector<HelpIndexEntry>& entries) {
  std::string text;
  for (const HelpIndexEntry& e : entries) {
    text += std::to_string(e.group) + " " + std::to_string(e.option_key) + " " +
            std::to_string(e.first_record) + " " + std::to_string(e.line_count) + "\n";
  }
  return text;
}

TEST(HelpLayout, PutsEachGroupTogetherWithItsOverviewFirst) {
  // Sections out of order, groups interleaved, as an author may write them.
  std::vector<helpset::HelpSection> sections = {
      {.group = 2,
       .option_number = 4,
       .lines = {"zoom size"},
       .header_line = 1,
       .source_lines = {},
       .alternatives = {}},
      {.group = 1,
       .option_number = 3,
       .lines = {"rect 1", "rect 2"},
       .header_line = 2,
       .source_lines = {},
       .alternatives = {}},
      {.group = 2,
       .option_number = 0,
       .lines = {"zoom"},
       .header_line = 3,
       .source_lines = {},
       .alternatives = {}},
      {.group = 1,
       .option_number = 0,
       .lines = {"draw"},
       .header_line = 4,
       .source_lines = {},
       .alternatives = {}},
      {.group = 8,
       .option_number = 1,
       .lines = {},
       .header_line = 5,
       .source_lines = {},
       .alternatives = {}},
  };
  helpset::HelpFiles files = helpset::LayOutHelpFiles(sections);
  EXPECT_EQ(files.index_text, "1,0,1,1\n1,21,2,2\n2,0,4,1\n2,22,5,1\n8,19,6,0\n");
  ASSERT_EQ(files.help_bytes.size(), 5u * 80);
  // Record 2 starts at byte 80: 6 characters of text, 73 spaces and the line feed make 80.
  EXPECT_EQ(files.help_bytes.substr(80, 80), "rect 1" + std::string(73, ' ') + "\n");

  // The viewer's search finds each section's own text.
  helpset::HelpIndex index = ReadIndexText(files.index_text);
  for (const helpset::HelpSection& section : sections) {
    SCOPED_TRACE(section.header_line);
    // Made anew for each section, so no search depends on what an earlier one read.
    helpset::EntryNumbers numbers(index.entries);
    std::int16_t key = data::OptionKeyOf(section.group, section.option_number);
    helpset::HelpIndexLookup found = helpset::SearchHelpIndex(numbers, section.group, key);
    ASSERT_GT(found.entry_number, 0);
    // A found entry is not proof enough: for an option without text the lookup can answer with the
    // group's first entry, so the key has to match too.
    EXPECT_EQ(found.entry.option_key, key);
    EXPECT_EQ(found.entry.line_count, static_cast<std::int16_t>(section.lines.size()));
  }
}

// A clean index: every group's overview and options, one record each, in order.
std::vector<HelpIndexEntry> CleanEntries() {
  std::vector<HelpIndexEntry> entries;
  // Counts up by one for each entry, so entry n stands on record n and the clean index needs
  // exactly as many records as it has entries.
  std::int16_t record = 1;
  for (const data::GroupRow& row : data::kGroupTable) {
    // Groups that return to the host have no help, and an entry for one would itself be a finding,
    // as the case with group 11 shows.
    if (row.shows == data::GroupShows::kReturnToHost) continue;
    // Number 0 is the overview, hence the <=: a group with 8 options gets 9 entries, and one
    // without options gets its overview alone.
    for (std::int16_t number = 0; number <= row.option_count; ++number) {
      const std::int16_t key = data::OptionKeyOf(row, number);
      entries.push_back(
          {.group = row.group, .option_key = key, .first_record = record++, .line_count = 1});
    }
  }
  return entries;
}

// The index position (from 1) of a group's entry with `key` in the clean index.
int EntryOf(std::int16_t group, std::int16_t key) {
  // Searches a fresh clean index, not the changed one, so an entry can still be named by its old
  // key after a case has overwritten that key.
  std::vector<HelpIndexEntry> entries = CleanEntries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].group == group && entries[i].option_key == key) return static_cast<int>(i) + 1;
  }
  // Entry and Erase subtract 1 from the position without testing for 0, so they may be called just
  // for a group and key that the clean index has.
  return 0;
}

// The position is right only while nothing before the entry has been inserted or erased. The
// reference ends with the next insertion that makes the vector grow.
HelpIndexEntry& Entry(std::vector<HelpIndexEntry>& entries, std::int16_t group, std::int16_t key) {
  return entries[static_cast<std::size_t>(EntryOf(group, key) - 1)];
}

// Moves every later entry down by one, so several erasures in one case have to run from the back
// to the front.
void Erase(std::vector<HelpIndexEntry>& entries, std::int16_t group, std::int16_t key) {
  entries.erase(entries.begin() + EntryOf(group, key) - 1);
}

// One case: what is done to the clean pair, and the findings expected from it in order. Each
// expected text is a beginning, so it may leave out the rest of the message.
struct BrokenPair {
  std::string name;
  std::function<void(std::vector<HelpIndexEntry>&)> change;
  // Carries what a list of whole entries cannot, such as an entry cut off after two of its four
  // numbers.
  std::string index_tail;      // raw index text after the entries
  std::uintmax_t extra_bytes;  // added to KV.HLP's size
  std::vector<std::string> findings;
};

TEST(HelpCheck, ReportsWhatTheViewerShowsWrong) {
  // Some expected texts spell out numbers that follow from this count, such as 70, 71 and 5640,
  // and must change with the group table.
  const int entries = static_cast<int>(CleanEntries().size());  // 70
  const std::string after = std::to_string(entries + 1);
  const BrokenPair cases[] = {
      {.name = "clean", .change = [](auto&) {}, .index_tail = "", .extra_bytes = 0, .findings = {}},
      {.name = "second run of a group",
       .change =
           [](auto& e) {
             // Lands behind the last group as entry 71, apart from entries 1 to 9, and so starts a
             // second run of group 1.
             e.push_back({.group = 1, .option_key = 19, .first_record = 1, .line_count = 1});
           },
       .index_tail = "",
       .extra_bytes = 0,
       .findings = {"KV.IDX: entry " + after +
                    ": never shown: a second run of group 1; the lookup "
                    "reads only its first run, entries 1 to 9"}},
      {.name = "first entry's key not below the entries behind it",
       .change = [](auto& e) { Entry(e, 2, 0).option_key = 20; },
       .index_tail = "",
       .extra_bytes = 0,
       .findings = {"KV.IDX: entry 11: never shown: key 19 is not above key 20 of the run's "
                    "first entry (entry 10), which the lookup takes for every key up to 20",
                    "KV.IDX: entry 12: never shown: key 20 repeats the key of the run's first "
                    "entry (entry 10)",
                    "KV.IDX: group 2: no overview: the viewer shows entry 10, of key 20, as the "
                    "overview",
                    "KV.IDX: group 2: option 1 ORGN (key 19) has no text; the viewer shows entry "
                    "10 instead"}},
      {.name = "duplicate key in a run",
       .change = [](auto& e) { Entry(e, 4, 23) = Entry(e, 4, 22); },
       .index_tail = "",
       .extra_bytes = 0,
       .findings = {"KV.IDX: entry " + std::to_string(EntryOf(4, 23)) +
                        ": never shown: key 22 "
                        "repeats entry " +
                        std::to_string(EntryOf(4, 22)) + " of the same run",
                    "KV.IDX: group 4: option 3 SET (key 23) has no text; the viewer shows entry " +
                        std::to_string(EntryOf(4, 0)) + ", the overview, instead"}},
      {.name = "groups outside 1 to 18 and groups 11 and 12",
       .change =
           [](auto& e) {
             // Record 1 with one line is valid for all three, so the group number is the one thing
             // wrong with each.
             e.push_back({.group = 25, .option_key = 0, .first_record = 1, .line_count = 1});
             e.push_back({.group = 11, .option_key = 0, .first_record = 1, .line_count = 1});
             e.push_back({.group = -3, .option_key = 0, .first_record = 1, .line_count = 1});
           },
       .index_tail = "",
       .extra_bytes = 0,
       .findings = {"KV.IDX: entry 71: never shown: group 25 is outside 1 to 18",
                    "KV.IDX: entry 72: never shown: group 11 returns to the host without help",
                    "KV.IDX: entry 73: never shown: group -3 is outside 1 to 18"}},
      {.name = "keys no menu option forms",
       .change =
           [](auto& e) {
             // Must come before the insertion, which moves group 5 back by one; afterwards the
             // same call would reach key 24.
             Entry(e, 5, 25).option_key = 40;
             // EntryOf counts from 1, so this iterator points just behind group 3's overview. The
             // new entry takes the next position, and the expected texts add 1 for that shift.
             e.insert(e.begin() + EntryOf(3, 0),
                      {.group = 3, .option_key = 5, .first_record = 1, .line_count = 1});
           },
       .index_tail = "",
       .extra_bytes = 0,
       .findings = {"KV.IDX: entry " + std::to_string(EntryOf(3, 0) + 1) +
                        ": never shown: group 3 has no options",
                    "KV.IDX: entry " + std::to_string(EntryOf(5, 25) + 1) +
                        ": never shown: key 40 is no option of group 5, whose menu forms keys 24 "
                        "to 25",
                    "KV.IDX: group 5: option 2 IDEN (key 25) has no text"}},
      {.name = "no overview, and a group with no entry",
       .change =
           [](auto& e) {
             // Group 18 goes first because it lies behind group 7; the other order would leave its
             // clean position one too high.
             Erase(e, 18, 0);
             Erase(e, 7, 0);
           },
       .index_tail = "",
       .extra_bytes = 0,
       .findings = {"KV.IDX: group 7: no overview: the viewer shows entry " +
                        std::to_string(EntryOf(7, 0)) + ", of key 25, as the overview",
                    "KV.IDX: group 18: no entry in the index; the viewer shows an empty page"}},
      {.name = "records and line counts",
       .change =
           [&](auto& e) {
             Entry(e, 1, 19).first_record = static_cast<std::int16_t>(entries);  // ends one past
             Entry(e, 1, 19).line_count = 2;
             Entry(e, 1, 20).first_record = 0;
             Entry(e, 1, 21).line_count = -1;
             Entry(e, 1, 22).line_count = 0;
             // Records 6 to 32758 would also run past the 70 in KV.HLP, yet one finding is
             // expected, the one for the count.
             Entry(e, 1, 23).line_count = 32753;
           },
       .index_tail = "",
       .extra_bytes = 0,
       .findings = {"KV.IDX: entry 2: records 70 to 71 lie outside KV.HLP, which holds records 1 "
                    "to 70; the viewer fails (error 63)",
                    "KV.IDX: entry 3: record 0 lies outside KV.HLP",
                    "KV.IDX: entry 4: line count -1 is below 0; the viewer shows no line",
                    "KV.IDX: entry 5: line count 0; the viewer shows an empty page",
                    "KV.IDX: entry 6: line count 32753 is above 32752"}},
      {.name = "number outside 16 bits",
       .change = [](auto&) {},
       .index_tail = "1 0 40000 1\n",
       .extra_bytes = 0,
       .findings = {"KV.IDX: entry " + after + ": number 3 (first record) of entry " + after +
                    " is outside the 16-bit range -32768 to 32767; every lookup that reads this "
                    "far fails (error 6)"}},
      {.name = "index ends inside an entry",
       .change = [](auto&) {},
       .index_tail = "1,0\n",
       .extra_bytes = 0,
       .findings = {"KV.IDX: entry " + after + ": the index ends inside entry " + after +
                    ", after 2 of its four numbers"}},
      {.name = "text that is no number",
       .change = [](auto&) {},
       .index_tail = "1 0 1.5 1",
       .extra_bytes = 0,
       .findings = {"KV.IDX: entry " + after + ": number 3 (first record) of entry " + after +
                    " is not a decimal number"}},
      {.name = "help file size not a multiple of 80",
       .change = [](auto&) {},
       .index_tail = "",
       .extra_bytes = 40,
       .findings = {"KV.HLP: its size, 5640 bytes, is not a multiple of 80"}},
      {.name = "exactly the largest line count, all of it inside KV.HLP",
       .change =
           [](auto& e) {
             Entry(e, 1, 19).first_record = 1;
             // The limit itself is accepted: records 1 to 32752 fill the enlarged file of 80 *
             // 32752 bytes to its end.
             Entry(e, 1, 19).line_count = 32752;
           },
       .index_tail = "",
       .extra_bytes = std::uintmax_t{80} * (32752 - 70),
       .findings = {}},
      {.name = "a text that ends in the short last record, and one a record past it",
       .change =
           [](auto& e) {
             // A partial record counts as one: 5640 bytes are 70.5 records, so record 71 can be
             // shown and record 72 cannot.
             Entry(e, 1, 19).first_record = 71;  // the 40 bytes after the 70 whole records
             Entry(e, 1, 19).line_count = 1;
             Entry(e, 1, 20).first_record = 71;
             Entry(e, 1, 20).line_count = 2;
           },
       .index_tail = "",
       .extra_bytes = 40,
       .findings = {"KV.HLP: its size, 5640 bytes, is not a multiple of 80",
                    "KV.IDX: entry " + std::to_string(EntryOf(1, 20)) +
                        ": records 71 to 72 lie outside KV.HLP, which holds records 1 to 71"}},
  };
  const helpset::HelpPairPaths paths{.help = "KV.HLP", .index = "KV.IDX"};
  for (const BrokenPair& broken : cases) {
    SCOPED_TRACE(broken.name);
    // Each case starts from a new clean index, so no change carries over to the next.
    std::vector<HelpIndexEntry> changed = CleanEntries();
    broken.change(changed);
    helpset::HelpIndex index = ReadIndexText(IndexText(changed) + broken.index_tail);
    std::vector<Finding> findings =
        CheckHelpPair(index, std::uintmax_t{80} * entries + broken.extra_bytes);
    std::vector<std::string> reported;
    for (const Finding& finding : findings) reported.push_back(FormatFinding(paths, finding));
    // Stops the test on a wrong count, which keeps the loop below within both lists and lets no
    // extra finding pass unseen.
    ASSERT_EQ(reported.size(), broken.findings.size()) << ::testing::PrintToString(reported);
    // Order counts too: the finding on KV.HLP's size is expected first, then those on entries,
    // then those on groups.
    for (std::size_t i = 0; i < reported.size(); ++i) {
      EXPECT_TRUE(reported[i].starts_with(broken.findings[i])) << reported[i];
    }
  }
}

}  // namespace
}  // namespace kv::kvhc
