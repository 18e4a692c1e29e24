// How two help sets differ as the viewer shows them (kvhc diff), on sources and on built
// directories alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tests/tools/kvhc/kvhc_run.h"

namespace kv::kvhc {
namespace {

using TestDir = kv::testing::TempDir;

// Group 2's overview of `lines` lines ("zoom line N"), with `extra` after line `after`.
std::string ZoomSource(int lines, int after = 0, const std::string& extra = "") {
  std::string text = "@group 2 overview\n";
  for (int line = 1; line <= lines; ++line) {
    text += "zoom line " + std::to_string(line) + "\n";
    if (line == after) text += extra + "\n";
  }
  return text;
}

TEST(HelpDiff, ComparesTwoSetsAsTheViewerShowsThem) {
  TestDir dir;
  auto source = [&](const std::string& name, const std::string& text) {
    testing::WriteFile(dir.path() / name, text);
    return (dir.path() / name).string();
  };
  const std::string old_set = source("old.txt", ZoomSource(40));
  const std::string built = (dir.path() / "set").string();
  ASSERT_EQ(Kvhc({"build", old_set, "-o", built}).status, 0);

  // The same texts, from a source and from its built directory.
  KvhcRun same = Kvhc({"diff", old_set, built});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out, "");

  // One word changed on page 2: the hunk is headed by its page.
  std::string changed_text = ZoomSource(40);
  changed_text = Replaced(changed_text, "zoom line 30\n", "zoom row 30\n");
  KvhcRun word = Kvhc({"diff", built, source("word.txt", changed_text)});
  EXPECT_EQ(word.status, 1);
  EXPECT_TRUE(word.out.starts_with("group 2 ZOOM, overview: changed\n--- " + built + "\n+++ "))
      << word.out;
  EXPECT_NE(word.out.find(" @@ ==== page 2 of 2 ====\n zoom line 27\n zoom line 28\n zoom line "
                          "29\n-zoom line 30\n+zoom row 30\n zoom line 31\n"),
            std::string::npos)
      << word.out;
  EXPECT_EQ(word.out.find("option 1"), std::string::npos);  // texts neither set has

  // A text added, and the other way round removed.
  const std::string with_option = source("option.txt", ZoomSource(40) + "@group 2 option 1\norg\n");
  KvhcRun added = Kvhc({"diff", old_set, with_option});
  EXPECT_EQ(added.status, 1);
  EXPECT_EQ(added.out, "group 2 ZOOM, option 1 ORGN: added\n");
  EXPECT_EQ(Kvhc({"diff", with_option, old_set}).out, "group 2 ZOOM, option 1 ORGN: removed\n");

  // A line that makes a one-page text two pages moves the page break: the new page shows.
  KvhcRun moved = Kvhc({"diff", source("one.txt", ZoomSource(23)),
                        source("two.txt", ZoomSource(23, 2, "inserted"))});
  EXPECT_EQ(moved.status, 1);
  EXPECT_NE(moved.out.find("\n-==== page 1 of 1 ====\n+==== page 1 of 2 ====\n"), std::string::npos)
      << moved.out;
  EXPECT_NE(moved.out.find("\n+==== page 2 of 2 ====\n"), std::string::npos);

  // Trouble is status 2: a source with errors.
  KvhcRun broken = Kvhc({"diff", old_set, source("bad.txt", "@group 2 overview\n\t\n")});
  EXPECT_EQ(broken.status, 2);
  EXPECT_NE(broken.err.find("bad.txt:2:1: error: tab character"), std::string::npos);
}

// Group 2's overview of `lines` lines, each line of `changed` written otherwise.
std::string ChangedZoom(int lines, const std::vector<int>& changed) {
  std::string text = ZoomSource(lines);
  for (int line : changed) {
    text = Replaced(text, "zoom line " + std::to_string(line) + "\n",
                    "ZOOM ROW " + std::to_string(line) + "\n");
  }
  return text;
}

// The hunks of a diff as diff -u makes them: changes whose context would touch or overlap
// (six unchanged lines between them, twice the context) make one hunk, seven make two; a hunk
// that begins at a text's first line, its page heading, or that changes the heading itself is
// headed by that page (never by a line of text that reads like one), one that begins on the
// last line before a page heading is headed by the page it begins on, and one at the end stops
// at the text's last line. (A text of 20 lines shows one page: the heading, a blank row, then
// its lines.)
TEST(HelpDiff, HunksCloseTogetherMergeAndEachIsHeadedByItsPage) {
  struct Case {
    std::string name;
    std::string old_text;
    std::string new_text;
    std::vector<std::string> hunks;  // the lines that head them
  };
  const Case cases[] = {
      {"six lines between two changes",
       ZoomSource(20),
       ChangedZoom(20, {5, 12}),
       {"@@ -4,14 +4,14 @@ ==== page 1 of 1 ===="}},
      {"seven lines between two changes",
       ZoomSource(20),
       ChangedZoom(20, {5, 13}),
       {"@@ -4,7 +4,7 @@ ==== page 1 of 1 ====", "@@ -12,7 +12,7 @@ ==== page 1 of 1 ===="}},
      {"a change at the text's first line",
       ZoomSource(20),
       ChangedZoom(20, {1}),
       {"@@ -1,6 +1,6 @@ ==== page 1 of 1 ===="}},
      {"a change at the text's last line",
       ZoomSource(20),
       ChangedZoom(20, {20}),
       {"@@ -19,4 +19,4 @@ ==== page 1 of 1 ===="}},
      {"the page heading changed",
       ZoomSource(23),
       ZoomSource(24),
       {"@@ -1,4 +1,9 @@ ==== page 1 of 2 ====", "@@ -11,6 +16,18 @@ ==== page 1 of 2 ====",
        "@@ -22,3 +39,4 @@ ==== page 2 of 2 ===="}},
      {"a hunk whose first line of context is the line before a page heading",
       ZoomSource(30),
       ChangedZoom(30, {9}),
       {"@@ -11,7 +11,7 @@ ==== page 1 of 2 ====", "@@ -20,7 +20,7 @@ ==== page 1 of 2 ===="}},
      {"a line of text that reads like a page heading",
       Replaced(ZoomSource(20), "zoom line 2\n", "==== page 9 of 9 ====\n"),
       Replaced(ChangedZoom(20, {8}), "zoom line 2\n", "==== page 9 of 9 ====\n"),
       {"@@ -7,7 +7,7 @@ ==== page 1 of 1 ===="}},
  };
  TestDir dir;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    dir.Write("old.txt", test.old_text);
    dir.Write("new.txt", test.new_text);
    KvhcRun diff = Kvhc({"diff", (dir / "old.txt").string(), (dir / "new.txt").string()});
    EXPECT_EQ(diff.status, 1) << diff.err;
    std::vector<std::string> hunks;
    std::size_t start = 0;
    for (std::size_t end; (end = diff.out.find('\n', start)) != std::string::npos;
         start = end + 1) {
      if (diff.out.compare(start, 3, "@@ ") == 0)
        hunks.push_back(diff.out.substr(start, end - start));
    }
    EXPECT_EQ(hunks, test.hunks) << diff.out;
  }
}

}  // namespace
}  // namespace kv::kvhc
