/*
 * Feeds help sources, written as string literals, to ParseHelpSource and checks what comes back:
 * sections with their lines in code page 437, and diagnostics with line, column, severity and fix.
 * Most checks go through FormatDiagnostic under the file name "h.txt", so the expected strings pin
 * wording and place together. One test runs the other way, from sections through WriteHelpSource
 * and back through the parser. Errors and warnings share one list, and a source that leaves out
 * texts gets warnings even when nothing in it is wrong; tests of valid input therefore ask
 * HasErrors and do not expect an empty list.
 */
#include "helpset/source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "data/group_table.h"

namespace kv::helpset {
namespace {

using Severity = Diagnostic::Severity;

// Renders the diagnostics in the order the parser holds them, so a test can search them as text or
// print them when it fails.
std::vector<std::string> Formatted(const ParsedSource& parsed) {
  std::vector<std::string> lines;
  for (const Diagnostic& d : parsed.diagnostics) lines.push_back(FormatDiagnostic("h.txt", d));
  return lines;
}

TEST(HelpSource, ReadsSectionsAsWritten) {
  // The literal mixes CRLF and LF endings and opens with a byte order mark, which has to be
  // skipped before the first "@#" can be seen as a comment. The expected lines below hold none of
  // these bytes.
  ParsedSource parsed = ParseHelpSource(
      "\xEF\xBB\xBF@# a comment before the first section\r\n"
      "\n"
      "@group 1 overview\r\n"
      "  DRAW ┌─┐\r\n"
      "@@ starts with an at sign\n"
      "@# a comment inside a text is no line of it\n"
      "\n"
      "last line   \n"
      "\n"
      "\n"
      "@GROUP 1 OPTION rect\n"
      "named by its mnemonic alone\n"
      "@group 6 option actv\n"
      "a continuation line's name names the option above it\n"
      "@group 2 option 3 IN/OUT\n"
      "blank lines kept up to @end\n"
      "\n"
      "@end\n"
      "\n"
      "@group 3 overview\n");
  // Fatal, as is the size check after it, because the indexing below would read past the vector if
  // a section were missing.
  ASSERT_FALSE(parsed.HasErrors()) << ::testing::PrintToString(Formatted(parsed));
  ASSERT_EQ(parsed.sections.size(), 5u);
  const HelpSection& overview = parsed.sections[0];
  EXPECT_EQ(overview.group, 1);
  EXPECT_EQ(overview.option_number, 0);
  EXPECT_EQ(overview.header_line, 3);
  // Four lines remain of the seven between the two headers: the comment is dropped, the blank line
  // inside the text is kept, and the two blank lines before the next header are trimmed, as are
  // the blanks ending "last line". "@@" gives one "@", and each box character becomes a single
  // code page 437 byte.
  EXPECT_EQ(overview.lines,
            (std::vector<std::string>{"  DRAW \xDA\xC4\xBF", "@ starts with an at sign", "",
                                      "last line"}));
  // Directive words and mnemonics match in either case: "@GROUP 1 OPTION rect" finds RECT, option
  // 3 of group 1.
  EXPECT_EQ(parsed.sections[1].option_number, 3);
  EXPECT_EQ(parsed.sections[2].group, 6);
  EXPECT_EQ(parsed.sections[2].option_number, 3);
  // An explicit @end keeps the blank line before it, which would be trimmed if the next header
  // ended the text. The blank line after @end belongs to no section and is no error.
  EXPECT_EQ(parsed.sections[3].lines,
            (std::vector<std::string>{"blank lines kept up to @end", ""}));
  EXPECT_TRUE(parsed.sections[4].lines.empty());
  // An option's key is not its number within the group: option 3 of group 1 has key 21, option 8
  // of group 14 has key 35.
  EXPECT_EQ(data::OptionKeyOf(1, 3), 21);
  EXPECT_EQ(data::OptionKeyOf(14, 8), 35);
}

TEST(HelpSource, WrittenSourceReadsBackToTheSameSections) {
  // Each section holds something a plain dump of its lines would lose: a leading "@" that would
  // read as a directive, control and high bytes that must survive the way through UTF-8, trailing
  // blank lines that would be trimmed, and a text with no lines at all.
  std::vector<HelpSection> sections = {
      {.group = 1,
       .option_number = 0,
       .lines = {"@x", "", "\x01\x1B\xFF\xB3"},
       .header_line = 0,
       .source_lines = {},
       .alternatives = {}},
      {.group = 2,
       .option_number = 3,
       .lines = {"ends blank", "", ""},
       .header_line = 0,
       .source_lines = {},
       .alternatives = {}},
      {.group = 3,
       .option_number = 0,
       .lines = {},
       .header_line = 0,
       .source_lines = {},
       .alternatives = {}},
      {.group = 8,
       .option_number = 1,
       .lines = {"  indented"},
       .header_line = 0,
       .source_lines = {},
       .alternatives = {}},
  };
  std::string text = WriteHelpSource(sections, "written by a test");
  // The writer adds the mnemonic to an option header although the section holds only the number.
  // The parser refuses a mnemonic that belongs to another option, so both must take the names from
  // the same menu.
  EXPECT_NE(text.find("@group 8 option 1 MAKE\n"), std::string::npos);
  ParsedSource parsed = ParseHelpSource(text);
  ASSERT_FALSE(parsed.HasErrors()) << text;
  ASSERT_EQ(parsed.sections.size(), sections.size());
  for (std::size_t i = 0; i < sections.size(); ++i) {
    SCOPED_TRACE(i);
    // Only these three fields make the round trip. The header lines are 0 in the input, while the
    // parser fills in where it found each header, so comparing whole sections would not work.
    EXPECT_EQ(parsed.sections[i].group, sections[i].group);
    EXPECT_EQ(parsed.sections[i].option_number, sections[i].option_number);
    EXPECT_EQ(parsed.sections[i].lines, sections[i].lines);
  }
}

// One faulty source and the error it must give. The expected text includes the "h.txt:LINE:COL"
// prefix, so a case also fails when the right message stands at the wrong place.
struct BrokenSource {
  std::string name;
  std::string text;
  std::string diagnostic;  // the start of the first diagnostic
};

TEST(HelpSource, RefusesBrokenSources) {
  const std::string good = "@group 1 overview\nDRAW\n";
  // Columns count from 1 and point at the word or character at fault: "@group 1 option " has 16
  // characters, so the 9 stands at column 17. Where something is missing, the column is one past
  // the end, as 9 for the eight characters of "@group 1". An overlong line is marked at its first
  // column too many, 80.
  const BrokenSource cases[] = {
      {.name = "character without code page 437 form",
       .text = good + "@group 2 overview\nzoom ✓ in\n",
       .diagnostic = "h.txt:4:6: error: '✓' (U+2713) has no code page 437 form"},
      {.name = "line over 79 columns",
       .text = "@group 1 overview\n" + std::string(80, '-') + "\n",
       .diagnostic = "h.txt:2:80: error: line is 80 columns long; a help line holds at most 79"},
      {.name = "option the menu does not have",
       .text = good + "@group 1 option 9\n",
       .diagnostic = "h.txt:3:17: error: group 1 has options 1 to 8; there is no option 9"},
      {.name = "mnemonic of another option",
       .text = good + "@group 1 option 3 CIRC\n",
       .diagnostic = "h.txt:3:19: error: option 3 of group 1 is RECT, not CIRC"},
      {.name = "name the menu does not have",
       .text = "@group 2 option ALIN\n",
       .diagnostic = "h.txt:1:17: error: group 2 has no option 'ALIN' (its options: 1 ORGN, "
                     "2 WIN, 3 IN/OUT, 4 SIZE)"},
      {.name = "group 11",
       .text = "@group 11 overview\n",
       .diagnostic = "h.txt:1:8: error: group 11 has no help: the viewer returns to the host"},
      {.name = "group 12",
       .text = "@group 12 overview\n",
       .diagnostic = "h.txt:1:8: error: group 12 has no help"},
      {.name = "group 0",
       .text = "@group 0 overview\n",
       .diagnostic = "h.txt:1:8: error: group 0 is outside 1 to 18"},
      {.name = "group 19",
       .text = "@group 19 overview\n",
       .diagnostic = "h.txt:1:8: error: group 19 is outside 1 to 18"},
      {.name = "option of a group without options",
       .text = "@group 18 option 1\n",
       .diagnostic = "h.txt:1:11: error: group 18 has no options"},
      {.name = "two texts for one option",
       .text = good + "@group 1 option 2\na\n@group 1 option DLIN\nb\n",
       .diagnostic = "h.txt:5:1: error: second text for group 1 option 2 DLIN; the first begins "
                     "at line 3"},
      {.name = "two overviews",
       .text = good + good,
       .diagnostic = "h.txt:3:1: error: second text for group 1 overview"},
      {.name = "text before the first section",
       .text = "DRAW\n" + good,
       .diagnostic = "h.txt:1:1: error: text outside a section"},
      {.name = "text after @end",
       .text = good + "@end\nmore\n",
       .diagnostic = "h.txt:4:1: error: text after @end"},
      {.name = "unknown directive",
       .text = good + "@endd\n",
       .diagnostic = "h.txt:3:1: error: unknown directive '@endd'"},
      {.name = "group that is no number",
       .text = "@group one overview\n",
       .diagnostic = "h.txt:1:8: error: expected a group number, found 'one'"},
      {.name = "incomplete header",
       .text = "@group 1\n",
       .diagnostic = "h.txt:1:9: error: incomplete header"},
      {.name = "neither overview nor option",
       .text = "@group 1 options 2\n",
       .diagnostic = "h.txt:1:10: error: expected 'overview' or 'option', found 'options'"},
      {.name = "text behind the header",
       .text = "@group 1 overview DRAW\n",
       .diagnostic = "h.txt:1:19: error: unexpected text after the header"},
  };
  for (const BrokenSource& broken : cases) {
    SCOPED_TRACE(broken.name);
    ParsedSource parsed = ParseHelpSource(broken.text);
    EXPECT_TRUE(parsed.HasErrors());
    // The first error (warnings of missing texts may come before it, in line order).
    auto error = std::find_if(parsed.diagnostics.begin(), parsed.diagnostics.end(),
                              [](const Diagnostic& d) { return d.severity == Severity::kError; });
    ASSERT_NE(error, parsed.diagnostics.end());
    const std::string first = FormatDiagnostic("h.txt", *error);
    // Compares only the start, so a case may stop before the hint that ends a message. The full
    // message is printed on failure.
    EXPECT_TRUE(first.starts_with(broken.diagnostic)) << first;
  }
}

// A source with errors is read on: every other section kept, every warning given beside the
// errors, all of them in line order, each with its line and the run it is about.
TEST(HelpSource, ReadsOnPastErrorsAndGivesEveryFindingInLineOrder) {
  ParsedSource parsed = ParseHelpSource(
      "@group 1 overview\n"   // 1
      "a “curly” quote\n"     // 2: two errors, one fix each
      "@group 1 option 9\n"   // 3: an error; the section is left out
      "lost\n"                // 4
      "@group 1 option 2\n"   // 5: empty, a warning
      "@group 2 overview\n"   // 6
      "zoom\n"                // 7
      "@group 2 option 1\n"   // 8
      "line with \t tab\n");  // 9: an error
  ASSERT_TRUE(parsed.HasErrors());
  std::vector<std::pair<int, int>> places;
  // A finding without a line has no place to compare. The pairs compare by line, then column, and
  // equal pairs pass, since several warnings may stand at one header.
  for (const Diagnostic& d : parsed.diagnostics) {
    if (d.line > 0) places.emplace_back(d.line, d.column);
  }
  EXPECT_TRUE(std::is_sorted(places.begin(), places.end())) << ::testing::PrintToString(places);
  const std::vector<std::string> lines = Formatted(parsed);
  auto has = [&](const std::string& start) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.starts_with(start); });
  };
  // Columns count characters, not bytes: the opening quote takes three bytes in UTF-8 but one
  // column, so the closing quote is at column 9 and not 11.
  EXPECT_TRUE(has("h.txt:2:3: error: '“' (U+201C) has no code page 437 form")) << lines[0];
  EXPECT_TRUE(has("h.txt:2:9: error: '”' (U+201D)"));
  EXPECT_TRUE(has("h.txt:3:17: error: group 1 has options 1 to 8"));
  EXPECT_TRUE(has("h.txt:5:1: warning: empty text for group 1 option 2 DLIN"));
  EXPECT_TRUE(has("h.txt:9:11: error: tab character"));
  EXPECT_TRUE(has("h.txt:8:1: warning: group 2 option 2 WIN has no text"));
  // The sections that could be read, the curly quotes read as '?'.
  std::vector<std::pair<int, int>> sections;
  for (const HelpSection& section : parsed.sections) {
    sections.emplace_back(section.group, section.option_number);
  }
  // Only the section whose header is wrong is gone. The empty text of option 2 and the text with
  // the tab both stay, since a fault inside a text does not drop its section.
  EXPECT_EQ(sections, (std::vector<std::pair<int, int>>{{1, 0}, {1, 2}, {2, 0}, {2, 1}}));
  // Each fault knows its run: the quote's bytes, and the replacement its hint names.
  auto quote = std::find_if(parsed.diagnostics.begin(), parsed.diagnostics.end(),
                            [](const Diagnostic& d) { return d.line == 2; });
  ASSERT_NE(quote, parsed.diagnostics.end());
  // Equal to the column here only because the characters before the quote are ASCII. The fix
  // replaces byte_length bytes, the three of the curly quote, with one plain quote.
  EXPECT_EQ(quote->byte_column, 3);
  ASSERT_TRUE(quote->fix.has_value());
  EXPECT_EQ(quote->fix->byte_length, 3U);
  EXPECT_EQ(quote->fix->text, "\"");
  // The line is quoted as the source has it, in UTF-8, not as it was converted with '?' in place
  // of the quotes.
  EXPECT_EQ(quote->quoted_line, "a “curly” quote");
}

