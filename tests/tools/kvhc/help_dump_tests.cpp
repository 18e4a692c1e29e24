#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "helpset/pair.h"
#include "helpset/source.h"
#include "support/temp_dir.h"
#include "tools/kvhc/help_check.h"
#include "tools/kvhc/help_dump.h"

namespace kv::kvhc {
namespace {

using TestDir = kv::testing::TempDir;

void WritePair(const TestDir& dir, const helpset::HelpFiles& files) {
  dir.Write(std::string(format::kHelpFileName), files.help_bytes);
  dir.Write(std::string(format::kIndexFileName), files.index_text);
}

helpset::HelpFiles Compile(const std::string& source) {
  helpset::ParsedSource parsed = helpset::ParseHelpSource(source);
  EXPECT_FALSE(parsed.HasErrors());
  return helpset::LayOutHelpFiles(parsed.sections);
}

// Dumps the pair in `dir` and compiles the dumped source again. The source written as the
// records are read is the one written from the sections held whole.
helpset::HelpFiles DumpAndRebuild(const TestDir& dir, std::vector<Finding>* notes = nullptr) {
  helpset::HelpIndex index = helpset::ReadHelpIndexFile(dir / "KV.IDX");
  pc::RecordFile records(dir / "KV.HLP", format::kRecordLength);
  DumpResult dump = DumpHelpPair(index, records);
  EXPECT_TRUE(dump.errors.empty());
  if (notes != nullptr) *notes = dump.notes;
  const std::string source = helpset::WriteHelpSource(dump.sections, "dumped");
  std::ostringstream streamed;
  WriteDumpedSource(PlanDump(index, records), records, "dumped", streamed);
  EXPECT_EQ(streamed.str(), source);
  return Compile(source);
}

// What the viewer draws for every lookup it can make, record by record.
std::vector<std::vector<std::string>> EveryLookupShows(const TestDir& dir) {
  helpset::HelpIndex index = helpset::ReadHelpIndexFile(dir / "KV.IDX");
  pc::RecordFile records(dir / "KV.HLP", format::kRecordLength);
  std::vector<std::vector<std::string>> shown;
  for (const helpset::ViewerLookup& lookup : helpset::AllViewerLookups(index.entries)) {
    shown.push_back(helpset::ShownLines(lookup.found.entry, records));
  }
  return shown;
}

TEST(RoundTrip, SampleHelpSetIsCleanCompleteAndDumpsByteForByte) {
  std::string source = kv::testing::ReadFile(KV_SAMPLE_HELP_SOURCE);
  helpset::ParsedSource parsed = helpset::ParseHelpSource(source);
  ASSERT_TRUE(parsed.diagnostics.empty())
      << helpset::FormatDiagnostic("sample", parsed.diagnostics[0]);

  // Every overview and option text, and the lengths the pager must be tried with.
  EXPECT_EQ(parsed.sections.size(), 16u + 54u);
  std::set<std::size_t> lengths;
  bool has_box_drawing = false;
  for (const helpset::HelpSection& section : parsed.sections) {
    lengths.insert(section.lines.size());
    for (const std::string& line : section.lines) {
      has_box_drawing |= line.find_first_of("\xB3\xBA\xC4\xCD\xDA\xC9") != std::string::npos;
    }
  }
  EXPECT_TRUE(lengths.contains(23));
  EXPECT_TRUE(lengths.contains(24));
  EXPECT_TRUE(lengths.contains(47));  // three pages
  EXPECT_TRUE(lengths.contains(70));  // four pages
  EXPECT_LE(*lengths.begin(), 5u);
  EXPECT_TRUE(has_box_drawing);

  TestDir dir;
  helpset::HelpFiles built = helpset::LayOutHelpFiles(parsed.sections);
  WritePair(dir, built);
  EXPECT_TRUE(
      CheckHelpPair(helpset::ReadHelpIndexFile(dir / "KV.IDX"), built.help_bytes.size()).empty());
  helpset::HelpFiles rebuilt = DumpAndRebuild(dir);
  EXPECT_EQ(rebuilt.index_text, built.index_text);
  EXPECT_EQ(rebuilt.help_bytes, built.help_bytes);
}

TEST(RoundTrip, PairsBuiltWithWarningsDumpByteForByte) {
  // No overview for group 7, a missing option in group 1, an empty text, blank lines kept, a
  // text longer than the dump reads at a time.
  std::string long_text = "@group 2 overview\n";
  for (int line = 1; line <= 600; ++line) long_text += "line " + std::to_string(line) + "\n";
  TestDir dir;
  helpset::HelpFiles built = Compile(long_text +
                                     "\n@end\n"
                                     "@group 7 option 2\nidentify\n"
                                     "@group 7 option 1\nwindow\n"
                                     "@group 1 overview\n@@ draw\n\n@end\n"
                                     "@group 1 option 8 WIDE\n"
                                     "@group 1 option 1\n\xE2\x90\x80 nul and \xC2\xA0 no-break\n");
  WritePair(dir, built);
  helpset::HelpFiles rebuilt = DumpAndRebuild(dir);
  EXPECT_EQ(rebuilt.index_text, built.index_text);
  EXPECT_EQ(rebuilt.help_bytes, built.help_bytes);
}

TEST(RoundTrip, ForeignPairWithEntriesOutOfOrderShowsTheSame) {
  TestDir dir;
  std::string records;
  for (int r = 1; r <= 16; ++r) {
    std::string line = "record " + std::to_string(r);
    line.resize(79, ' ');
    records += line + static_cast<char>(r);  // the last byte is not looked at
  }
  dir.Write("KV.HLP", records);
  dir.Write("KV.IDX",
            "2,20,1,2 2,0,3,1 2,22,4,1\n"    // group 2 starts with an option's key
            "1,0,5,2\n1,21,7,1\n1,19,8,2\n"  // options out of order
            "1,21,10,1\n"                    // duplicate: never shown
            "9,0,11,1\n"
            "1,22,12,1\n"            // a second run of group 1: never shown
            "3,-1,13,1\n3,0,14,0\n"  // a negative first key
            "6,0,15,-4\n"            // a negative line count: nothing shown
            "40,0,1,1\n");           // no command group
  std::vector<std::vector<std::string>> before = EveryLookupShows(dir);

  std::vector<Finding> notes;
  helpset::HelpFiles rebuilt = DumpAndRebuild(dir, &notes);
  std::vector<std::string> reported;
  for (const Finding& note : notes) {
    reported.push_back(FormatFinding({.help = "KV.HLP", .index = "KV.IDX"}, note));
  }
  EXPECT_EQ(reported, (std::vector<std::string>{
                          "KV.IDX: entry 2: left out, the viewer never shows it: key 0 is not "
                          "above key 20 of the run's first entry (entry 1), which the lookup "
                          "takes for every key up to 20",
                          "KV.IDX: entry 7: left out, the viewer never shows it: key 21 repeats "
                          "entry 5 of the same run; the lookup takes the first",
                          "KV.IDX: entry 9: left out, the viewer never shows it: a second run of "
                          "group 1; the lookup reads only its first run, entries 4 to 7",
                          "KV.IDX: entry 10: left out, the viewer never shows it: the run's "
                          "first entry has key -1, below 0: the lookup takes it only for a key "
                          "without an entry of its own, and every key of group 3 has one",
                          "KV.IDX: entry 13: left out, the viewer never shows it: group 40 is "
                          "outside 1 to 18; no command group shows it",
                          "KV.HLP: records 14 to 16 left out: no index entry refers to them"}));

  TestDir again;
  WritePair(again, rebuilt);
  EXPECT_EQ(EveryLookupShows(again), before);
}

}  // namespace
}  // namespace kv::kvhc
