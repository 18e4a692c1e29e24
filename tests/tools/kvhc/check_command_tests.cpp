// kvhc check on a built set, limited to groups with --group; and --fix on a source.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/temp_dir.h"
#include "tests/tools/kvhc/kvhc_run.h"
#include "tests/tools/kvhc/small_set.h"

namespace kv::kvhc {
namespace {

TEST_F(SmallSet, CheckLimitedToGroups) {
  // Group 1: options without text; group 2: its options too; group 14: no entry at all.
  KvhcRun all = Kvhc({"check", set().string()});
  EXPECT_EQ(all.status, 1);
  EXPECT_NE(all.out.find("group 14 FILE: no entry"), std::string::npos);
  KvhcRun two = Kvhc({"check", set().string(), "--group", "2", "--group=2"});
  EXPECT_EQ(two.status, 1);
  EXPECT_NE(two.out.find("group 2 ZOOM: option 1 ORGN (key 19) has no text"), std::string::npos)
      << two.out;
  EXPECT_EQ(two.out.find("group 1:"), std::string::npos) << two.out;
  EXPECT_EQ(two.out.find("group 14:"), std::string::npos) << two.out;
  EXPECT_EQ(Kvhc({"check", set().string(), "--group", "3"}).status, 1);  // no entry either
  for (const std::string group : {"11", "0", "19", "x"}) {
    SCOPED_TRACE("--group " + group);
    EXPECT_EQ(Kvhc({"check", set().string(), "--group", group}).status, 2);
  }
}

// KV.ALT is read as the viewer's linear mode and the site read it: one they refuse whole, or
// whose drawing KV.HLP no longer holds, is a finding about KV.ALT, whatever groups are asked.
TEST(Check, ReadsTheDrawingsWordsAsLinearModeDoes) {
  kv::testing::TempDir dir;
  dir.Write("help.txt",
            "@group 1 overview\nA box:\n\n  \u250c\u2500\u2510\n  \u2514\u2500\u2518\n"
            "@alt A small box.\n");
  ASSERT_EQ(Kvhc({"build", (dir / "help.txt").string(), "-o", (dir / "set").string()}).status, 0);
  const std::string set = (dir / "set").string();
  const std::string alternatives = (dir / "set" / "KV.ALT").string();
  EXPECT_EQ(Kvhc({"check", set}).out.find("KV.ALT"), std::string::npos);

  const std::string kept = dir.Read("set/KV.ALT");
  dir.Write("set/KV.ALT", "kvhelp-alt 1\n1 0 3 4 not-a-hash A small box.\n");
  KvhcRun refused = Kvhc({"check", set, "--group", "5"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find(alternatives +
                             ": line 2: the hash must be 16 hexadecimal digits; linear mode says "
                             "those drawings as they are, the site without words\n"),
            std::string::npos)
      << refused.out;
  KvhcRun json = Kvhc({"check", set, "--diagnostics-format", "json"});
  EXPECT_NE(json.out.find("\"" + alternatives + "\""), std::string::npos) << json.out;

  dir.Write("set/KV.ALT", kept);
  std::istringstream fields(kept.substr(kept.find('\n') + 1));
  int group = 0;
  int option = 0;
  int first_record = 0;
  fields >> group >> option >> first_record;
  ASSERT_GT(first_record, 0) << kept;
  std::string help = dir.Read("set/KV.HLP");
  help.at(static_cast<std::size_t>(first_record - 1) * 80) ^= 1;  // the drawing's first line
  dir.Write("set/KV.HLP", help);
  KvhcRun stale = Kvhc({"check", set});
  EXPECT_NE(stale.out.find(alternatives +
                           ": 1 of the drawings KV.ALT gives words for are no longer in KV.HLP "
                           "(build the set again)"),
            std::string::npos)
      << stale.out;
}

// --fix applies every hint that names one replacement and nothing else: the byte order mark,
// the line ends (CRLF too) and the unfixable fault stay; --dry-run shows the same diff and
// writes nothing; a second --fix finds nothing to fix.
TEST(CheckFix, AppliesEveryHintWithOneReplacementAndNothingElse) {
  testing::TempDir dir;
  const std::string before =
      "\xEF\xBB\xBF@group 1 overview\r\n"
      "DRAW \xE2\x80\x94 the \xE2\x80\x9Coverview\xE2\x80\x9D\xE2\x80\xA6\r\n"  // — “ ” …
      "a \xE2\x82\xAC sign\r\n"                                                 // €: no fix
      "@group 1 option 1\n"
      "x\xE2\x80\x8By\n";  // a zero width space: removed
  const std::string after =
      "\xEF\xBB\xBF@group 1 overview\r\n"
      "DRAW - the \"overview\"...\r\n"
      "a \xE2\x82\xAC sign\r\n"
      "@group 1 option 1\n"
      "xy\n";
  dir.Write("help.txt", before);
  const std::string source = (dir / "help.txt").string();
  const std::string diff =
      "--- " + source + "\n+++ " + source +
      "\n"
      "@@ -1,5 +1,5 @@\n"
      " \xEF\xBB\xBF@group 1 overview\\x0d\n"
      "-DRAW \xE2\x80\x94 the \xE2\x80\x9Coverview\xE2\x80\x9D\xE2\x80\xA6\\x0d\n"
      "+DRAW - the \"overview\"...\\x0d\n"
      " a \xE2\x82\xAC sign\\x0d\n"
      " @group 1 option 1\n"
      "-x\xE2\x80\x8By\n"
      "+xy\n";
  KvhcRun dry = Kvhc({"check", "--fix", "--dry-run", source});
  EXPECT_EQ(dry.status, 1) << dry.err;  // the euro sign is left
  EXPECT_TRUE(dry.out.starts_with(diff)) << dry.out;
  EXPECT_NE(dry.out.find(source + ":3:3: error: '\xE2\x82\xAC' (U+20AC)"), std::string::npos)
      << dry.out;
  EXPECT_NE(dry.err.find("kvhc: 5 fixes to apply to " + source + " (--dry-run: nothing written)"),
            std::string::npos)
      << dry.err;
  EXPECT_EQ(dir.Read("help.txt"), before);

  KvhcRun fix = Kvhc({"check", "--fix", source});
  EXPECT_EQ(fix.status, 1) << fix.err;
  EXPECT_TRUE(fix.out.starts_with(diff)) << fix.out;
  EXPECT_NE(fix.err.find("kvhc: 5 fixes applied to " + source), std::string::npos) << fix.err;
  EXPECT_EQ(dir.Read("help.txt"), after);
  KvhcRun again = Kvhc({"check", "--fix", source});
  EXPECT_TRUE(again.out.starts_with(source + ":3:3: error:")) << again.out;
  EXPECT_NE(again.err.find("kvhc: nothing to fix in " + source), std::string::npos) << again.err;
  EXPECT_EQ(dir.Read("help.txt"), after);

  // Where --fix cannot work: bad usage, saying why, and nothing written.
  dir.Write("good.txt", "@group 3 overview\nPAN\n");
  ASSERT_EQ(Kvhc({"build", (dir / "good.txt").string(), "-o", (dir / "set").string()}).status, 0);
  struct Refused {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Refused refused[] = {
      {{"check", "--dry-run", source}, "kvhc: --dry-run goes with --fix"},
      {{"check", "--fix", "-"}, "kvhc: --fix rewrites the source file: standard input (-)"},
      {{"check", "--fix", "--diagnostics-format=json", source},
       "kvhc: --fix shows its changes as a diff"},
      {{"check", "--fix", (dir / "set").string()}, "kvhc: --fix mends a help source"},
  };
  for (const Refused& test : refused) {
    SCOPED_TRACE(test.message);
    KvhcRun run = Kvhc(test.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.starts_with(test.message)) << run.err;
    EXPECT_EQ(dir.Read("help.txt"), after);
  }
}

}  // namespace
}  // namespace kv::kvhc
