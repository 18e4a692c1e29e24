// kvhc find on a built set: each match placed as the viewer pages the text, a text the viewer
// fails on reported and the rest searched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tests/tools/kvhc/small_set.h"

namespace kv::kvhc {
namespace {

TEST_F(SmallSet, FindPlacesEachMatchAsTheViewerPagesTheText) {
  // An entry no lookup reaches, on a record of its own: never searched.
  testing::WriteFile(set() / "KV.HLP", testing::ReadFile(set() / "KV.HLP") + std::string("HIDDEN") +
                                           std::string(73, ' ') + "\n");
  testing::WriteFile(set() / "KV.IDX", testing::ReadFile(set() / "KV.IDX") + "40,0,33,1\n");
  struct Case {
    std::vector<std::string> arguments;  // after "find DIR"
    int status;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"Rect"}, 0, "1:3:1:1: RECT draws Rectangles.\n"},
      {{"rect", "-i"}, 0, "1:3:1:1: RECT draws Rectangles.\n"},
      {{"-E", "^RECT +d[a-z]+"}, 0, "1:3:1:1: RECT draws Rectangles.\n"},
      // The overview is searched once, though options without a text show it too.
      {{"Draw"}, 0, "1:0:1:1: Draw things here.\n"},
      {{"line 20"}, 0, "2:0:2:20: zoom line 20 ÜBER\n"},
      {{"-i", "über"}, 0, "2:0:2:20: zoom line 20 ÜBER\n"},
      {{"-E", "-i", "ü[b]er$"}, 0, "2:0:2:20: zoom line 20 ÜBER\n"},
      {{"-E", "line (1|16)$"}, 0, "2:0:1:1: zoom line 1\n2:0:2:16: zoom line 16\n"},
      // A character is one character to -E, however many bytes its UTF-8 takes.
      {{"-E", "20 .BER$"}, 0, "2:0:2:20: zoom line 20 ÜBER\n"},
      {{"-E", "[Ü]"}, 0, "2:0:2:20: zoom line 20 ÜBER\n"},
      {{"über"}, 1, ""},
      {{"HIDDEN"}, 1, ""},
      {{"-E", "line ("}, 2, ""},
      {{"--", "-x"}, 1, ""},
  };
  for (const Case& test : cases) {
    std::vector<std::string> arguments = {"find", set().string()};
    arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
    SCOPED_TRACE(Shown(arguments));
    KvhcRun run = Kvhc(arguments);
    EXPECT_EQ(run.status, test.status) << run.err;
    EXPECT_EQ(run.out, test.out);
  }
  EXPECT_NE(Kvhc({"find", set().string(), "-E", "("}).err.find("bad regular expression"),
            std::string::npos);
}

TEST_F(SmallSet, FindReportsATextTheViewerFailsOnAndSearchesTheRest) {
  testing::WriteFile(set() / "KV.IDX", "1,0,1,1\n2,0,900,2\n");
  KvhcRun run = Kvhc({"find", set().string(), "Draw"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "1:0:1:1: Draw things here.\n");
  EXPECT_NE(run.err.find("KV.IDX: entry 2 (group 2 ZOOM, overview): records outside KV.HLP"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace kv::kvhc
