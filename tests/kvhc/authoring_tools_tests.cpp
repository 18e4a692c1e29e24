// kvhc's authoring tools: find, export, new, block, check --group and the usage of each command.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/handover_block.h"
#include "support/temp_dir.h"
#include "tests/kvhc/kvhc_run.h"
#include "tools/kvhc/help_export.h"
#include "tools/kvhc/help_source.h"
#include "tools/kvhc/kvhc_cli.h"
#include "tools/kvhc/site_writer.h"

namespace kv::kvhc {
namespace {

namespace fs = std::filesystem;
using TestDir = kv::testing::TempDir;

std::string Shown(const std::vector<std::string>& arguments) {
  std::string text = "kvhc";
  for (const std::string& argument : arguments) text += " " + argument;
  return text;
}

// Group 1: a one-line overview and option 3; group 2: an overview of 30 lines (two pages of 15
// new lines). Options 1, 2 and 4 to 8 of group 1 have no text: the viewer shows the overview.
std::string SmallSource() {
  // Group 1 gets two texts of one line each, so a search can hit the overview or option 3 and the
  // result shows which one it was.
  std::string source =
      "@group 1 overview\nDraw things here.\n@group 1 option 3 RECT\nRECT draws Rectangles.\n"
      "@group 2 overview\n";
  for (int line = 1; line <= 30; ++line) {
    source += "zoom line " + std::to_string(line) + (line == 20 ? " ÜBER" : "") + "\n";
  }
  return source;
}

// Builds the small source into a set of its own for each test, so a test may overwrite KV.HLP or
// KV.IDX without disturbing the others.
class SmallSet : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("help.txt", SmallSource());
    KvhcRun build = Kvhc({"build", (dir_ / "help.txt").string(), "-o", set().string()});
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to examine a
    // set that was not built.
    ASSERT_EQ(build.status, 0) << build.err;
  }
  fs::path set() const { return dir_ / "set"; }
  TestDir dir_;
};

TEST_F(SmallSet, FindPlacesEachMatchAsTheViewerPagesTheText) {
  // An entry no lookup reaches, on a record of its own: never searched.
  testing::WriteFile(set() / "KV.HLP", testing::ReadFile(set() / "KV.HLP") + std::string("HIDDEN") +
                                           std::string(73, ' ') + "\n");
  // The set holds 1 + 1 + 30 = 32 records, so the appended one is number 33, and the entry names
  // it as first record with a count of 1. The six letters, 73 spaces and newline make it 80 bytes
  // long.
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
    // The whole output is compared, so a duplicate match or one from the unreachable record would
    // fail the case.
    EXPECT_EQ(run.out, test.out);
  }
  // The table compares status and standard output; the wording of the complaint goes to standard
  // error and is checked here.
  EXPECT_NE(Kvhc({"find", set().string(), "-E", "("}).err.find("bad regular expression"),
            std::string::npos);
}

TEST_F(SmallSet, FindReportsATextTheViewerFailsOnAndSearchesTheRest) {
  // Index fields three and four are the first record and the record count. Group 2 now asks for
  // two records from 900 on, far beyond the 32 that exist, while group 1 stays readable.
  testing::WriteFile(set() / "KV.IDX", "1,0,1,1\n2,0,900,2\n");
  KvhcRun run = Kvhc({"find", set().string(), "Draw"});
  // The unreadable text decides the status even though a match was printed: 2, not 0. A caller can
  // thus tell a full search from a partial one.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "1:0:1:1: Draw things here.\n");
  EXPECT_NE(run.err.find("KV.IDX: entry 2 (group 2 ZOOM, overview): records outside KV.HLP"),
            std::string::npos)
      << run.err;
}

