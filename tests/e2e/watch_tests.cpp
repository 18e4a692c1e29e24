// kvhelp --preview --watch end to end, in tmux: the author on page 2 of an option text saves
// the source (a new file renamed into place, as editors save) and the same page of the new
// text comes up; a save with errors leaves the screen and its diagnostics go to the log named
// before the terminal was taken; a directory rebuilt again and again while the preview reads
// it is never shown half replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"

namespace kv::e2e {
namespace {

namespace fs = std::filesystem;
using kv::testing::TempDir;

const std::string kKvhelp = KVHELP_PROGRAM;
const std::string kKvhc = KVHC_PROGRAM;

const std::string kSecondPageLegend =
    "<ESC> - return to KORVELIN; <CR> - start over; SPACE BAR - options (if any)";

// A source whose option 1 of group 1 has two pages, each line marked with `version`, after an
// overview of `overview_lines` lines (which moves the option's records in the help file).
std::string Source(int version, int overview_lines = 1) {
  std::string text = "@group 1 overview\n";
  for (int line = 1; line <= overview_lines; ++line) text += "FILLER OF THE OVERVIEW\n";
  text += "\n@group 1 option 1 ALIN\n";
  for (int line = 1; line <= 30; ++line) {
    text += "ALIN LINE " + std::to_string(line) + " VERSION " + std::to_string(version) + "\n";
  }
  return text;
}

// Saves as an editor does: the whole new text beside the file, renamed over it.
void Save(const TempDir& run, const std::string& name, const std::string& text) {
  run.Write(name + ".new", text);
  fs::rename(run / (name + ".new"), run / name);
}

std::map<std::string, std::string> Environment(const TempDir& run) {
  return {{"TERM", "tmux-256color"},
          {"LC_ALL", "C.UTF-8"},
          {"TMPDIR", run.path().string()},
          {"XDG_RUNTIME_DIR", (run / "runtime").string()}};
}

// The logs of their own the previews of `run` made in its runtime directory.
std::vector<fs::path> LogsMade(const TempDir& run) {
  std::vector<fs::path> logs;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(run / "runtime", error)) {
    if (entry.path().filename().string().starts_with("kvhelp-watch-")) logs.push_back(entry);
  }
  return logs;
}

// Space, the option's key, Enter: page 2 of option 1. Each key is sent once the viewer waits
// for it, since a key typed before a screen's legend is thrown away with the rest.
void GoToSecondPage(TmuxSession& tmux) {
  ASSERT_TRUE(tmux.WaitForKeyWait());
  tmux.SendKey("Space");
  ASSERT_TRUE(tmux.WaitForText("ALIN")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForKeyWait());
  tmux.SendLiteral("1");
  ASSERT_TRUE(tmux.WaitForText("ALIN LINE 1 VERSION")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForKeyWait());
  tmux.SendKey("Enter");
}

TEST(Watch, ASavedSourceShowsTheSamePageAndABrokenOneLeavesTheScreen) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  TempDir run;
  run.Write("help.txt", Source(1));
  fs::create_directory(run / "runtime");
  TmuxSession tmux(run.path());
  tmux.Start({kKvhelp, "--preview", "help.txt", "--watch", "--pause-ms", "0"}, Environment(run));
  ASSERT_TRUE(tmux.WaitForText("OVERVIEW")) << tmux.Screen();
  GoToSecondPage(tmux);
  ASSERT_TRUE(tmux.WaitForText("ALIN LINE 30 VERSION 1")) << tmux.Screen();
  // The log's name is not said where the screen would cover it at once.
  EXPECT_EQ(ReadFile(run / "stderr.txt"), "");

  Save(run, "help.txt", Source(2));
  ASSERT_TRUE(tmux.WaitForText("ALIN LINE 30 VERSION 2")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find(kSecondPageLegend), std::string::npos) << tmux.Screen();
  EXPECT_EQ(tmux.Screen().find("VERSION 1"), std::string::npos) << tmux.Screen();
  const std::string before = tmux.Screen();

  // A second text for the same option: an error, reported at its line.
  Save(run, "help.txt", Source(3) + "@group 1 option 1 ALIN\nAGAIN\n");
  const std::vector<fs::path> logs = LogsMade(run);
  ASSERT_EQ(logs.size(), 1u);
  const fs::path log = logs[0];
  const std::string diagnostic = "help.txt:35:1: error: second text for group 1 option 1 ALIN";
  // Each entry after its time and the save's number.
  const std::regex entry("\\d\\d:\\d\\d:\\d\\d\\.\\d{3} save \\d+: " + diagnostic);
  ASSERT_TRUE(WaitUntil([&] { return std::regex_search(ReadFile(log), entry); })) << ReadFile(log);
  EXPECT_EQ(tmux.Screen(), before);
  // The failed save said in the window's title (the entry's tsl and fsl), the screen untouched.
  EXPECT_TRUE(WaitUntil([&] {
    return tmux.Format("#{pane_title}").find("not shown") != std::string::npos;
  })) << tmux.Format("#{pane_title}");
  // Still the same run: Enter pages on the text shown.
  ASSERT_TRUE(tmux.WaitForKeyWait());
  tmux.SendKey("Enter");
  ASSERT_TRUE(tmux.WaitForText("ALIN LINE 1 VERSION 2")) << tmux.Screen();

