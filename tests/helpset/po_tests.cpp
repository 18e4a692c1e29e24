// Translations of a help source: which blocks are laid out, the messages a source gives, a PO
// file read by gettext's library with every finding placed in it, and a translation applied:
// prose wrapped anew, laid-out lines kept, untranslated and fuzzy messages falling back, and
// every fault of a translated line at its FILE.po:LINE:COL.
#include "helpset/po.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "helpset/alternatives.h"
#include "helpset/format.h"
#include "helpset/help_set.h"
#include "helpset/po_file.h"
#include "helpset/text.h"

namespace kv::helpset {
namespace {

constexpr std::string_view kHeader =
    "msgid \"\"\n"
    "msgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n";

std::string Format(const std::vector<Diagnostic>& diagnostics) {
  std::string text;
  for (const Diagnostic& diagnostic : diagnostics)
    text += FormatDiagnostic("s.txt", diagnostic) + "\n";
  return text;
}

TEST(PoMessages, ALineLaysOutItsBlockByIndentationColumnsGraphicsSpacingOrListItem) {
  struct Case {
    std::string_view utf8;
    bool laid_out;
  };
  const Case cases[] = {
      {"Plain prose, one blank between words.", false},
      {"Ends with a colon:", false},
      {"  indented", true},
      {"RECT  -  RECTANGLES", true},
      {"a │ b", true},
      {"░░ shade", true},
      {"D R A W", true},
      {"a b", false},  // two one-letter words are no letter-spacing
      {"I am a b c", false},
      {"- an item", true},
      {"12. a step", true},
      {"3) a step", true},
      {"-5 degrees", false},
      {"1990 was a year.", false},
      {"Café and naïve are prose.", false},
  };
  for (const Case& test : cases) {
    std::string bytes;
    ASSERT_TRUE(Utf8LineToCp437(test.utf8, bytes).empty()) << test.utf8;
    EXPECT_EQ(IsLaidOutLine(bytes), test.laid_out) << test.utf8;
  }
}

constexpr std::string_view kSource =
    "@# top of the file: not for translators\n"
    "@group 3 overview\n"
    "                    P A N\n"
    "\n"
    "@# the first paragraph\n"
    "PAN moves the view. It never\n"
    "changes the drawing.\n"
    "\n"
    "     ENTER   take the point\n"
    "     ESC     end\n"
    "\n"
    "PAN moves the view. It never\n"
    "changes the drawing.\n";

TEST(PoMessages, ATextGivesAMessageABlockWithItsPlacesAndTheCommentsBeforeIt) {
  const SourceMessages read = ReadSourceMessages(kSource);
  ASSERT_FALSE(read.parsed.HasErrors()) << Format(read.parsed.diagnostics);
  ASSERT_EQ(read.messages.size(), 3u);
  EXPECT_EQ(read.messages[0].text, "                    P A N");
  EXPECT_TRUE(read.messages[0].laid_out);
  EXPECT_TRUE(read.messages[0].comments.empty());
  const HelpMessage& prose = read.messages[1];
  EXPECT_EQ(prose.context, "group 3 overview");
  EXPECT_EQ(prose.text, "PAN moves the view. It never changes the drawing.");
  EXPECT_FALSE(prose.laid_out);
  EXPECT_EQ(prose.source_lines, (std::vector<int>{6, 12}));  // twice in the text: one message
  EXPECT_EQ(prose.comments, std::vector<std::string>{"the first paragraph"});
  EXPECT_EQ(read.messages[2].text, "     ENTER   take the point\n     ESC     end");

  const std::string pot = PoTemplate(read.messages, "s.txt");
  EXPECT_NE(pot.find("#. the first paragraph\n#: s.txt:6 s.txt:12\nmsgctxt \"group 3 overview\"\n"),
            std::string::npos)
      << pot;
  EXPECT_NE(pot.find("#, no-wrap\nmsgctxt \"group 3 overview\"\nmsgid \"\"\n"
                     "\"     ENTER   take the point\\n\"\n\"     ESC     end\"\nmsgstr \"\"\n"),
            std::string::npos)
      << pot;
  EXPECT_EQ(pot.find("top of the file"), std::string::npos);
  // gettext's library reads the template back to the same messages.
  const PoFile po = PoFile::FromText("s.pot", pot);
  EXPECT_EQ(Format(po.diagnostics()), "");
  ASSERT_EQ(po.messages().size(), read.messages.size());
  for (std::size_t i = 0; i < read.messages.size(); ++i) {
    EXPECT_EQ(po.messages()[i].context, read.messages[i].context);
    EXPECT_EQ(po.messages()[i].id, read.messages[i].text);
    EXPECT_EQ(po.messages()[i].translation, "");
  }
}

// A PO file for kSource: the header, then `entries` as written.
PoFile Po(std::string_view entries) {
  return PoFile::FromText("de.po", std::string(kHeader) + "\n" + std::string(entries));
}

// `text` as the inside of a PO string.
std::string Literal(std::string_view text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

TranslatedSource Translated(std::string_view source, const PoFile& po) {
  const ParsedSource parsed = ParseHelpSource(source);
  EXPECT_FALSE(parsed.HasErrors());
  EXPECT_FALSE(po.HasErrors()) << Format(po.diagnostics());
  return Translate(parsed, po);
}

std::vector<std::string> Utf8Lines(const HelpSection& section) {
  std::vector<std::string> lines;
  for (const std::string& line : section.lines) lines.push_back(Cp437ToUtf8(line));
  return lines;
}

TEST(PoTranslate, ProseIsWrappedToTheLineLaidOutIsKeptAndTheRestFallsBack) {
  const std::string long_german =
      "PAN verschiebt die Ansicht.\nEr ändert  die Zeichnung nie, gleich wie weit und wie oft "
      "man die Ansicht verschiebt oder zurückholt.";
  const PoFile po =
      Po("msgctxt \"group 3 overview\"\n"
         "msgid \"PAN moves the view. It never changes the drawing.\"\n"
         "msgstr \"\"\n\"" +
         Literal(long_german) +
         "\"\n\n"
         "#, fuzzy\n"
         "msgctxt \"group 3 overview\"\n"
         "msgid \"                    P A N\"\n"
         "msgstr \"                    P A N (alt)\"\n\n"
         "msgctxt \"group 3 overview\"\n"
         "msgid \"\"\n\"     ENTER   take the point\\n\"\n\"     ESC     end\"\n"
         "msgstr \"\"\n\"     ENTER   Punkt übernehmen\\n\"\n\"     ESC     Ende\\n\"\n");
  const TranslatedSource translated = Translated(kSource, po);
  ASSERT_EQ(translated.sections.size(), 1u);
  const std::vector<std::string> expected = {
      "                    P A N",  // fuzzy: the source's line
      "",
      "PAN verschiebt die Ansicht. Er ändert die Zeichnung nie, gleich wie weit und",
      "wie oft man die Ansicht verschiebt oder zurückholt.",
      "",
      "     ENTER   Punkt übernehmen",
      "     ESC     Ende",
      "",
      "PAN verschiebt die Ansicht. Er ändert die Zeichnung nie, gleich wie weit und",
      "wie oft man die Ansicht verschiebt oder zurückholt.",
  };
  EXPECT_EQ(Utf8Lines(translated.sections[0]), expected);
  for (const std::string& line : translated.sections[0].lines) {
    EXPECT_LE(line.size(), static_cast<std::size_t>(format::kTextFieldLength));
  }
  ASSERT_EQ(translated.progress.size(), 1u);
  EXPECT_EQ(translated.progress[0].translated, 3);
  EXPECT_EQ(translated.progress[0].fuzzy, 1);
  EXPECT_EQ(translated.progress[0].untranslated, 0);
  EXPECT_EQ(Format(translated.diagnostics),
            "de.po:11:1: warning: group 3 overview: the translation is fuzzy; the source's text "
            "is shown until it is checked and the flag removed\n");
  EXPECT_FALSE(translated.HasErrors());
}

// Each translated character is placed where it stands in the PO file, across its lines and
// escapes; a fault in it is an error there.
TEST(PoTranslate, EveryFaultOfATranslatedLineStandsAtItsLineAndColumnInThePoFile) {
  const std::string wide(80, 'x');
  const PoFile po = Po(
      // line 4
      "msgctxt \"group 3 overview\"\n"
      "msgid \"PAN moves the view. It never changes the drawing.\"\n"
      "msgstr \"\"\n"
      "\"Der \\\"Schwenk\\\" kostet \"\n"                  // line 7
      "\"nichts \xE2\x82\xAC und \xE2\x80\x94 nie.\"\n\n"  // line 8: € at 9, — at 19
      "msgctxt \"group 3 overview\"\n"                     // line 10
      "msgid \"\"\n\"     ENTER   take the point\\n\"\n\"     ESC     end\"\n"
      "msgstr \"\"\n"  // line 14
      "\"     ENTER   gut\\n\"\n"
      "\"" +
      wide +
      "\"\n"  // line 16: column 80 at column 81
      "\n"
      "msgctxt \"group 3 overview\"\n"  // line 18
      "msgid \"                    P A N\"\n"
      "msgstr \"" +
      std::string(20, ' ') + "S C H W E N K\"\n");
  const TranslatedSource translated = Translated(kSource, po);
  EXPECT_EQ(Format(translated.diagnostics),
            "de.po:8:9: error: '\xE2\x82\xAC' (U+20AC) has no code page 437 form; write 'EUR' or "
            "the word euro instead\n"
            "de.po:8:15: error: '\xE2\x80\x94' (U+2014) has no code page 437 form; write a dash "
            "'-' instead\n"
            "de.po:16:81: error: line is 80 columns long; a help line holds at most 79, and a "
            "laid-out message is shown as written\n");
  EXPECT_TRUE(translated.HasErrors());
  // Where a line of a translation came from: its first character is the "D" of "Der".
  const std::vector<LineOrigin>& origins = translated.origins[0];
  ASSERT_GE(origins.size(), 3u);
  ASSERT_GE(origins[2].message, 0);
  const PoPlace place =
      po.TranslationPlace(static_cast<std::size_t>(origins[2].message), origins[2].offsets[0]);
  EXPECT_EQ(place.line, 7);
  EXPECT_EQ(place.column, 2);
}

// A drawing's words are a message of their own; translated, they go with the drawing where its
// lines stand one for one (kept, or translated line for line), hashed as translated, and are
// checked as any translated text is; a drawing whose line count changes loses its words.
TEST(PoTranslate, ADrawingsWordsAreTranslatedAndKeptOnlyWhereTheDrawingStandsLineForLine) {
  constexpr std::string_view kDrawings =
      "@group 3 overview\n"
      "Two boxes:\n"
      "\n"
      "  +--+\n"
      "  +--+\n"
      "@alt A small box.\n"
      "\n"
      "  +----+\n"
      "  +----+\n"
      "@alt A wider box,\n"
      "@alt seen from above.\n";
  const SourceMessages read = ReadSourceMessages(kDrawings);
  ASSERT_FALSE(read.parsed.HasErrors()) << Format(read.parsed.diagnostics);
  std::vector<std::string> texts;
  for (const HelpMessage& message : read.messages) texts.push_back(message.text);
  EXPECT_EQ(texts,
            (std::vector<std::string>{"Two boxes:", "  +--+\n  +--+", "A small box.",
                                      "  +----+\n  +----+", "A wider box, seen from above."}));
  EXPECT_EQ(read.messages[2].source_lines, std::vector<int>{6});
  EXPECT_EQ(read.messages[2].comments, std::vector<std::string>{std::string(kWordsComment)});
  EXPECT_NE(PoTemplate(read.messages, "s.txt")
                .find("#. " + std::string(kWordsComment) + "\n#: s.txt:10\n"),
            std::string::npos);

  struct Case {
    const char* what;
    std::string first_drawing;       // the translation of the first drawing ("" keeps the source's)
    std::string small_words;         // of its words
    std::vector<std::string> words;  // the words kept, in the order of the drawings
    std::string diagnostics;
  };
  const std::string kept = "  +--+\\n  +--+";  // the first drawing as the source has it
  const Case cases[] = {
      {"translated words, the drawings kept",
       kept,
       "Eine kleine Kiste.",
       {"Eine kleine Kiste.", "Eine breitere Kiste, von oben."},
       ""},
      {"a drawing translated line for line",
       "  #--#\\n  #--#",
       "Eine kleine Kiste.",
       {"Eine kleine Kiste.", "Eine breitere Kiste, von oben."},
       ""},
      {"a drawing of another line count",
       "  #--#",
       "Eine kleine Kiste.",
       {"Eine breitere Kiste, von oben."},
       ""},
      {"words untranslated",
       kept,
       "",
       {"A small box.", "Eine breitere Kiste, von oben."},
       "de.po:9:1: warning: group 3 overview: not translated; the source's text is shown\n"},
      {"a character without a code page 437 form",
       kept,
       "Eine \xE2\x82\xAC-Kiste.",
       {"Eine ?-Kiste.", "Eine breitere Kiste, von oben."},
       "de.po:11:7: error: '\xE2\x82\xAC' (U+20AC) has no code page 437 form; write 'EUR' or "
       "the word euro instead\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PoFile po = Po(
        // line 4
        "msgctxt \"group 3 overview\"\n"
        "msgid \"  +--+\\n  +--+\"\n"
        "msgstr \"" +
        c.first_drawing +
        "\"\n\n"
        "msgctxt \"group 3 overview\"\n"  // line 8
        "msgid \"A small box.\"\n"
        "msgstr \"\"\n"
        "\"" +
        c.small_words +
        "\"\n\n"  // line 11
        "msgctxt \"group 3 overview\"\n"
        "msgid \"A wider box, seen from above.\"\n"
        "msgstr \"Eine breitere Kiste,\\nvon oben.\"\n\n"
        "msgctxt \"group 3 overview\"\n"
        "msgid \"  +----+\\n  +----+\"\n"
        "msgstr \"  +----+\\n  +----+\"\n\n"
        "msgctxt \"group 3 overview\"\n"
        "msgid \"Two boxes:\"\n"
        "msgstr \"Zwei Kisten:\"\n");
    const TranslatedSource translated = Translated(kDrawings, po);
    EXPECT_EQ(Format(translated.diagnostics), c.diagnostics);
    ASSERT_EQ(translated.sections.size(), 1u);
    const HelpSection& section = translated.sections[0];
    std::vector<std::string> words;
    for (const SectionAlternative& alternative : section.alternatives) {
      words.push_back(Cp437ToUtf8(alternative.words));
      DrawingHash hash;
      for (int line = alternative.first_line; line <= alternative.last_line; ++line) {
        hash.Add(section.lines[static_cast<std::size_t>(line - 1)]);
      }
      EXPECT_EQ(hash.value(), alternative.drawing_hash);
      EXPECT_NE(section.lines[static_cast<std::size_t>(alternative.first_line - 1)].find('-'),
                std::string::npos);
    }
    EXPECT_EQ(words, c.words);
  }
}

TEST(PoTranslate, AMessageMissingOrUnusedIsAWarningAtItsPlace) {
  const PoFile po =
      Po("msgctxt \"group 3 overview\"\n"
         "msgid \"                    P A N\"\n"
         "msgstr \"\"\n\n"
         "msgctxt \"group 99 overview\"\n"  // line 8
         "msgid \"nothing\"\n"
         "msgstr \"nichts\"\n\n"
         "msgctxt \"group 3 overview\"\n"  // line 12
         "msgid \"PAN moved the view.\"\n"
         "msgstr \"PAN schob.\"\n\n"
         "msgid \"no context\"\n"  // line 16
         "msgstr \"kein Kontext\"\n\n"
         "#~ msgctxt \"group 3 overview\"\n"
         "#~ msgid \"old\"\n"
         "#~ msgstr \"alt\"\n");
  const TranslatedSource translated = Translated(kSource, po);
  EXPECT_EQ(
      Format(translated.diagnostics),
      "de.po:5:1: warning: group 3 overview: not translated; the source's text is shown\n"
      "s.txt:6:1: warning: group 3 overview: this message is not in de.po; the source's text is "
      "shown: bring de.po up to date with msgmerge\n"
      "s.txt:9:1: warning: group 3 overview: this message is not in de.po; the source's text is "
      "shown: bring de.po up to date with msgmerge\n"
      "s.txt:12:1: warning: group 3 overview: this message is not in de.po; the source's text "
      "is shown: bring de.po up to date with msgmerge\n"
      "de.po:9:1: warning: msgctxt 'group 99 overview' names no text of the help source: this "
      "translation is not used\n"
      "de.po:13:1: warning: group 3 overview: the help source has no such message (its text "
      "changed?); msgmerge marks it obsolete: this translation is not used\n"
      "de.po:16:1: warning: a message without the msgctxt that names its help text: this "
      "translation is not used\n");
  EXPECT_EQ(translated.progress[0].untranslated, 4);
  EXPECT_EQ(translated.sections[0].lines, ParseHelpSource(kSource).sections[0].lines);
}

TEST(PoTranslate, ATextThatGrowsPastWhatTheViewerPagesIsAnErrorAtItsMessage) {
  std::string huge;
  for (int i = 0; i < format::kMostPagedLines + 1; ++i) huge += "Zeile\\n";
  const PoFile po =
      Po("msgctxt \"group 3 overview\"\n"
         "msgid \"\"\n\"     ENTER   take the point\\n\"\n\"     ESC     end\"\n"
         "msgstr \"" +
         huge + "\"\n");
  const TranslatedSource translated = Translated(kSource, po);
  ASSERT_TRUE(translated.HasErrors());
  EXPECT_NE(Format(translated.diagnostics)
                .find("de.po:5:1: error: group 3 overview as translated: text of 32761 lines; "
                      "the viewer pages at most 32752\n"),
            std::string::npos)
      << Format(translated.diagnostics);
}

// A PO file larger than the blocks it is read in to place its messages: every message's line,
// and a translation's byte at its line and column (counted in characters), wherever a line
// falls against a block's end, a line longer than a block among them.
TEST(PoFileRead, PlacesMessagesAndTranslationsAcrossTheBlocksItIsReadIn) {
  std::string text = std::string(kHeader) + "\n";
  int line = 4;  // the header's two lines and a blank one before
  struct Placed {
    int msgid_line;
    std::size_t offset;  // a byte of the translation: the one after its "\u00e4"
    int column;
  };
  std::vector<Placed> placed;
  for (int i = 0; i < 2500; ++i) {
    // One translation of more than a block's bytes, the others short.
    const std::string before =
        "t" + std::to_string(i) + (i == 1200 ? std::string(70'000, 'y') : std::string(i % 7, ' '));
    text += "msgctxt \"c" + std::to_string(i) + "\"\nmsgid \"m" + std::to_string(i) +
            "\"\nmsgstr \"" + before + "\u00e4z\"\n\n";
    // msgctxt at `line`, msgid after it; the translation's text starts at column 9 of msgstr's.
    placed.push_back({.msgid_line = line + 1,
                      .offset = before.size() + 2,
                      .column = 9 + static_cast<int>(before.size()) + 1});
    line += 4;
  }
  const PoFile po = PoFile::FromText("de.po", text);
  ASSERT_EQ(Format(po.diagnostics()), "");
  ASSERT_EQ(po.messages().size(), placed.size());
  for (std::size_t i = 0; i < placed.size(); ++i) {
    SCOPED_TRACE("message " + std::to_string(i));
    EXPECT_EQ(po.messages()[i].line, placed[i].msgid_line);
    const PoPlace place = po.TranslationPlace(i, placed[i].offset);
    EXPECT_EQ(place.line, placed[i].msgid_line + 1);
    EXPECT_EQ(place.column, placed[i].column);
  }
}

// Hostile PO files: what gettext's library refuses is an error at its line, and a charset
// other than UTF-8 is refused with the way to convert it; nothing of such a file is used.
TEST(PoFileRead, WhatTheLibraryRefusesAndOtherCharsetsAreErrorsAtTheirLines) {
  struct Case {
    std::string text;
    std::string diagnostics;
  };
  const Case cases[] = {
      {"msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n\n"
       "msgid \"a\"\nmsgstr \"\xE9\"\n",
       "de.po:1:1: error: the charset is ISO-8859-1; kvhc reads PO files in UTF-8: convert it "
       "with 'msgconv --to-code=UTF-8'\n"},
      {std::string(kHeader) + "\nmsgid \"a\"\nmsgstr \"\xE9\xFF\"\n",
       "de.po:5:9: error: invalid multibyte sequence\n"
       "de.po:5:10: error: invalid multibyte sequence\n"},
      {std::string(kHeader) +
           "\nmsgctxt \"c\"\nmsgid \"a\"\nmsgstr \"b\"\n\nmsgctxt \"c\"\nmsgid \"a\"\nmsgstr "
           "\"d\"\n",
       "de.po:9:1: error: duplicate message definition\n"},
      {std::string(kHeader) + "\nmsgid \"a\nmsgstr \"b\"\n",
       "de.po:5:1: error: end-of-line within string\n"},
      {"msgid \"a\"\nmsgstr \"\xC3\xA4\"\n",
       "de.po:1:1: error: the header names no charset; kvhc reads PO files in UTF-8: give the "
       "header \"Content-Type: text/plain; charset=UTF-8\\n\"\n"},
  };
  for (const Case& test : cases) {
    const PoFile po = PoFile::FromText("de.po", test.text);
    EXPECT_EQ(Format(po.diagnostics()), test.diagnostics) << test.text;
    EXPECT_TRUE(po.HasErrors()) << test.text;
    EXPECT_TRUE(po.messages().empty());
  }
}

}  // namespace
}  // namespace kv::helpset