TEST_F(SmallSet, CheckLimitedToGroups) {
  // Group 1: options without text; group 2: its options too; group 14: no entry at all.
  KvhcRun all = Kvhc({"check", set().string()});
  // Findings give status 1 and go to standard output; status 2 is kept for a bad command line.
  EXPECT_EQ(all.status, 1);
  EXPECT_NE(all.out.find("group 14 FILE: no entry"), std::string::npos);
  // The option may be repeated and takes its value as the next argument or after `=`. Naming the
  // same group twice is accepted.
  KvhcRun two = Kvhc({"check", set().string(), "--group", "2", "--group=2"});
  EXPECT_EQ(two.status, 1);
  // Group 2 has its overview, so what remains to report is its options. The message gives the
  // index key as well as the option number, here key 19 for option 1.
  EXPECT_NE(two.out.find("group 2 ZOOM: option 1 ORGN (key 19) has no text"), std::string::npos)
      << two.out;
  // Both groups have findings in the full check, so their absence here shows that the filter works
  // and not that there was nothing to report.
  EXPECT_EQ(two.out.find("group 1:"), std::string::npos) << two.out;
  EXPECT_EQ(two.out.find("group 14:"), std::string::npos) << two.out;
  EXPECT_EQ(Kvhc({"check", set().string(), "--group", "3"}).status, 1);  // no entry either
  // 0 and 19 lie just outside the groups 1 to 18, `x` is no number, and 11 is within the range but
  // is refused too. All are usage errors, unlike group 3 above, which is a valid group without an
  // entry.
  for (const std::string group : {"11", "0", "19", "x"}) {
    SCOPED_TRACE("--group " + group);
    EXPECT_EQ(Kvhc({"check", set().string(), "--group", group}).status, 2);
  }
}

TEST_F(SmallSet, ExportTextPagesEveryTextUnderItsHeading) {
  // Without -o the text goes to standard output.
  KvhcRun run = Kvhc({"export", "text", set().string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string& text = run.out;
  // The export must open with the first heading, with nothing printed before it.
  EXPECT_TRUE(text.starts_with("==== group 1 DRAW, overview, page 1 of 1 ====\n")) << text;
  // Option 3's own text; option 1, which has none, shows the overview as the viewer does.
  EXPECT_NE(text.find("==== group 1 DRAW, option 3 RECT, page 1 of 1 ====\n" +
                      std::string(11, '\n') + "RECT draws Rectangles.\n"),
            std::string::npos);
  EXPECT_NE(text.find("==== group 1 DRAW, option 1 ALIN, page 1 of 1 ====\n" +
                      std::string(11, '\n') + "Draw things here.\n"),
            std::string::npos);
  // The second page of group 2's overview: lines 8 to 30 from row 1.
  std::size_t second = text.find("==== group 2 ZOOM, overview, page 2 of 2 ====\nzoom line 8\n");
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_NE(text.find("zoom line 30\n==== group 2 ZOOM, option 1 ORGN, page 1 of 2"),
            std::string::npos);
  // The source has no text for group 18, yet the export still gives it a heading and a page.
  EXPECT_NE(text.find("==== group 18, overview, page 1 of 1 ====\n"), std::string::npos);

  KvhcRun to_file = Kvhc({"export", "text", set().string(), "-o", (dir_ / "all.txt").string()});
  EXPECT_EQ(to_file.status, 0);
  EXPECT_EQ(dir_.Read("all.txt"), text);
}

// Every file in `directory` and its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& directory) {
  // Keyed by file name, so two directories compare equal whatever order the iterator returns their
  // entries in.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    files[entry.path().filename().string()] = testing::ReadFile(entry.path());
  }
  return files;
}

