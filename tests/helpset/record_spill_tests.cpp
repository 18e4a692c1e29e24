// A source compiled as it is read (its records set aside, KV.HLP read back from them in the
// index's order) against the same source compiled whole in memory; and the set-aside records'
// reads and truncation.
#include "helpset/record_spill.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpset/format.h"
#include "helpset/help_set.h"
#include "support/temp_dir.h"

namespace kv::helpset {
namespace {

using kv::testing::TempDir;

std::string Lines(const std::string& prefix, int count) {
  std::string text;
  for (int line = 1; line <= count; ++line) text += prefix + " " + std::to_string(line) + "\n";
  return text;
}

// Every byte of `file`, read in pieces of `piece` bytes.
std::string ReadAll(const pc::ByteSource& file, std::size_t piece) {
  std::string bytes;
  std::vector<char> buffer(piece);
  for (std::int64_t at = 0; at < file.size();) {
    const std::size_t got = file.ReadAt(at, buffer.data(), piece);
    if (got == 0) break;
    bytes.append(buffer.data(), got);
    at += static_cast<std::int64_t>(got);
  }
  return bytes;
}

// Sources whose texts come out of the index's order, with errors (a section that does not fit
// the help file, one whose header is wrong, a tab), escaped lines, drawings with words, a byte
// order mark and carriage returns: compiled as they are read, everything is as compiled whole.
TEST(CompileSourceLines, GivesWhatTheWholeSourceCompiledGives) {
  const std::string drawing = "┌──┐\n└──┘\n@alt A box.\n";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"texts out of order", "@group 2 option 1\n" + Lines("zoom option", 30) +
                                 "@group 1 overview\n" + drawing + Lines("draw", 3) +
                                 "@group 2 overview\n@@at the start\n" + Lines("zoom", 5)},
      {"a text too long to page among texts that fit",
       "@group 3 overview\nfirst\n@group 1 overview\n" + Lines("long", 32760) +
           "@group 2 overview\n" + drawing + "after\n"},
      {"texts past the last record, and a tab",
       "@group 1 overview\n" + Lines("one", 20000) + "@group 2 overview\n" + Lines("two", 20000) +
           "@group 4 overview\nsmall\n\tbad\n@group 99 overview\nx\n" + "@group 3 overview\n" +
           drawing},
      {"a byte order mark and carriage returns",
       "\xEF\xBB\xBF@group 1 overview\r\n@@at\r\nplain\r\n\r\n@end\r\n@group 2 overview\r\nz"},
      {"no text at all", "@# nothing\n"},
  };
  TempDir dir;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const std::filesystem::path path = dir.path() / "source.txt";
    kv::testing::WriteFile(path, test.text);
    const CompiledSource whole = CompileSource(test.text);
    const CompiledSource read = CompileSourceLines(path.string());
    ASSERT_NE(read.help_file, nullptr);
    EXPECT_EQ(ReadAll(*read.help_file, 4096), whole.files.help_bytes);
    EXPECT_EQ(ReadAll(*read.help_file, 7 * format::kRecordLength + 3), whole.files.help_bytes);
    EXPECT_EQ(read.files.index_text, whole.files.index_text);
    EXPECT_EQ(read.files.alternatives_text, whole.files.alternatives_text);
    EXPECT_EQ(read.files.order, whole.files.order);
    EXPECT_EQ(read.record_lines, whole.record_lines);
    EXPECT_EQ(read.entry_lines, whole.entry_lines);
    EXPECT_EQ(read.escaped_lines, whole.escaped_lines);
    ASSERT_EQ(read.parsed.diagnostics.size(), whole.parsed.diagnostics.size());
    for (std::size_t at = 0; at < whole.parsed.diagnostics.size(); ++at) {
      EXPECT_EQ(FormatDiagnostic("s", read.parsed.diagnostics[at]),
                FormatDiagnostic("s", whole.parsed.diagnostics[at]));
    }
  }
}

// Records set aside read back from any offset, across the file's chunks, and let go from a
// record on: the records after it are those added since.
TEST(RecordSpill, ReadsBackWhatWasSetAsideAndLetsGoFromARecordOn) {
  TempDir dir;
  RecordSpill spill(dir.path());
  std::string expected;
  for (int line = 0; line < 2000; ++line) {
    const std::string text = "line " + std::to_string(line);
    spill.Add(text);
    AppendRecord(expected, text);
  }
  spill.Truncate(1500);  // past the first chunk written to the file
  expected.resize(1500 * format::kRecordLength);
  spill.Truncate(1700);  // nothing to let go
  for (int line = 0; line < 10; ++line) {
    spill.Add("again " + std::to_string(line));
    AppendRecord(expected, "again " + std::to_string(line));
  }
  spill.Truncate(1505);  // within what is not yet written
  expected.resize(1505 * format::kRecordLength);
  spill.Add("last");
  AppendRecord(expected, "last");
  ASSERT_EQ(spill.size(), 1506u);
  std::string read(expected.size(), '\0');
  spill.ReadAt(0, read.data(), read.size());
  EXPECT_EQ(read, expected);
  std::string middle(1000, '\0');
  spill.ReadAt(65000, middle.data(), middle.size());
  EXPECT_EQ(middle, expected.substr(65000, 1000));
}

}  // namespace
}  // namespace kv::helpset