TEST(HelpSource, ShowsAtMostFiftyDiagnosticsAndCountsTheRest) {
  std::string text = "@group 1 overview\n";
  for (int i = 0; i < 200; ++i) text += "\t \t\n";
  ParsedSource parsed = ParseHelpSource(text);
  // One more than the limit, because the closing line that counts the rest is itself a diagnostic
  // in the list.
  ASSERT_EQ(parsed.diagnostics.size(), kMostDiagnostics + 1);
  EXPECT_TRUE(parsed.HasErrors());
  // 400 errors (two tabs a line) and the warnings of the texts the source lacks, all counted.
  const auto warnings = ParseHelpSource("@group 1 overview\nx\n").diagnostics.size();
  EXPECT_EQ(FormatDiagnostic("h.txt", parsed.diagnostics.back()),
            "h.txt: error: " + std::to_string(400 + warnings - kMostDiagnostics) +
                " more diagnostics not shown");
}

// A source that gives every text but the ones a case leaves out.
std::string FullSourceWithout(const std::vector<std::string>& left_out) {
  std::string text;
  const std::string headers[] = {"@group 7 overview", "@group 7 option 1", "@group 7 option 2"};
  for (const std::string& header : headers) {
    if (std::find(left_out.begin(), left_out.end(), header) == left_out.end()) {
      text += header + "\ntext\n";
    }
  }
  return text;
}