  ASSERT_TRUE(tmux.WaitForKeyWait());
  tmux.SendKey("Escape");
  ASSERT_EQ(tmux.WaitForExit(), 0) << ReadFile(run / "stderr.txt");
  EXPECT_NE(ReadFile(run / "stderr.txt").find(diagnostic), std::string::npos)
      << ReadFile(run / "stderr.txt");
  // A save failed: the log stays, named once the screen is gone.
  EXPECT_NE(ReadFile(run / "stderr.txt")
                .find("kvhelp: the diagnostics of every save are in " + log.string() + "\n"),
            std::string::npos)
      << ReadFile(run / "stderr.txt");
  EXPECT_TRUE(fs::exists(log));
}

// A run whose saves were all shown removes its own log at the end, and says nothing of it; a
// log named by --watch-log is added to and stays. A log that is one of the inputs is refused.
TEST(Watch, ALogOfItsOwnGoesAtACleanEndAndANamedOneStays) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    bool named;
  };
  for (const Case test : {Case{.named = false}, Case{.named = true}}) {
    SCOPED_TRACE(test.named ? "--watch-log" : "a log of its own");
    TempDir run;
    run.Write("help.txt", Source(1));
    run.Write("mine.log", "earlier\n");
    fs::create_directory(run / "runtime");
    std::vector<std::string> command = {kKvhelp,   "--preview",  "help.txt",
                                        "--watch", "--pause-ms", "0"};
    if (test.named) command.insert(command.end(), {"--watch-log", "mine.log"});
    TmuxSession tmux(run.path());
    tmux.Start(command, Environment(run));
    ASSERT_TRUE(tmux.WaitForText("OVERVIEW")) << tmux.Screen();
    GoToSecondPage(tmux);
    ASSERT_TRUE(tmux.WaitForText("ALIN LINE 30 VERSION 1")) << tmux.Screen();
    Save(run, "help.txt", Source(2));
    ASSERT_TRUE(tmux.WaitForText("ALIN LINE 30 VERSION 2")) << tmux.Screen();
    const fs::path log = test.named ? run / "mine.log" : LogsMade(run).at(0);
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(log).find("shown anew") != std::string::npos; }))
        << ReadFile(log);
    ASSERT_TRUE(tmux.WaitForKeyWait());
    tmux.SendKey("Escape");
    ASSERT_EQ(tmux.WaitForExit(), 0) << ReadFile(run / "stderr.txt");
    EXPECT_EQ(ReadFile(run / "stderr.txt"), "");
    EXPECT_EQ(LogsMade(run).size(), 0u);
    EXPECT_EQ(fs::exists(log), test.named);
    if (test.named) {
      EXPECT_TRUE(ReadFile(log).starts_with("earlier\n")) << ReadFile(log);
    }
  }
  TempDir run;
  run.Write("help.txt", Source(1));
  const CommandResult refused = RunCommand({kKvhelp, "--preview", (run / "help.txt").string(),
                                            "--watch", "--watch-log", (run / "help.txt").string()});
  EXPECT_EQ(refused.status, 1) << refused.errors;
  EXPECT_NE(refused.errors.find("is also an input"), std::string::npos) << refused.errors;
  EXPECT_EQ(ReadFile(run / "help.txt"), Source(1));
}

// A source whose option 1 of group 1 is a laid-out block of two pages (its lines indented), and
// a translation of it whose lines read `word` instead of LINE.
std::string LaidOutSource() {
  std::string text = "@group 1 overview\nFILLER OF THE OVERVIEW\n\n@group 1 option 1 ALIN\n";
  for (int line = 1; line <= 30; ++line) text += "  ALIN LINE " + std::to_string(line) + "\n";
  return text;
}

std::string Translation(const std::string& word) {
  std::string po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n";
  po += "\n#, no-wrap\nmsgctxt \"group 1 option 1 ALIN\"\nmsgid \"\"\n";
  for (int line = 1; line <= 30; ++line) {
    po += "\"  ALIN LINE " + std::to_string(line) + (line < 30 ? "\\n" : "") + "\"\n";
  }
  po += "msgstr \"\"\n";
  for (int line = 1; line <= 30; ++line) {
    po += "\"  ALIN " + word + " " + std::to_string(line) + (line < 30 ? "\\n" : "") + "\"\n";
  }
  return po;
}