// Takes one export into a fresh directory as the reference, then repeats the export over different
// things standing at the target. Either the target ends up identical to the reference, or it is
// left as it was.
TEST_F(SmallSet, ExportHtmlPutsAWholeSiteInPlaceOrNothing) {
  const fs::path site = dir_ / "site";
  ASSERT_EQ(Kvhc({"export", "html", set().string(), "-o", site.string()}).status, 0);
  EXPECT_TRUE(fs::exists(site / "style.css"));
  EXPECT_TRUE(fs::exists(site / "group-01-option-3.html"));
  EXPECT_TRUE(fs::exists(site / "group-18.html"));
  std::string group2 = testing::ReadFile(site / "group-02.html");
  EXPECT_NE(group2.find("<h2>Page 2 of 2</h2>"), std::string::npos);
  EXPECT_NE(group2.find("href=\"group-02-option-3.html\""), std::string::npos);
  // The reference for the cases below. Comparing it byte for byte also requires that two exports
  // of the same set do not differ.
  const std::map<std::string, std::string> exported = Snapshot(site);
  // The manifest: FNV-1a 64 of each file (the published test vectors first) and its name.
  EXPECT_EQ(Fnv1a64(""), 0xcbf29ce484222325u);
  EXPECT_EQ(Fnv1a64("a"), 0xaf63dc4c8601ec8cu);
  // The line takes 1 + 16 + 12 = 29 characters and the terminating null. Its leading newline makes
  // the search match a whole manifest line and not the tail of another.
  char index_line[64];
  std::snprintf(index_line, sizeof index_line, "\n%016llx index.html\n",
                static_cast<unsigned long long>(Fnv1a64(exported.at("index.html"))));
  EXPECT_TRUE(exported.at("kvhc-export.manifest").starts_with("kvhc export manifest 1\n"));
  EXPECT_NE(exported.at("kvhc-export.manifest").find(index_line), std::string::npos);

  // What stands at OUTDIR before the export, and what it must say.
  struct Case {
    std::string name;
    // Receives a path at which nothing exists, so it has to create whatever the case needs, the
    // directory included.
    std::function<void(const fs::path&)> make;
    std::string refusal;  // empty: the export is put in place
  };
  const std::vector<Case> cases = {
      {.name = "nothing", .make = [](const fs::path&) {}, .refusal = ""},
      {.name = "an empty directory",
       .make = [](const fs::path& at) { fs::create_directory(at); },
       .refusal = ""},
      {.name = "an earlier export, with a page this one does not write",
       .make =
           [&](const fs::path& at) {
             fs::copy(site, at);
             testing::WriteFile(at / "group-99.html", "gone");
             // The extra page is listed in the manifest along with its hash, as an earlier export
             // would have left it. Unlisted, it would count as a file no export wrote, like
             // notes.txt below, and the export would be refused.
             std::ofstream(at / "kvhc-export.manifest", std::ios::app)
                 << "9ce8fb720ea0b8ce group-99.html\n";
           },
       .refusal = ""},
      {.name = "an earlier export with a page edited",
       .make =
           [&](const fs::path& at) {
             fs::copy(site, at);
             // The copied manifest still holds the hash of the page as exported, so the added
             // paragraph makes the two disagree.
             testing::WriteFile(at / "group-02.html", group2 + "<p>my note</p>");
           },
       .refusal = "/group-02.html was changed since kvhc export wrote it; nothing written"},
      {.name = "an earlier export and a file of the user's",
       .make =
           [&](const fs::path& at) {
             fs::copy(site, at);
             // One unlisted file is enough to stop the export, although everything else in the
             // directory is an untouched earlier export.
             testing::WriteFile(at / "notes.txt", "mine");
           },
       .refusal = " holds notes.txt, which no export wrote; nothing written"},
      {.name = "a user's site",
       .make =
           [](const fs::path& at) {
             // There is no manifest here, so familiar names such as index.html do not count as
             // kvhc's own.
             fs::create_directory(at);
             testing::WriteFile(at / "index.html", "<p>my own page</p>");
             testing::WriteFile(at / "style.css", "p {}");
           },
       .refusal = " holds index.html, which no export wrote; nothing written"},
      {.name = "a file",
       .make = [](const fs::path& at) { testing::WriteFile(at, "mine"); },
       .refusal = " exists and is not a directory; nothing written"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const fs::path out = dir_ / "out";
    // Clears what the previous case left, since both a finished export and a refused target stay
    // in place.
    fs::remove_all(out);
    test.make(out);
    // Taken after the case is set up and before the export. Iterating a missing path or a plain
    // file would throw, so those get an empty map.
    const std::map<std::string, std::string> before =
        fs::is_directory(out) ? Snapshot(out) : std::map<std::string, std::string>{};
    KvhcRun run = Kvhc({"export", "html", set().string(), "-o", out.string()});
    if (test.refusal.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      // Equality covers the set of names too, so the page group-99.html of the earlier export has
      // to be gone.
      EXPECT_EQ(Snapshot(out), exported);
    } else {
      EXPECT_EQ(run.status, 2);
      EXPECT_NE(run.err.find(test.refusal), std::string::npos) << run.err;
      if (fs::is_directory(out)) {
        EXPECT_EQ(Snapshot(out), before);
      } else {
        // The one refused target that is not a directory is the plain file, which was written with
        // these contents.
        EXPECT_EQ(testing::ReadFile(out), "mine");
      }
    }
    // Looks beside the target, in its parent directory, for working names containing `.kvhc-`.
    // None may remain after a success or a refusal.
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      EXPECT_EQ(entry.path().filename().string().find(".kvhc-"), std::string::npos);
    }
  }

  // A help set the viewer fails on: nothing written.
  testing::WriteFile(set() / "KV.IDX", "1,0,900,2\n");
  KvhcRun failing = Kvhc({"export", "html", set().string(), "-o", (dir_ / "other").string()});
  // A set that cannot be shown gives status 1, whereas a refused target gave 2.
  EXPECT_EQ(failing.status, 1);
  EXPECT_FALSE(fs::exists(dir_ / "other"));
}

