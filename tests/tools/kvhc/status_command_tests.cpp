// How far a help set is written (kvhc status), on sources and on built directories alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tests/tools/kvhc/kvhc_run.h"

namespace kv::kvhc {
namespace {

using TestDir = kv::testing::TempDir;

// Runs the kvhc tool against a help source kept in a temporary directory and reads back its exit
// status and its printed report. The fixture makes a new skeleton before a test body starts, and a
// test edits that text, writes it back over the same file and asks for the status again. The
// report is judged by its closing summary and by complete lines found in it.
std::string LastLine(const std::string& out) {
  const std::size_t end = out.find_last_not_of('\n');
  const std::size_t start = out.rfind('\n', end);
  // With no newline before the last line, start is npos and end - start wraps round to end + 1,
  // which is the right length: for "ab" and a newline, end is 1 and the length comes to 2.
  return out.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

bool HasLine(const std::string& out, const std::string& line) {
  return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

class SkeletonStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Kvhc({"new", "-o", source_}).status, 0);
    skeleton_ = testing::ReadFile(source_);
  }
  void Write(const std::string& text) { testing::WriteFile(source_, text); }
  TestDir dir_;
  // Built from dir_, so it must stay declared after it: members are initialised in declaration
  // order.
  const std::string source_ = (dir_.path() / "help.txt").string();
  std::string skeleton_;
};

TEST_F(SkeletonStatus, AFreshSkeletonIsAllPlaceholders) {
  KvhcRun status = Kvhc({"status", source_});
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_EQ(LastLine(status.out),
            "70 of 70 texts still placeholders, 0 empty, 0 missing; 0 written");
  EXPECT_TRUE(HasLine(status.out, source_ +
                                      ":6: group 1 DRAW, overview: placeholder, 1 line, 1 page, "
                                      "9 words"))
      << status.out;
  EXPECT_EQ(Kvhc({"status", "--todo", source_}).status, 1);
}

// A text that still begins with its placeholder but goes on is written: only the placeholder's
// lines, all of them and no more, are a placeholder.
TEST_F(SkeletonStatus, APlaceholderWithLinesAddedUnderItIsWritten) {
  Write(Replaced(skeleton_, "DRAW: the overview of group 1. Write it here.",
                 "DRAW: the overview of group 1. Write it here.\nLines and circles."));
  KvhcRun status = Kvhc({"status", source_});
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_TRUE(HasLine(status.out, source_ + ":6: group 1 DRAW, overview: written, 2 lines, 1 page, "
                                            "12 words"))
      << status.out;
  EXPECT_EQ(LastLine(status.out),
            "69 of 70 texts still placeholders, 0 empty, 0 missing; 1 written");
}

TEST_F(SkeletonStatus, FilledTextsAreWrittenAndADeletedSectionIsMissing) {
  std::string text = Replaced(skeleton_, "DRAW: the overview of group 1. Write it here.",
                              "Drawing: lines,\nrectangles and circles.");
  text = Replaced(text, "RECT ( rectangles ): option 3 of DRAW. Write its help here.",
                  "Two corners make a rectangle.");
  Write(text);
  KvhcRun filled = Kvhc({"status", source_});
  EXPECT_EQ(LastLine(filled.out),
            "68 of 70 texts still placeholders, 0 empty, 0 missing; 2 written");
  EXPECT_TRUE(HasLine(filled.out, source_ + ":6: group 1 DRAW, overview: written, 2 lines, 1 page, "
                                            "5 words"))
      << filled.out;
  // --todo leaves the written texts out.
  KvhcRun left = Kvhc({"status", "--todo", source_});
  EXPECT_EQ(left.status, 1);
  EXPECT_EQ(left.out.find("group 1 DRAW, overview"), std::string::npos);
  EXPECT_NE(left.out.find("group 1 DRAW, option 2 DLIN: placeholder"), std::string::npos);

  // The section of option 2 deleted: missing, placed where check places it (after option 1,
  // where it is to be added).
  const std::size_t header = text.find("@group 1 option 2 DLIN");
  text.erase(header, text.find("@group 1 option 3") - header);
  Write(text);
  KvhcRun deleted = Kvhc({"status", source_});
  EXPECT_EQ(LastLine(deleted.out),
            "67 of 70 texts still placeholders, 0 empty, 1 missing; 2 written");
  EXPECT_TRUE(HasLine(deleted.out, source_ + ":10: group 1 DRAW, option 2 DLIN: missing (the "
                                             "viewer shows the overview instead)"))
      << deleted.out;
  KvhcRun checked = Kvhc({"check", source_});
  EXPECT_NE(checked.out.find(source_ + ":10:1: warning: group 1 option 2 DLIN has no text"),
            std::string::npos)
      << checked.out;

  // Everything written: --todo lists nothing and ends with 0; a built directory says the same.
  std::string done = skeleton_;
  for (const std::string placeholder : {"Write it here.", "Write its help here."}) {
    for (std::size_t at; (at = done.find(placeholder)) != std::string::npos;) {
      done.replace(at, placeholder.size(), "Done.");
    }
  }
  Write(done);
  KvhcRun finished = Kvhc({"status", "--todo", source_});
  EXPECT_EQ(finished.status, 0);
  EXPECT_EQ(finished.out, "0 of 70 texts still placeholders, 0 empty, 0 missing; 70 written\n");
  ASSERT_EQ(Kvhc({"build", source_, "-o", (dir_.path() / "set").string()}).status, 0);
  EXPECT_EQ(Kvhc({"status", "--todo", (dir_.path() / "set").string()}).out, finished.out);
}

// --todo on a set whose every text is written but one: an empty text, a missing option (at
// the section it is to follow), a group without its overview (at the group's first section),
// or a group without any text (at the nearest group's section), each at the line that check's
// warning about it names. Each is listed alone, and the status is 1 while any is left.
TEST_F(SkeletonStatus, TodoListsEachEmptyOrMissingTextWhereCheckPlacesIt) {
  std::string done = skeleton_;
  for (const std::string placeholder : {"Write it here.", "Write its help here."}) {
    for (std::size_t at; (at = done.find(placeholder)) != std::string::npos;) {
      done.replace(at, placeholder.size(), "Done.");
    }
  }
  // The line of a header in `text`, and `text` without the section it heads.
  auto line_of = [](const std::string& text, const std::string& header) {
    const std::size_t at = text.find(header + "\n");
    EXPECT_NE(at, std::string::npos) << header;
    return std::to_string(1 + std::count(text.begin(), text.begin() + at, '\n'));
  };
  auto without = [](std::string text, const std::string& header) {
    const std::size_t at = text.find(header + "\n");
    text.erase(at, text.find("\n@group", at + 1) + 1 - at);
    return text;
  };
  const std::string emptied = Replaced(done,
                                       "@group 1 option 2 DLIN\nDLIN ( angled lines ): "
                                       "option 2 of DRAW. Done.\n",
                                       "@group 1 option 2 DLIN\n");
  const std::string no_overview = without(done, "@group 2 overview");
  const std::string no_group = without(done, "@group 3 overview");
  struct Case {
    std::string name;
    std::string text;
    std::string listed;
  };
  const Case cases[] = {
      {"an empty text", emptied,
       ":" + line_of(emptied, "@group 1 option 2 DLIN") +
           ": group 1 DRAW, option 2 DLIN: empty, 0 lines, 1 page, 0 words\n"
           "0 of 70 texts still placeholders, 1 empty, 0 missing; 69 written\n"},
      {"a missing option", without(done, "@group 1 option 2 DLIN"),
       ":" + line_of(done, "@group 1 option 1 ALIN") +
           ": group 1 DRAW, option 2 DLIN: missing (the viewer shows the overview instead)\n"
           "0 of 70 texts still placeholders, 0 empty, 1 missing; 69 written\n"},
      {"a group without its overview", no_overview,
       ":" + line_of(no_overview, "@group 2 option 1 ORGN") +
           ": group 2 ZOOM, overview: missing (the viewer shows another text instead)\n"
           "0 of 70 texts still placeholders, 0 empty, 1 missing; 69 written\n"},
      {"a group without any text", no_group,
       ":" + line_of(no_group, "@group 4 overview") +
           ": group 3, overview: missing (the viewer shows an empty page)\n"
           "0 of 70 texts still placeholders, 0 empty, 1 missing; 69 written\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Write(test.text);
    KvhcRun todo = Kvhc({"status", "--todo", source_});
    EXPECT_EQ(todo.status, 1) << todo.err;
    EXPECT_EQ(todo.out, source_ + test.listed);
    // check names the same line for the same text.
    const std::string place = test.listed.substr(0, test.listed.find(": group"));
    KvhcRun check = Kvhc({"check", source_});
    EXPECT_NE(check.out.find(source_ + place + ":1: warning:"), std::string::npos) << check.out;
  }
}

// A source with errors: its errors first, then every text that can be read, each line at its
// place (SOURCE: alone where the source has no section to point at); status 2, as grep ends.
TEST_F(SkeletonStatus, ASourceWithErrorsIsReportedAndReadAsFarAsItCanBe) {
  Write(Replaced(skeleton_, "DRAW: the overview of group 1. Write it here.", "a\ttab") +
        "@group 1 option 9\n");
  for (const bool todo : {false, true}) {
    SCOPED_TRACE(todo ? "--todo" : "all");
    KvhcRun status = todo ? Kvhc({"status", "--todo", source_}) : Kvhc({"status", source_});
    EXPECT_EQ(status.status, 2);
    EXPECT_TRUE(status.err.starts_with(source_ + ":7:2: error: tab character")) << status.err;
    EXPECT_NE(status.err.find(":17: error: group 1 has options 1 to 8"), std::string::npos);
    EXPECT_TRUE(HasLine(status.out, source_ +
                                        ":6: group 1 DRAW, overview: written, 1 line, 1 page, "
                                        "1 word") != todo)
        << status.out;
    EXPECT_TRUE(HasLine(status.out, source_ + ":9: group 1 DRAW, option 1 ALIN: placeholder, 1 "
                                              "line, 1 page, 13 words"))
        << status.out;
  }
  // A source without a section: every line names the source, though no line to point at.
  Write("@# nothing written yet\n");
  KvhcRun bare = Kvhc({"status", "--todo", source_});
  EXPECT_TRUE(HasLine(bare.out, source_ + ": group 3, overview: missing (the viewer shows an "
                                          "empty page)"))
      << bare.out;
}

// An index the viewer fails on: status says so for every text it fails on, in check's words,
// and ends as check ends.
TEST_F(SkeletonStatus, AnIndexTheViewerFailsOnIsReportedAsCheckReportsIt) {
  const std::string set = (dir_.path() / "set").string();
  ASSERT_EQ(Kvhc({"build", source_, "-o", set}).status, 0);
  testing::WriteFile(dir_.path() / "set" / "KV.IDX", "1,0,99999,5\n");
  KvhcRun check = Kvhc({"check", set});
  KvhcRun status = Kvhc({"status", set});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(status.status, check.status);
  const std::string why = "number 3 (first record) of entry 1 is outside the 16-bit range";
  EXPECT_NE(check.out.find(why), std::string::npos) << check.out;
  EXPECT_TRUE(HasLine(status.out, "group 1 DRAW, overview: fails: " + why +
                                      " -32768 to 32767; every lookup that reads this far fails "
                                      "(error 6)"))
      << status.out;
  EXPECT_NE(LastLine(status.out).find("70 that the viewer fails on"), std::string::npos)
      << LastLine(status.out);
}

}  // namespace
}  // namespace kv::kvhc