TEST(HelpSource, WarnsAboutTextsTheViewerWouldMiss) {
  struct Case {
    std::string name;
    std::string text;
    std::string warning;
  };
  const Case cases[] = {
      {.name = "options without overview",
       .text = FullSourceWithout({"@group 7 overview"}),
       .warning = "h.txt:1:1: warning: group 7 has option texts but no overview; the viewer "
                  "shows the text of group 7 option 1 WIN as its overview: add '@group 7 "
                  "overview' and its text before this section"},
      {.name = "option without text",
       .text = FullSourceWithout({"@group 7 option 2"}),
       .warning = "h.txt:3:1: warning: group 7 option 2 IDEN has no text; the viewer shows the "
                  "overview instead: add '@group 7 option 2 IDEN' and its text after this "
                  "section"},
      {.name = "empty text",
       .text = FullSourceWithout({}) + "@group 3 overview\n\n",
       .warning =
           "h.txt:7:1: warning: empty text for group 3 overview; the viewer shows an empty page: "
           "write its text under this header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParsedSource parsed = ParseHelpSource(c.text);
    EXPECT_FALSE(parsed.HasErrors());
    std::vector<std::string> diagnostics = Formatted(parsed);
    EXPECT_NE(std::find(diagnostics.begin(), diagnostics.end(), c.warning), diagnostics.end())
        << ::testing::PrintToString(diagnostics);
    // Groups with no section at all are named once each, at the nearest section.
    EXPECT_EQ(std::count_if(diagnostics.begin(), diagnostics.end(),
                            [](const std::string& line) {
                              // Searches inside the message from ":1:" on, which fixes the column
                              // but leaves the line open, as the section nearest to group 2
                              // differs between the cases. A count of exactly one fails both when
                              // the warning is missing and when it is repeated.
                              return line.find(
                                         ":1: warning: group 2 has no text; the viewer "
                                         "shows an empty page for it: add '@group 2 "
                                         "overview' and its text before this section") !=
                                     std::string::npos;
                            }),
              1);
  }
}

}  // namespace
}  // namespace kv::helpset