TEST(KvhcNew, TheSkeletonBuildsAndChecksClean) {
  TestDir dir;
  const std::string source = (dir / "new.txt").string();
  ASSERT_EQ(Kvhc({"new", "-o", source}).status, 0);
  KvhcRun build = Kvhc({"build", source, "-o", (dir / "set").string()});
  EXPECT_EQ(build.status, 0);
  EXPECT_EQ(build.err, "");  // not even a warning
  KvhcRun check = Kvhc({"check", (dir / "set").string()});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, "");
  // Parsed directly because neither build nor check reports how many sections the skeleton has.
  ParsedSource parsed = ParseHelpSource(dir.Read("new.txt"));
  // Groups 1 to 18 without 11 and 12, which take no help, leave 16 overviews.
  EXPECT_EQ(parsed.sections.size(), 16u + 54u);  // every overview and every option
  EXPECT_NE(dir.Read("new.txt").find("@group 6 option 3 ALL\nALL / ACTV"), std::string::npos);

  KvhcRun again = Kvhc({"new", "-o", source});
  // Unlike an HTML export, which replaces its own earlier result, `new` refuses a file that it
  // wrote itself.
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("exists"), std::string::npos);
  EXPECT_EQ(Kvhc({"new", "-o", "-"}).out, dir.Read("new.txt"));
}

TEST(KvhcBlock, WritesABlockTheViewerAcceptsAndNamesTheFaultOfBadOnes) {
  TestDir dir;
  const std::string written = (dir / "written").string();
  KvhcRun write = Kvhc({"block", "-o", written, "--group", "14", "--drive", "2"});
  ASSERT_EQ(write.status, 0) << write.err;
  // The arguments are the group and the drive, matching --group 14 and --drive 2 above.
  std::vector<std::uint8_t> expected = platform::HandoverBlock::Compose(14, 2);
  EXPECT_EQ(dir.Read("written"), std::string(expected.begin(), expected.end()));
  KvhcRun shown = Kvhc({"block", written});
  EXPECT_EQ(shown.status, 0);
  EXPECT_NE(shown.out.find("    60  CommandGroup          14"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("   310  DriveSelector          2"), std::string::npos);
  EXPECT_NE(shown.out.find("   300  ReturnFlag             0  written"), std::string::npos);
  EXPECT_NE(shown.out.find("the viewer accepts this block"), std::string::npos);

  std::vector<std::uint8_t> good = platform::HandoverBlock::Compose(1, 1);
  struct Case {
    std::string name;
    std::string bytes;
    std::string fault;
  };
  std::string bad_constant(good.begin(), good.end());
  // Words are stored low byte first, so changing byte 12 alone turns the 6 into 9.
  bad_constant[12] = 9;
  std::string negative(good.begin(), good.end());
  // Both bytes are needed: ff ff reads as -1 in a signed 16-bit word, while ff 00 would read as
  // 255.
  negative[0] = '\xff';
  negative[1] = '\xff';
  // 337 bytes is one short of the minimum of 338, which pins the limit from below; the good block
  // written earlier is accepted.
  const std::vector<Case> cases = {
      {"empty", "", "holds 0 bytes, at least 338 are needed"},
      {"short", std::string(good.begin(), good.begin() + 337), "holds 337 bytes"},
      {"bad constant", bad_constant, "the constant word at byte 12 holds 9 instead of 6"},
      {"negative constant", negative, "the constant word at byte 0 holds -1 instead of 0"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    dir.Write("bad", test.bytes);
    KvhcRun run = Kvhc({"block", (dir / "bad").string()});
    // A block that was read but refused gives 1, with the reason on standard output. The cases
    // further down, where no block is examined or written, give 2.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("the viewer refuses this block: " + test.fault), std::string::npos)
        << run.out;
  }
  // Reading and writing exclude each other, and --group belongs to writing. 40000 is above 32767,
  // the largest signed 16-bit value. Drive 3 is refused when writing, though a block that holds it
  // can still be shown.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"block"},
           {"block", written, "-o", written},
           {"block", "-o", written, "--drive", "3"},
           {"block", "-o", written, "--group", "40000"},
           {"block", written, "--group", "2"},
           {"block", dir.path().string()},
           {"block", (dir / "missing").string()},
       }) {
    SCOPED_TRACE(Shown(arguments));
    EXPECT_EQ(Kvhc(arguments).status, 2);
  }
}

