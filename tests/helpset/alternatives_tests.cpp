// The words of drawings: @alt in the source, KV.ALT written and read back, every malformed KV.ALT
// refused whole, and an alternative whose drawing is gone from KV.HLP left out.
#include "helpset/alternatives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "helpset/help_set.h"
#include "helpset/pair.h"
#include "helpset/source.h"
#include "pc/drives.h"

namespace kv::helpset {
namespace {

std::vector<std::string> Messages(const ParsedSource& parsed) {
  std::vector<std::string> lines;
  for (const Diagnostic& d : parsed.diagnostics) lines.push_back(FormatDiagnostic("h.txt", d));
  return lines;
}

// Whether one of `lines` starts with `start` (warnings of missing texts come among them, in line
// order).
bool HasMessage(const std::vector<std::string>& lines, const std::string& start) {
  for (const std::string& line : lines) {
    if (line.starts_with(start)) return true;
  }
  return false;
}

const std::string kDrawing =
    "@group 1 overview\n"
    "A box:\n"
    "\n"
    "  \xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\n"   // ┌─┐
    "  \xE2\x94\x94\xE2\x94\x80\xE2\x94\x98\n";  // └─┘

TEST(TextAlternatives, AnAltAfterADrawingGivesItsLinesWordsAndTheBuildKeepsThemApart) {
  CompiledSource compiled = CompileSource(kDrawing +
                                          "@alt A small box,\n"
                                          "@alt  drawn with \xC3\xA9lan.\n"
                                          "After it.\n");
  ASSERT_FALSE(compiled.parsed.HasErrors()) << ::testing::PrintToString(Messages(compiled.parsed));
  // (The other groups' texts are missing, warned of as always; no warning names a drawing.)
  for (const std::string& message : Messages(compiled.parsed)) {
    EXPECT_EQ(message.find("drawing"), std::string::npos) << message;
  }
  const std::vector<SectionAlternative>& given = compiled.parsed.sections[0].alternatives;
  ASSERT_EQ(given.size(), 1u);
  EXPECT_EQ(given[0].first_line, 3);
  EXPECT_EQ(given[0].last_line, 4);
  EXPECT_EQ(given[0].words, "A small box, drawn with \x82lan.");  // code page 437
  // The pair is what the same source without @alt makes; the words go to KV.ALT alone.
  CompiledSource without = CompileSource(kDrawing + "After it.\n");
  ASSERT_FALSE(without.parsed.HasErrors());
  EXPECT_EQ(compiled.files.help_bytes, without.files.help_bytes);
  EXPECT_EQ(compiled.files.index_text, without.files.index_text);
  EXPECT_EQ(without.files.alternatives_text, "");
  ReadAlternativesResult read = ParseAlternatives(compiled.files.alternatives_text);
  EXPECT_EQ(read.fault, "");
  ASSERT_EQ(read.alternatives.size(), 1u);
  EXPECT_EQ(read.alternatives[0].first_record, 3);
  EXPECT_EQ(read.alternatives[0].last_record, 4);
  EXPECT_EQ(read.alternatives[0].words, given[0].words);
  EXPECT_EQ(compiled.files.alternatives_text.substr(0, 13), "kvhelp-alt 1\n");
  // The source without words warns of its box drawing, at the drawing's first line.
  EXPECT_TRUE(HasMessage(
      Messages(without.parsed),
      "h.txt:4:1: warning: a box drawing without words: add '@alt WORDS' right after its "
      "last line, which linear mode says in its place and the site gives as its caption"))
      << ::testing::PrintToString(Messages(without.parsed));
}

TEST(TextAlternatives, AnAltThatFollowsNoDrawingIsAnError) {
  struct Case {
    std::string source;
    std::string message;
  };
  const Case cases[] = {
      {"@alt words\n@group 1 overview\ntext\n", "h.txt:1:1: error: @alt outside a section"},
      {"@group 1 overview\n@alt words\n", "h.txt:2:1: error: @alt comes right after the last line"},
      {kDrawing + "\n@alt words\n", "h.txt:7:1: error: @alt comes right after the last line"},
      {kDrawing + "@alt\n", "h.txt:6:5: error: @alt needs the words"},
      {kDrawing + "@alt one\ntext\n@alt two\n", "h.txt:8:1: error: @alt comes right after"},
      {kDrawing + "@alt a \xE2\x82\xAC sign\n", "h.txt:6:8: error:"},  // no code page 437 form
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.source);
    ParsedSource parsed = ParseHelpSource(test.source);
    ASSERT_TRUE(parsed.HasErrors());
    EXPECT_TRUE(HasMessage(Messages(parsed), test.message))
        << ::testing::PrintToString(Messages(parsed));
  }
}

// Words that KV.ALT could not hold are an error of the @alt line that takes them past it (once),
// never a KV.ALT the viewer refuses whole; words that just fit are written and read back.
TEST(TextAlternatives, WordsLongerThanKvAltHoldsAreAnErrorAtTheLineThatPassesIt) {
  std::string fitting = kDrawing;  // @alt lines from line 6: 28 of 70 letters, then 12
  for (int line = 0; line < 28; ++line) fitting += "@alt " + std::string(70, 'x') + "\n";
  fitting += "@alt " + std::string(kMostWordsBytes - (28 * 70 + 27) - 1, 'y') + "\n";
  auto errors_of = [](const std::vector<std::string>& messages) {
    return std::count_if(messages.begin(), messages.end(), [](const std::string& message) {
      return message.find(": error: ") != std::string::npos;
    });
  };

  CompiledSource fits = CompileSource(fitting);
  ASSERT_EQ(errors_of(Messages(fits.parsed)), 0) << ::testing::PrintToString(Messages(fits.parsed));
  ReadAlternativesResult read = ParseAlternatives(fits.files.alternatives_text);
  EXPECT_EQ(read.fault, "");
  ASSERT_EQ(read.alternatives.size(), 1u);
  EXPECT_EQ(read.alternatives[0].words.size(), kMostWordsBytes);

  const std::vector<std::string> messages =
      Messages(CompileSource(fitting + "@alt more\n@alt and more\n").parsed);
  EXPECT_EQ(errors_of(messages), 1) << ::testing::PrintToString(messages);
  EXPECT_TRUE(HasMessage(messages,
                         "h.txt:35:1: error: the words of this drawing (@alt) come to 2005 "
                         "characters; KV.ALT holds at most 2000 for a drawing"))
      << ::testing::PrintToString(messages);
}

TEST(TextAlternatives, KvAltInAnyOtherFormIsRefusedWhole) {
  const std::string good = "1 0 3 4 0123456789abcdef A box.\n";
  struct Case {
    std::string text;
    std::string fault;  // the start of it; empty: taken
  };
  const Case cases[] = {
      {"kvhelp-alt 1\n" + good, ""},
      {"kvhelp-alt 1\n", ""},
      {"", "KV.ALT is empty"},
      {"kvhelp-alt 2\n" + good, "KV.ALT line 1: not 'kvhelp-alt 1'"},
      {"kvhelp-alt 1\n" + good + "1 0 3 4 0123456789abcdef no line end", "KV.ALT line 3: no line"},
      {"kvhelp-alt 1\n11 0 3 4 0123456789abcdef x\n", "KV.ALT line 2: no group '11' has help"},
      {"kvhelp-alt 1\n1 9 3 4 0123456789abcdef x\n", "KV.ALT line 2: group 1 has no option '9'"},
      {"kvhelp-alt 1\n3 1 3 4 0123456789abcdef x\n", "KV.ALT line 2: group 3 has no option"},
      {"kvhelp-alt 1\n1 0 4 3 0123456789abcdef x\n", "KV.ALT line 2: records '4' to '3'"},
      {"kvhelp-alt 1\n1 0 1 24 0123456789abcdef x\n", "KV.ALT line 2: records '1' to '24'"},
      {"kvhelp-alt 1\n1 0 0 1 0123456789abcdef x\n", "KV.ALT line 2: records"},
      {"kvhelp-alt 1\n1 0 3 4 0123456789ABCDEF x\n", "KV.ALT line 2: the hash"},
      {"kvhelp-alt 1\n1 0 3 4 0123456789abcde x\n", "KV.ALT line 2: the hash"},
      {"kvhelp-alt 1\n1 0 3 4 0123456789abcdeg x\n", "KV.ALT line 2: the hash"},
      {"kvhelp-alt 1\n1 0 3 4 0123456789abcdef \x1b[2J\n", "KV.ALT line 2: the words"},
      {"kvhelp-alt 1\n1 0 3 4 0123456789abcdef \xFF\n", "KV.ALT line 2: the words"},
      {"kvhelp-alt 1\n1 0 3 4 0123456789abcdef \n", "KV.ALT line 2: the words"},
      {"kvhelp-alt 1\n1 0 3 4 0123456789abcdef " + std::string(2001, 'x') + "\n",
       "KV.ALT line 2: the words"},
      {"kvhelp-alt 1\n1 0 3\n", "KV.ALT line 2: expected GROUP OPTION FIRST LAST HASH WORDS"},
      {"kvhelp-alt 1\n" + std::string(kMostAlternativesBytes, 'x'), "KV.ALT is larger than"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text.substr(0, 80));
    ReadAlternativesResult read = ParseAlternatives(test.text);
    EXPECT_EQ(read.fault.rfind(test.fault, 0), 0u) << read.fault;
    EXPECT_EQ(read.alternatives.empty(), !test.fault.empty() || test.text == "kvhelp-alt 1\n");
  }
}

// The words may hold every glyph a help line may, those whose code page 437 byte is below 32
// and the house (127) among them: what the build writes into KV.ALT the viewer takes back.
TEST(TextAlternatives, WordsWithTheLowGlyphsAndTheHouseComeBackFromKvAlt) {
  CompiledSource compiled =
      CompileSource(kDrawing + "@alt A \u2665, a \u263A and a \u2302 in a box.\n");
  ASSERT_FALSE(compiled.parsed.HasErrors()) << ::testing::PrintToString(Messages(compiled.parsed));
  pc::MemoryDrives drives(MemoryFiles(compiled.files));
  ReadAlternativesResult read = ReadAlternatives(drives, "");
  EXPECT_EQ(read.fault, "");
  ASSERT_EQ(read.alternatives.size(), 1u);
  EXPECT_EQ(read.alternatives[0].words, "A \x03, a \x01 and a \x7F in a box.");
}

TEST(TextAlternatives, ADrawingNoLongerInTheHelpFileIsLeftOut) {
  CompiledSource compiled = CompileSource(kDrawing + "@alt A small box.\n");
  ASSERT_FALSE(compiled.parsed.HasErrors());
  pc::MemoryDrives::Files files = MemoryFiles(compiled.files);
  {
    pc::MemoryDrives drives(files);
    ReadAlternativesResult read = ReadAlternatives(drives, "");
    EXPECT_EQ(read.fault, "");
    EXPECT_EQ(read.alternatives.size(), 1u);
  }
  // The help file built again from another drawing: the words name lines that are gone.
  files["KV.HLP"][3 * 80 + 3] = 'X';
  pc::MemoryDrives changed(files);
  ReadAlternativesResult read = ReadAlternatives(changed, "");
  EXPECT_TRUE(read.alternatives.empty());
  EXPECT_EQ(read.fault.rfind("1 of the drawings KV.ALT gives words for are no longer in KV.HLP", 0),
            0u)
      << read.fault;
  // No KV.ALT at all: nothing, and nothing to say.
  files.erase("KV.ALT");
  pc::MemoryDrives none(files);
  EXPECT_EQ(ReadAlternatives(none, "").fault, "");
}

}  // namespace
}  // namespace kv::helpset