TEST(Watch, ASavedTranslationShowsTheSamePageInItsNewWords) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  TempDir run;
  run.Write("help.txt", LaidOutSource());
  fs::create_directory(run / "po");
  run.Write("po/de.po", Translation("ZEILE"));
  TmuxSession tmux(run.path());
  tmux.Start({kKvhelp, "--preview", "help.txt", "--po", "po/de.po", "--watch", "--pause-ms", "0"},
             Environment(run));
  ASSERT_TRUE(tmux.WaitForText("OVERVIEW")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForKeyWait());
  tmux.SendKey("Space");
  ASSERT_TRUE(tmux.WaitForText("ALIN")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForKeyWait());
  tmux.SendLiteral("1");
  ASSERT_TRUE(tmux.WaitForText("ALIN ZEILE 1")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForKeyWait());
  tmux.SendKey("Enter");
  ASSERT_TRUE(tmux.WaitForText("ALIN ZEILE 30")) << tmux.Screen();

  // The PO file saved in its own folder: the same page, in the new translation.
  Save(run, "po/de.po", Translation("REIHE"));
  ASSERT_TRUE(tmux.WaitForText("ALIN REIHE 30")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find(kSecondPageLegend), std::string::npos) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForKeyWait());
  tmux.SendKey("Escape");
  ASSERT_EQ(tmux.WaitForExit(), 0) << ReadFile(run / "stderr.txt");
}

TEST(Watch, ADirectoryRebuiltWhileThePreviewReadsIsNeverShownHalfReplaced) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  TempDir run;
  auto build = [&](int version) {
    // The option's records move by 39 each version: the index of one version read with the
    // help file of the next shows the overview's lines, or records past the end.
    run.Write("help.txt", Source(version, version % 2 == 1 ? 40 : 1));
    CommandResult built =
        RunCommand({kKvhc, "build", (run / "help.txt").string(), "-o", (run / "set").string()});
    ASSERT_EQ(built.status, 0) << built.errors;
  };
  build(1);
  TmuxSession tmux(run.path());
  tmux.Start({kKvhelp, "--preview", "set", "--watch", "--pause-ms", "0"}, Environment(run));
  ASSERT_TRUE(tmux.WaitForText("FILLER")) << tmux.Screen();
  GoToSecondPage(tmux);
  ASSERT_TRUE(tmux.WaitForText("ALIN LINE 30 VERSION 1")) << tmux.Screen();

  const std::regex whole("ALIN LINE 30 VERSION \\d+\n\n" +
                         std::regex_replace(kSecondPageLegend, std::regex(R"([<>()])"), R"(\$&)"));
  constexpr int kLastVersion = 30;
  for (int version = 2; version <= kLastVersion; ++version) {
    build(version);
    const std::string screen = tmux.Screen();
    EXPECT_EQ(screen.find("FILLER"), std::string::npos) << "after version " << version << "\n"
                                                        << screen;
    EXPECT_TRUE(std::regex_search(screen, whole)) << "after version " << version << "\n" << screen;
  }
  ASSERT_TRUE(tmux.WaitForText("ALIN LINE 30 VERSION " + std::to_string(kLastVersion)))
      << tmux.Screen();

  // A build stopped between its two renames: the new KV.HLP, whose records the old KV.IDX
  // runs past, is not shown with it while the new index is still to come.
  build(kLastVersion + 1);  // odd: the option's text far into the help file
  ASSERT_TRUE(tmux.WaitForText("ALIN LINE 30 VERSION " + std::to_string(kLastVersion + 1)));
  const std::string shown = tmux.Screen();
  run.Write("help.txt", Source(kLastVersion + 2));
  ASSERT_EQ(RunCommand({kKvhc, "build", (run / "help.txt").string(), "-o", (run / "next").string()})
                .status,
            0);
  fs::rename(run / "next" / "KV.HLP", run / "set" / "KV.HLP");
  EXPECT_FALSE(WaitUntil([&] { return tmux.Screen() != shown; }, 300)) << tmux.Screen();
  fs::rename(run / "next" / "KV.IDX", run / "set" / "KV.IDX");
  ASSERT_TRUE(tmux.WaitForText("ALIN LINE 30 VERSION " + std::to_string(kLastVersion + 2)))
      << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForKeyWait());
  tmux.SendKey("Escape");
  ASSERT_EQ(tmux.WaitForExit(), 0) << ReadFile(run / "stderr.txt");
}

}  // namespace
}  // namespace kv::e2e