// The DriveSelector's line for each value, and a block that ends inside a word (odd lengths):
// the words it still holds are shown, the rest as past its end, and nothing is read beyond it.
TEST(KvhcBlock, ShowsWhatEachDriveMeansAndTheWordsOfABlockThatEndsInsideOne) {
  TestDir dir;
  const std::string kDriveLine = "   310  DriveSelector          ";
  const std::string kDriveUse = "  read: 1 the help files on the current drive, 2 on drive B";
  struct Case {
    std::string name;
    std::int16_t drive;
    std::size_t size;  // the block cut to this many bytes
    std::vector<std::string> lines;
  };
  // A word needs both its bytes. Cut to 311 bytes, the block keeps byte 310 but not 311, so the
  // DriveSelector shows `-`; cut to 337, the same happens to the word at 336 while the one at 318
  // keeps its value.
  const std::vector<Case> cases = {
      {"drive 1", 1, 338, {kDriveLine + "1" + kDriveUse + " (the current drive)"}},
      {"drive 2", 2, 338, {kDriveLine + "2" + kDriveUse + " (drive B)"}},
      {"drive 3",
       3,
       338,
       {kDriveLine + "3" + kDriveUse + " (neither drive: the help files are not found)"}},
      {"cut inside the DriveSelector",
       2,
       311,
       {"   300  ReturnFlag             0  written: 1, just before the host is started; never read",
        kDriveLine + "-" + kDriveUse + " (past the end of the block)",
        "size: 311 bytes; the viewer reads the first 338"}},
      {"cut inside the HostScreenSegment",
       1,
       337,
       {"   318  PageEndOffset          0  read: the host screen's PageEnd entry",
        "   336  HostScreenSegment      -  read once, at start-up: the host screen's segment (past "
        "the end of the block)"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<std::uint8_t> bytes = platform::HandoverBlock::Compose(1, 1);
    // Setting the low byte is enough: the values are 1 to 3, and the high byte is already zero
    // from composing drive 1.
    bytes[310] = static_cast<std::uint8_t>(test.drive);
    bytes.resize(test.size);
    dir.Write("block", std::string(bytes.begin(), bytes.end()));
    KvhcRun run = Kvhc({"block", (dir / "block").string()});
    // Even a block with drive 3 gives status 0, because the drive is explained but not counted as
    // a fault. A length below 338 is one.
    EXPECT_EQ(run.status, test.size < 338 ? 1 : 0) << run.err;
    for (const std::string& line : test.lines) {
      // The added newline ties the expected text to the end of the line, so extra words after it
      // would fail.
      EXPECT_NE(run.out.find(line + "\n"), std::string::npos) << line << "\n" << run.out;
    }
  }
}

TEST(KvhcHelp, EveryCommandPrintsItsUsageFromTheTable) {
  KvhcRun all = Kvhc({"help"});
  EXPECT_EQ(all.status, 0);
  for (const std::string command :
       {"build", "dump", "check", "find", "export html", "export text", "new", "block", "help"}) {
    SCOPED_TRACE(command);
    // The trailing space makes the whole command name match and not just the start of a longer
    // one.
    EXPECT_NE(all.out.find("kvhc " + command + " "), std::string::npos) << all.out;
    std::vector<std::string> words = {"help"};
    std::vector<std::string> asked;
    std::istringstream split(command);
    // `export html` has to reach kvhc as two arguments, so the name is split at its space.
    for (std::string word; split >> word;) asked.push_back(word);
    words.insert(words.end(), asked.begin(), asked.end());
    KvhcRun help = Kvhc(words);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: kvhc " + command + " ")) << help.out;
    // `kvhc help export html` and `kvhc export html --help` must print the same text.
    asked.push_back("--help");
    EXPECT_EQ(Kvhc(asked).out, help.out);
  }
  // Asking about `export` alone gives the usage of both kinds, separated by an empty line.
  EXPECT_EQ(Kvhc({"help", "export"}).out,
            Kvhc({"help", "export", "html"}).out + "\n" + Kvhc({"help", "export", "text"}).out);
  EXPECT_EQ(Kvhc({"--help"}).out, all.out);
  EXPECT_EQ(Kvhc({"help", "frobnicate"}).status, 2);
  // `dir` stands where the kind belongs, so the message names the missing kind instead of an
  // unknown command.
  KvhcRun no_kind = Kvhc({"export", "dir"});
  EXPECT_EQ(no_kind.status, 2);
  EXPECT_NE(no_kind.err.find("export needs a kind: html or text"), std::string::npos);
  EXPECT_EQ(Kvhc({"find", "dir"}).status, 2);
  EXPECT_EQ(Kvhc({"export", "html", "dir"}).status, 2);  // -o is required
}

}  // namespace
}  // namespace kv::kvhc
