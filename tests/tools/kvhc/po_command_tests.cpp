// kvhc po and the --po of the commands, with gettext's own tools where a translator uses them:
// the template that msgfmt accepts and that, translated by msgen, builds the source's own pair
// byte for byte; a change of the source that msgmerge makes fuzzy, counted and falling back;
// the pseudo-translation; a translation searched and checked at its PO lines.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "tests/tools/kvhc/kvhc_run.h"

namespace kv::kvhc {
namespace {

using kv::testing::ReadFile;
using kv::testing::TempDir;

// Runs a command line of gettext's tools; its exit status.
int Gettext(const std::string& command_line) {
  return std::system((command_line + " 2>/dev/null").c_str());
}

bool HaveGettextTools() {
  return Gettext(
             "msgfmt --version >/dev/null && msgen --version >/dev/null && "
             "msgmerge --version >/dev/null") == 0;
}

TEST(KvhcPo, TheTemplatePassesMsgfmtAndTranslatedByMsgenBuildsTheSourcesOwnPair) {
  if (!HaveGettextTools()) GTEST_SKIP() << "gettext's msgfmt, msgen and msgmerge are missing";
  TempDir dir;
  const std::string pot = (dir / "help.pot").string();
  const std::string en = (dir / "en.po").string();
  KvhcRun run = Kvhc({"po", KV_SAMPLE_HELP_SOURCE, "-o", pot});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Gettext("msgfmt --check -o /dev/null " + pot), 0);
  ASSERT_EQ(Gettext("msgen -o " + en + " " + pot), 0);
  run = Kvhc({"build", KV_SAMPLE_HELP_SOURCE, "-o", (dir / "plain").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  run = Kvhc({"build", KV_SAMPLE_HELP_SOURCE, "--po", en, "-o", (dir / "en").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir.Read("en/KV.HLP"), dir.Read("plain/KV.HLP"));
  EXPECT_EQ(dir.Read("en/KV.IDX"), dir.Read("plain/KV.IDX"));
  run = Kvhc({"status", KV_SAMPLE_HELP_SOURCE, "--po", en, "--todo"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "220 of 220 messages translated, 0 fuzzy, 0 untranslated\n");
  // The template is never written over its source.
  dir.Write("s.txt", "@group 3 overview\nPAN moves the view.\n");
  run = Kvhc({"po", (dir / "s.txt").string(), "-o", (dir / "s.txt").string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(dir.Read("s.txt"), "@group 3 overview\nPAN moves the view.\n");
}

constexpr std::string_view kOld =
    "@group 3 overview\n"
    "PAN moves the view.\n"
    "\n"
    "It never changes the drawing.\n";

TEST(KvhcPo, AChangeOfTheSourceThatMsgmergeMakesFuzzyIsCountedAndShowsTheSource) {
  if (!HaveGettextTools()) GTEST_SKIP() << "gettext's msgfmt, msgen and msgmerge are missing";
  TempDir dir;
  dir.Write("s.txt", std::string(kOld));
  ASSERT_EQ(Kvhc({"po", (dir / "s.txt").string(), "-o", (dir / "s.pot").string()}).status, 0);
  std::string po = dir.Read("s.pot");
  po = Replaced(po, "#, fuzzy\n", "");
  po = Replaced(po, "msgid \"PAN moves the view.\"\nmsgstr \"\"",
                "msgid \"PAN moves the view.\"\nmsgstr \"PAN verschiebt die Ansicht.\"");
  po = Replaced(po, "msgid \"It never changes the drawing.\"\nmsgstr \"\"",
                "msgid \"It never changes the drawing.\"\nmsgstr \"Die Zeichnung bleibt.\"");
  dir.Write("de.po", po);
  const std::string source = (dir / "s.txt").string();
  const std::string de = (dir / "de.po").string();
  KvhcRun run = Kvhc({"check", source, "--po", de, "--group", "3"});
  EXPECT_EQ(run.status, 0) << run.out;
  // The author changes the first paragraph; msgmerge makes its translation fuzzy.
  dir.Write("s.txt", Replaced(std::string(kOld), "moves the view", "moves the whole view"));
  ASSERT_EQ(Kvhc({"po", source, "-o", (dir / "s.pot").string()}).status, 0);
  ASSERT_EQ(Gettext("msgmerge -q -U " + de + " " + (dir / "s.pot").string()), 0);
  run = Kvhc({"status", source, "--po", de, "--todo"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, source +
                         ":1: group 3, overview: 1 translated, 1 fuzzy, 0 untranslated\n"
                         "1 of 2 messages translated, 1 fuzzy, 0 untranslated\n");
  run = Kvhc({"build", source, "--po", de, "-o", (dir / "de").string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("warning: group 3 overview: the translation is fuzzy"), std::string::npos)
      << run.err;
  const std::string help = dir.Read("de/KV.HLP");
  EXPECT_EQ(help.substr(0, 25), "PAN moves the whole view.");
  EXPECT_EQ(help.substr(160, 21), "Die Zeichnung bleibt.");
}

// A translation is applied only to a source and a PO file without errors: status counts no
// messages then, and says why, rather than "0 of 0 messages translated".
TEST(KvhcPo, StatusCountsNoMessagesWhileTheSourceOrThePoFileHasErrors) {
  TempDir dir;
  dir.Write("s.txt", std::string(kOld));
  ASSERT_EQ(Kvhc({"po", (dir / "s.txt").string(), "-o", (dir / "s.po").string()}).status, 0);
  dir.Write("bad.txt", std::string(kOld) + "@group 99 overview\nx\n");
  dir.Write("bad.po", "msgid \"x\n");
  const std::pair<std::string, std::string> cases[] = {{"bad.txt", "s.po"}, {"s.txt", "bad.po"}};
  for (const auto& [source, po] : cases) {
    SCOPED_TRACE(source + " " + po);
    KvhcRun run = Kvhc({"status", (dir / source).string(), "--po", (dir / po).string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("kvhc: no messages counted: " + (dir / po).string() + " is applied to " +
                           (dir / source).string() + " only once both are without errors\n"),
              std::string::npos)
        << run.err;
  }
}

TEST(KvhcPo, APseudoTranslationIsAThirdLongerAccentedAndBuilds) {
  TempDir dir;
  const std::string pseudo = (dir / "pseudo.po").string();
  KvhcRun run = Kvhc({"po", KV_SAMPLE_HELP_SOURCE, "--pseudo", "-o", pseudo});
  ASSERT_EQ(run.status, 0) << run.err;
  run = Kvhc({"export", "text", KV_SAMPLE_HELP_SOURCE, "--po", pseudo});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("ççömmmäñdd"), std::string::npos);
  const std::string english = Kvhc({"export", "text", KV_SAMPLE_HELP_SOURCE}).out;
  // Prose grows by about a third (the laid-out blocks keep their width).
  const double growth = static_cast<double>(run.out.size()) / static_cast<double>(english.size());
  EXPECT_GT(growth, 1.15);
  EXPECT_LT(growth, 1.6);
  if (HaveGettextTools()) {
    EXPECT_EQ(Gettext("msgfmt --check -o /dev/null " + pseudo), 0);
  }
}

// A translation is searched as the viewer shows it, each match placed in the PO file; its
// faults are reported there, and errors write nothing.
TEST(KvhcPo, ATranslationIsFoundAtItsPoLinesAndAFaultThereWritesNothing) {
  TempDir dir;
  dir.Write("s.txt", std::string(kOld));
  dir.Write("de.po",
            "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
            "msgctxt \"group 3 overview\"\n"
            "msgid \"PAN moves the view.\"\n"
            "msgstr \"\"\n"
            "\"PAN verschiebt \"\n"
            "\"die Ansicht.\"\n");
  const std::string source = (dir / "s.txt").string();
  const std::string de = (dir / "de.po").string();
  KvhcRun run = Kvhc({"find", source, "Ansicht", "--po", de});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, de + ":8:6: 3:0:1:1: PAN verschiebt die Ansicht.\n");
  run = Kvhc({"find", source, "drawing", "--po", de});
  EXPECT_EQ(run.out, source + ":4:22: 3:0:1:3: It never changes the drawing.\n");
  dir.Write("de.po", Replaced(dir.Read("de.po"), "die Ansicht.", "die Ansicht \xE2\x80\xA6"));
  run = Kvhc({"build", source, "--po", de, "-o", (dir / "out").string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(de + ":8:14: error: '\xE2\x80\xA6' (U+2026) has no code page 437 form; "
                              "write three dots '...' instead"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  run = Kvhc({"check", (dir / "out").string(), "--po", de});
  EXPECT_EQ(run.status, 2);
}

// diff --po: once, each set that is a source translated (a directory as it is); twice, OLD
// and NEW each by its own; the heads name the translation.
TEST(KvhcPo, DiffComparesASourceAsEachTranslationMakesIt) {
  TempDir dir;
  dir.Write("s.txt", std::string(kOld));
  const std::string header =
      "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
  dir.Write("de.po", header +
                         "msgctxt \"group 3 overview\"\n"
                         "msgid \"PAN moves the view.\"\n"
                         "msgstr \"PAN verschiebt die Ansicht.\"\n");
  dir.Write("none.po", header);
  const std::string source = (dir / "s.txt").string();
  const std::string de = (dir / "de.po").string();
  const std::string none = (dir / "none.po").string();
  ASSERT_EQ(Kvhc({"build", source, "-o", (dir / "en").string()}).status, 0);
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string heads;  // "" where the sets are the same
  };
  const Case cases[] = {
      {{source, source, "--po", de}, 0, ""},
      {{(dir / "en").string(), source, "--po", de},
       1,
       "--- " + (dir / "en").string() + "\n+++ " + source + " translated by " + de + "\n"},
      {{source, source, "--po", none, "--po", de},
       1,
       "--- " + source + " translated by " + none + "\n+++ " + source + " translated by " + de +
           "\n"},
      {{source, source, "--po", none, "--po", none}, 0, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"diff"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const KvhcRun run = Kvhc(arguments);
    SCOPED_TRACE(run.out + run.err);
    EXPECT_EQ(run.status, c.status);
    if (c.heads.empty()) {
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_NE(run.out.find(c.heads), std::string::npos);
      EXPECT_NE(run.out.find("-PAN moves the view."), std::string::npos);
      EXPECT_NE(run.out.find("+PAN verschiebt die Ansicht."), std::string::npos);
    }
  }
  const KvhcRun three = Kvhc({"diff", source, source, "--po", de, "--po", de, "--po", de});
  EXPECT_EQ(three.status, 2);
  EXPECT_NE(three.err.find("--po is given once, or twice"), std::string::npos);
}

// The shipped German translation: every text translated, found where the viewer shows it and
// placed in de.po, a text that the viewer pages in German.
TEST(KvhcPo, TheShippedTranslationIsWholeAndFoundInItsPoFile) {
  KvhcRun run = Kvhc({"status", KV_SAMPLE_HELP_SOURCE, "--po", KV_SAMPLE_TRANSLATION, "--todo"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "220 of 220 messages translated, 0 fuzzy, 0 untranslated\n");
  run = Kvhc({"find", KV_SAMPLE_HELP_SOURCE, "Rasterfang", "--po", KV_SAMPLE_TRANSLATION});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string po = ReadFile(KV_SAMPLE_TRANSLATION);
  std::size_t matches = 0;
  for (std::size_t at = 0; (at = run.out.find('\n', at)) != std::string::npos; ++at) ++matches;
  EXPECT_GE(matches, 3u) << run.out;
  // Each match begins with its place in de.po: that line of the file holds the word there.
  const std::string prefix = std::string(KV_SAMPLE_TRANSLATION) + ":";
  for (std::size_t start = 0; start < run.out.size();) {
    const std::size_t end = run.out.find('\n', start);
    const std::string match = run.out.substr(start, end - start);
    start = end + 1;
    ASSERT_EQ(match.rfind(prefix, 0), 0u) << match;
    const std::size_t line = std::stoul(match.substr(prefix.size()));
    const std::size_t column = std::stoul(match.substr(match.find(':', prefix.size()) + 1));
    std::size_t line_start = 0;
    for (std::size_t i = 1; i < line; ++i) line_start = po.find('\n', line_start) + 1;
    const std::string text = po.substr(line_start, po.find('\n', line_start) - line_start);
    EXPECT_EQ(text.substr(column - 1, 10), "Rasterfang") << match << "\n" << text;
  }
}

}  // namespace
}  // namespace kv::kvhc
