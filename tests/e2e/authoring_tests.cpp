// The authoring tools end to end, on the real programs: a preview in tmux, screens printed
// without a terminal (golden screens of the sample set, colours, KEYS, blocks written by kvhc),
// and the exported site read by a real headless Chromium.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "data/drive_selector.h"
#include "helpset/format.h"
#include "helpset/pair.h"
#include "pc/handover_block.h"
#include "render/screen_render.h"
#include "support/contrast.h"
#include "support/sanitized.h"
#include "tests/e2e/tmux_session.h"
#include "viewer/headless_run.h"
#include "viewer/help_pages.h"

namespace kv::e2e {
namespace {

namespace fs = std::filesystem;
using kv::testing::TempDir;

// The paths come from macros the build defines, so the tests run the programs it names and never
// search PATH for them.
const std::string kKvhelp = KVHELP_PROGRAM;
const std::string kKvhc = KVHC_PROGRAM;
const fs::path kSampleHelp = KV_SAMPLE_HELP_DIR;
const fs::path kGolden = KV_GOLDEN_DIR;

const std::string kOverviewLegend = "<ESC> - return to KORVELIN; SPACE BAR - options (if any)";

// The help file alone stands for the whole sample set. Tests that need the set skip when it is
// absent, so a tree without the sample data still passes.
bool HaveSampleHelp() {
  return fs::exists(kSampleHelp / format::kHelpFileName);
}

// kvhelp run without a terminal, in `directory`.
CommandResult Kvhelp(const std::vector<std::string>& arguments, const fs::path& directory = ".") {
  // `env -C` changes the directory of the child alone, leaving the test process where it is. The
  // change comes before the program is looked up, so a relative path in kKvhelp would be resolved
  // from `directory`. KV_HANDOVER is set empty so that a value in the developer's own environment
  // cannot reach the run.
  std::vector<std::string> command = {"env", "-C", directory.string(), kKvhelp};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunCommand(command, {{"KV_HANDOVER", ""}}, 20000);
}

// Quotes each argument so that keys made of blanks stay visible in a failure message: {"--keys", "
// 1"} becomes " '--keys' ' 1'". Quotes inside an argument are not escaped, as the text is only
// read by people.
std::string Shown(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += " '" + argument + "'";
  return text;
}

// A small help set built by kvhc from its source: group 1's overview and option 3.
void BuildTestSet(const TempDir& dir, const fs::path& set) {
  // The source stays in `dir` next to the built set, because one test previews this same help.txt
  // directly and later counts the entries of the directory.
  dir.Write("help.txt",
            "@group 1 overview\nTEST SET OVERVIEW\n@group 1 option 3 RECT\nTEST SET RECT\n");
  CommandResult build =
      RunCommand({kKvhc, "build", (dir / "help.txt").string(), "-o", set.string()});
  // A fatal assertion returns from this helper alone. The calling test is marked failed but runs
  // on with whatever was built.
  ASSERT_EQ(build.status, 0) << build.errors;
}

// ---- A preview in a real terminal ----

TEST(Preview, ShowsTheOverviewAndEscapeEndsWithStatusZeroStartingNothing) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  TempDir run;
  BuildTestSet(run, run / "set");
  // A host that would leave a mark: the preview must not start it.
  run.Write("KV3.EXE", "#!/bin/sh\ntouch host-was-started\n");
  // Without the execute permission an attempt to start the host would fail and leave no mark, and
  // the test would pass for the wrong reason. The run directory is also put first on PATH below,
  // so the host can be found by name.
  fs::permissions(run / "KV3.EXE", fs::perms::owner_all);
  TmuxSession tmux(run.path());
  tmux.Start({kKvhelp, "--preview", "set", "--pause-ms", "0"},
             {{"TERM", "tmux-256color"},
              {"LC_ALL", "C.UTF-8"},
              {"PATH", run.path().string() + ":/usr/bin:/bin"}});
  // The legend is waited for before the rows are read, since the program draws at its own pace and
  // an earlier look could find an empty terminal.
  ASSERT_TRUE(tmux.WaitForText(kOverviewLegend)) << tmux.Screen();
  std::vector<std::string> rows = tmux.Rows();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[11], "TEST SET OVERVIEW");
  tmux.SendKey("Escape");
  // The mark and the error output are looked at after the program has ended, because leaving help
  // is the moment a host would be started.
  ASSERT_EQ(tmux.WaitForExit(), 0) << ReadFile(run / "stderr.txt");
  EXPECT_FALSE(fs::exists(run / "host-was-started"));
  EXPECT_EQ(ReadFile(run / "stderr.txt"), "");
}

// A source on standard input (as less takes its text): the keys then come from the terminal.
TEST(Preview, ASourceOnStandardInputTakesItsKeysFromTheTerminal) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  TempDir run;
  run.Write("help.txt", "@group 1 overview\nPIPED OVERVIEW\n@group 1 option 3 RECT\nPIPED RECT\n");
  TmuxSession tmux(run.path());
  tmux.Start({"sh", "-c", "exec " + kKvhelp + " --preview - --pause-ms 0 < help.txt"},
             {{"TERM", "tmux-256color"}, {"LC_ALL", "C.UTF-8"}});
  ASSERT_TRUE(tmux.WaitForText("PIPED OVERVIEW")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForKeyWait());
  tmux.SendKey("Space");
  ASSERT_TRUE(tmux.WaitForKeyWait());
  tmux.SendLiteral("3");
  ASSERT_TRUE(tmux.WaitForText("PIPED RECT")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForKeyWait());
  tmux.SendKey("Escape");
  ASSERT_EQ(tmux.WaitForExit(), 0) << ReadFile(run / "stderr.txt");
  // --watch follows the saves of a file: refused for standard input, saying why.
  CommandResult watched = RunCommand({kKvhelp, "--preview", "-", "--watch"});
  EXPECT_EQ(watched.status, 2);
  EXPECT_NE(watched.errors.find("standard input (-) has none"), std::string::npos)
      << watched.errors;
}

// ---- Screens without a terminal ----

TEST(Screens, GoldenScreensOfTheSampleSet) {
  if (!HaveSampleHelp()) GTEST_SKIP() << "no sample help set built";
  // `what` is used only in the trace. `arguments` are added after the options common to the cases,
  // and `golden` is a file name in kGolden.
  struct Case {
    std::string what;
    std::vector<std::string> arguments;
    std::string golden;
  };
  // In the last case the space opens the menu, 1 picks the option and shows its page 1, and three
  // <enter> keys go on to pages 2, 3 and 4.
  const std::vector<Case> cases = {
      {"an overview with box drawing", {"--group", "18"}, "hatch-overview.txt"},
      {"a menu with a continuation line", {"--group", "6", "--keys", "<space>"}, "view-menu.txt"},
      {"the last page of a 4-page text",
       {"--group", "15", "--keys", " 1<enter><enter><enter>"},
       "pltr-page-4-of-4.txt"},
  };
  for (const Case& test : cases) {
    // With --last only the final screen is printed, so a golden file holds one screen however many
    // keys led to it.
    std::vector<std::string> arguments = {"--screens", "text", "--last", "--preview",
                                          kSampleHelp.string()};
    arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
    SCOPED_TRACE(test.what + ": kvhelp" + Shown(arguments));
    CommandResult result = Kvhelp(arguments);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    // The whole output is compared byte for byte, so trailing blanks and the last newline belong
    // to the golden file too.
    EXPECT_EQ(result.output, ReadFile(kGolden / test.golden));
  }
}

TEST(Screens, EveryWaitInOrderAndTheLegendInItsColours) {
  if (!HaveSampleHelp()) GTEST_SKIP() << "no sample help set built";
  // Three keys give four screens, since the first is printed before a key is read. The run ends
  // with status 0 when the keys run out, without an <esc>.
  CommandResult text = Kvhelp({"--screens", "text", "--demo", "--keys", " x3"});
  ASSERT_EQ(text.status, 0) << text.errors;
  // The overview, the menu, the menu again (x is no option), option 3: four screens of 25
  // lines of 80 columns, separated by a line holding only a form feed.
  std::vector<std::string> screens;
  std::size_t start = 0;
  // The separator is two characters long, so the next screen starts at end + 2. "A\f\nB" gives "A"
  // here, and "B" is added after the loop because nothing follows the last screen.
  for (std::size_t end; (end = text.output.find("\f\n", start)) != std::string::npos;
       start = end + 2) {
    screens.push_back(text.output.substr(start, end - start));
  }
  screens.push_back(text.output.substr(start));
  ASSERT_EQ(screens.size(), 4u);
  // A key that picks no option still produces a wait of its own, showing the same menu.
  EXPECT_EQ(screens[1], screens[2]);
  EXPECT_NE(screens[3].find("RECT  -  RECTANGLES"), std::string::npos) << screens[3];
  for (const std::string& screen : screens) {
    // Every line ends with a newline, the 25th included, so the form feed of a separator starts a
    // line of its own.
    EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 25);
    // A first newline at index 80 means a first line of exactly 80 columns. The other two
    // alternatives accept a screen by how it begins: 30 blanks, or the title in column 0.
    EXPECT_TRUE(screen.starts_with(std::string(30, ' ')) || screen.find("D R A W") == 0 ||
                screen.find('\n') == 80);
  }

  // Without --keys only the overview is printed, which is where this legend stands. The expected
  // string covers every colour change from the first key name to the return to bright white on
  // black (97;40) after the legend.
  CommandResult ansi = Kvhelp({"--screens", "ansi", "--demo"});
  ASSERT_EQ(ansi.status, 0) << ansi.errors;
  // Key names black on grey, explanations bright white on grey.
  EXPECT_NE(ansi.output.find("\x1b[30;47m<ESC>\x1b[97;47m - return to KORVELIN; \x1b[30;47m"
                             "SPACE BAR\x1b[97;47m - options (if any)\x1b[97;40m"),
            std::string::npos)
      << ansi.output;
}

TEST(Screens, PrintedAsTheyComeTheSameBytesAsTheWholeRunRendered) {
  if (!HaveSampleHelp()) GTEST_SKIP() << "no sample help set built";
  const std::vector<std::string> keys = {" ", "x", "3", "\r", "\x1b"};
  for (auto [name, format] : {std::pair{"text", render::ScreenFormat::kText},
                              std::pair{"ansi", render::ScreenFormat::kAnsi},
                              std::pair{"html", render::ScreenFormat::kHtml}}) {
    SCOPED_TRACE(name);
    CommandResult printed = Kvhelp({"--screens", name, "--preview", kSampleHelp.string(), "--group",
                                    "6", "--keys", " x3<enter><esc>"});
    ASSERT_EQ(printed.status, 0) << printed.errors;
    viewer::HeadlessOutcome whole = viewer::RunHeadless(
        {.block = pc::HandoverBlock::Compose(6, data::kCurrentDrive), .keys = keys, .pause_ms = 0},
        pc::Drives({.current_directory = kSampleHelp, .drive_b = {}}));
    ASSERT_GE(whole.screens.size(), 4u);
    const std::vector<std::string> names = {"<space>", "x", "3", "<enter>", "<esc>"};
    EXPECT_EQ(printed.output, render::ScreensDocument(whole.screens, format,
                                                      "kvhelp screens of the help set in " +
                                                          kSampleHelp.string() + ", group 6",
                                                      names));
    if (format == render::ScreenFormat::kHtml) {
      EXPECT_NE(printed.output.find("<h2>Screen 1, at the start</h2>"), std::string::npos);
      EXPECT_NE(printed.output.find("<h2>Screen 4, after the key 3</h2>"), std::string::npos);
      EXPECT_NE(printed.output.find("<h2>Screen 5, after the key &lt;enter&gt;</h2>"),
                std::string::npos);
    }
  }
}

TEST(Screens, APreviewOfASourceShowsWhatItsBuiltSetShowsAndWritesNothing) {
  TempDir dir;
  BuildTestSet(dir, dir / "set");
  const std::vector<std::string> keys = {"--screens", "text", "--keys", " 3", "--preview"};
  std::vector<std::string> of_set = keys;
  of_set.push_back((dir / "set").string());
  std::vector<std::string> of_source = keys;
  of_source.push_back((dir / "help.txt").string());
  CommandResult built = Kvhelp(of_set);
  CommandResult compiled = Kvhelp(of_source);
  ASSERT_EQ(compiled.status, 0) << compiled.errors;
  EXPECT_EQ(compiled.output, built.output);
  EXPECT_NE(compiled.output.find("TEST SET RECT"), std::string::npos);

  // A source with errors: its errors at their places first, then what can be read of it shown
  // (the tab as '?'), and status 2, as grep ends when it searched on past errors.
  dir.Write("bad.txt", "@group 1 overview\nTAB\tHERE\n");
  CommandResult shown = Kvhelp(
      {"--screens", "text", "--last", "--keys", "<esc>", "--preview", (dir / "bad.txt").string()});
  EXPECT_EQ(shown.status, 2);
  EXPECT_TRUE(shown.errors.starts_with((dir / "bad.txt").string() + ":2:4: error: tab character"))
      << shown.errors;
  EXPECT_NE(shown.errors.find("has errors; the preview shows what can be read of it"),
            std::string::npos)
      << shown.errors;
  EXPECT_NE(shown.output.find("TAB?HERE"), std::string::npos) << shown.output;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);

  // The source on standard input, named so in the messages.
  CommandResult piped =
      RunCommand({"sh", "-c",
                  std::string(kKvhelp) + " --screens text --last --keys ' 3' --preview - < " +
                      (dir / "help.txt").string()});
  EXPECT_EQ(piped.status, 0) << piped.errors;
  EXPECT_NE(piped.output.find("TEST SET RECT"), std::string::npos) << piped.output;
  CommandResult piped_bad =
      RunCommand({"sh", "-c",
                  std::string(kKvhelp) + " --screens text --last --keys '<esc>' --preview - < " +
                      (dir / "bad.txt").string()});
  EXPECT_EQ(piped_bad.status, 2);
  EXPECT_TRUE(piped_bad.errors.starts_with("(standard input):2:4: error: tab character"))
      << piped_bad.errors;

  // Named as given, relative paths too, in the very line kvhc check writes.
  for (const std::string given : {"bad.txt", "./bad.txt"}) {
    SCOPED_TRACE(given);
    CommandResult preview = Kvhelp({"--preview", given}, dir.path());
    CommandResult check = RunCommand({"env", "-C", dir.path().string(), kKvhc, "check", given});
    const std::string line = given + ":2:4: error: tab character";
    EXPECT_TRUE(preview.errors.starts_with(line)) << preview.errors;
    // check gives the warnings of the missing texts too, in line order: the error among them.
    const std::size_t error = check.output.find("\n" + line);
    ASSERT_NE(error, std::string::npos) << check.output;
    EXPECT_EQ(preview.errors.substr(0, preview.errors.find('\n')),
              check.output.substr(error + 1, check.output.find('\n', error + 1) - error - 1));
  }
}

// kvhelp's peak resident memory in kilobytes over one screens run, measured by the kernel for
// that child alone; its output goes to a file in `run`.
long PeakKilobytes(const TempDir& run, const std::vector<std::string>& arguments) {
  // kvhelp is started directly and not through `env` as in Kvhelp, so that the process measured is
  // the program itself.
  std::vector<std::string> command = {kKvhelp};
  command.insert(command.end(), arguments.begin(), arguments.end());
  // The command and the output path are prepared before the fork, which leaves the child little to
  // do between fork and exec but system calls.
  ProgramToStart program(command, {{"KV_HANDOVER", ""}});
  const std::string output = (run / "screens.txt").string();
  pid_t child = ::fork();
  if (child == 0) {
    // The descriptor closes itself at exec, but the copy dup2 makes on standard output does not
    // inherit that flag and stays open for kvhelp.
    int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0) ::_exit(127);
    program.Exec();
  }
  int status = 0;
  rusage usage{};
  // With WNOHANG, wait4 returns 0 while the child runs and its pid once it has ended. That same
  // call reaps the child and fills `usage` with the figures of this child alone, which getrusage
  // for all children would mix with earlier runs.
  bool ended = WaitUntil([&] { return ::wait4(child, &status, WNOHANG, &usage) == child; }, 20000);
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded and 0 returned. The child has been killed and reaped by then, leaving no zombie.
    ADD_FAILURE() << "kvhelp" << Shown(arguments) << " did not end";
    return 0;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  // Linux gives ru_maxrss in kilobytes, the unit the caller's limit is written in.
  return usage.ru_maxrss;
}

// Compares a run of 20 keys with one of 20,000 that ends on the same screen, so that what differs
// between them is the number of screens passed through.
TEST(Screens, PeakMemoryDoesNotGrowWithTheNumberOfKeys) {
  if (!HaveSampleHelp()) GTEST_SKIP() << "no sample help set built";
  if (kv::testing::kUnderAddressSanitizer) {
    GTEST_SKIP() << "built with AddressSanitizer, whose own bookkeeping would be measured";
  }
  TempDir run;
  // The menu of group 6 again and again: x picks no option.
  auto keys = [](int count) { return " " + std::string(static_cast<std::size_t>(count - 1), 'x'); };
  // keys(20) is one space and 19 times x, so the menu opens once and is then shown again for every
  // x. The option --last keeps the output equally small in both runs.
  const long few = PeakKilobytes(run, {"--screens", "text", "--last", "--preview",
                                       kSampleHelp.string(), "--group", "6", "--keys", keys(20)});
  // Read before the second run, which truncates and rewrites the same file.
  const std::string few_output = ReadFile(run / "screens.txt");
  const long many =
      PeakKilobytes(run, {"--screens", "text", "--last", "--preview", kSampleHelp.string(),
                          "--group", "6", "--keys", keys(20000)});
  EXPECT_EQ(ReadFile(run / "screens.txt"), few_output);  // the same last screen: the menu
  // PeakKilobytes returns 0 for a run that did not end, and that must not serve as the base of the
  // limit below.
  EXPECT_GT(few, 0);
  // The margin of 2048 KB absorbs ordinary variation between runs. Keeping the screens would far
  // exceed it: 20,000 screens of 25 rows and 80 columns are about 40 million characters.
  EXPECT_LE(many, few + 2048) << "20 keys: " << few << " KB, 20,000 keys: " << many << " KB";
}

TEST(Screens, AWriteThatFailsEndsTheRunWithStatusOne) {
  if (!HaveSampleHelp()) GTEST_SKIP() << "no sample help set built";
  TempDir run;
  // One key gives two screens and 5000 keys give 5001, so the failure is met with little output as
  // well as with a great deal.
  for (int keys : {1, 5000}) {
    SCOPED_TRACE(std::to_string(keys) + " keys");
    // Standard output a pipe nobody reads any more, and SIGPIPE ignored: every write fails.
    int pipe_ends[2];
    // The reading end is closed before the fork, so neither process holds it and a write to the
    // pipe fails with EPIPE.
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ::close(pipe_ends[0]);
    ProgramToStart program({kKvhelp, "--screens", "text", "--demo", "--group", "6", "--keys",
                            " " + std::string(static_cast<std::size_t>(keys - 1), 'x')},
                           {{"KV_HANDOVER", ""}});
    const std::string errors = (run / "errors.txt").string();
    pid_t child = ::fork();
    if (child == 0) {
      int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      // Standard error goes to a file of its own because the message about the failed write has to
      // get out while standard output is broken.
      if (err < 0 || ::dup2(pipe_ends[1], STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0)
        ::_exit(127);
      ::signal(SIGPIPE, SIG_IGN);
      // An ignored signal stays ignored across exec. With the default action SIGPIPE would kill
      // kvhelp at its first write, and there would be neither an exit status nor a message to
      // check.
      program.Exec();
    }
    ::close(pipe_ends[1]);
    int status = 0;
    ASSERT_TRUE(WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 20000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status;
    // Compared as a whole, so the message has to appear exactly once even when thousands of
    // screens were still to come.
    EXPECT_EQ(ReadFile(errors), "kvhelp: cannot write the screens to standard output\n");
  }
}

TEST(Screens, MalformedKeysAreUsageErrorsNamingThePosition) {
  // Positions count characters from 1. In "ab<esc" the bracket is the third; in "<enter><f12>" the
  // first name takes characters 1 to 7, so the second opens at 8.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ab<esc", "--keys: at character 3: '<' opens a key name that is not closed"},
      {"<enter><f12>", "--keys: at character 8: unknown key <f12>"},
  };
  for (const auto& [keys, message] : cases) {
    SCOPED_TRACE("KEYS " + keys);
    CommandResult result = Kvhelp({"--screens", "text", "--demo", "--keys", keys});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.errors.find(message), std::string::npos) << result.errors;
    // No screen is printed for the keys before the bad one, such as the "ab" of the first case:
    // the argument is refused as a whole.
    EXPECT_EQ(result.output, "");
  }
}

TEST(Screens, BlocksThatKvhcWritesAreAcceptedForEveryGroupAndLeftUnwritten) {
  if (!HaveSampleHelp()) GTEST_SKIP() << "no sample help set built";
  TempDir run;
  for (std::int16_t group = 1; group <= 18; ++group) {
    SCOPED_TRACE("group " + std::to_string(group));
    const fs::path block = run / ("block-" + std::to_string(group));
    CommandResult write =
        RunCommand({kKvhc, "block", "-o", block.string(), "--group", std::to_string(group)});
    ASSERT_EQ(write.status, 0) << write.errors;
    // The block is read before and after the run because kvhelp is given the real file and must
    // leave its bytes unchanged.
    const std::string before = ReadFile(block);
    // The run takes place in the sample directory, as the block written without --drive leads to
    // the help files in the current directory.
    CommandResult result =
        Kvhelp({"--screens", "text", "--handover", block.string(), "--keys", "<esc>"}, kSampleHelp);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(ReadFile(block), before);  // ReturnFlag is not written
    EXPECT_NE(result.errors.find("leaving help would start the host KV3.EXE"), std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find("wrote nothing into the block"), std::string::npos);
    // Groups 11 and 12 go straight back to the host: the run succeeds and reports what it would
    // start, but prints no screen. The other 16 groups have to print one.
    const bool straight_back = group == 11 || group == 12;
    EXPECT_EQ(result.output.empty(), straight_back) << result.output;
    if (!straight_back) {
      EXPECT_NE(result.output.find("<ESC> - return to KORVELIN; "), std::string::npos);
    }
  }
  // Drive B: the help files in the directory --drive-b names.
  const fs::path drive_b = run / "drive-b-block";
  ASSERT_EQ(RunCommand({kKvhc, "block", "-o", drive_b.string(), "--drive", "2"}).status, 0);
  // The current directory is now the run's own, which holds blocks but no help files, so the text
  // can only have come from the directory given with --drive-b.
  CommandResult on_b = Kvhelp(
      {"--screens", "text", "--handover", drive_b.string(), "--drive-b", kSampleHelp.string()},
      run.path());
  EXPECT_EQ(on_b.status, 0) << on_b.errors;
  EXPECT_NE(on_b.output.find("D R A W   C O M M A N D S"), std::string::npos) << on_b.output;
  // A block the viewer refuses: status 2, and nothing printed.
  run.Write("short", "0123");
  // The file holds the four characters 0123, far below the 338 bytes the message asks for. Status
  // 2 is the one malformed --keys get as well.
  CommandResult refused = Kvhelp({"--screens", "text", "--handover", (run / "short").string()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.errors.find("holds 4 bytes, at least 338"), std::string::npos)
      << refused.errors;
  EXPECT_EQ(refused.output, "");
}

// ---- The exported site in a real browser ----

// The browser on PATH, if there is one.
std::optional<fs::path> FindOnPath(const std::string& name) {
  // Walks PATH as a shell does and returns the first executable match. An empty entry means the
  // current directory: "/usr/bin::/bin" is tried as /usr/bin, "." and /bin. An unset PATH is
  // treated like an empty one and tries "." alone.
  const char* path = std::getenv("PATH");
  std::string rest = path == nullptr ? "" : path;
  std::size_t start = 0;
  // The comparison includes the end of the string so that a trailing colon still yields its empty
  // last entry. For "/bin:" the second round starts at 5, the size, where substr gives an empty
  // string.
  while (start <= rest.size()) {
    std::size_t colon = rest.find(':', start);
    std::string directory =
        rest.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    fs::path candidate = fs::path(directory.empty() ? "." : directory) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return std::nullopt;
}

// Headless Chromium on one page, with a profile of its own that nothing else uses.
CommandResult Chromium(const fs::path& browser, const std::vector<std::string>& task,
                       const std::string& url) {
  // The profile lives until the browser has ended. DumpEveryPage runs several browsers at once,
  // and instances sharing a profile would get in each other's way.
  TempDir profile;
  std::vector<std::string> command = {browser.string(),
                                      "--headless",
                                      "--disable-gpu",
                                      "--disable-quic",
                                      "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--user-data-dir=" + profile.path().string()};
  // Chromium refuses to start as root with its sandbox on, which is the usual situation in a
  // container.
  if (::geteuid() == 0) command.push_back("--no-sandbox");
  command.insert(command.end(), task.begin(), task.end());
  // The address comes last, after the options that say what to do with the page.
  command.push_back(url);
  return RunCommand(command, {}, 60000);
}

std::string FileUrl(const fs::path& path) {
  return "file://" + fs::absolute(path).string();
}

// Every value of `attribute` in the markup.
std::vector<std::string> Attributes(const std::string& html, const std::string& attribute) {
  std::vector<std::string> values;
  // Expects values in double quotes, which is how Chromium writes attributes in a dumped DOM.
  // Values are returned as they stand in the markup, with entities undecoded. The name is not
  // anchored, so an attribute whose name merely ends in `attribute` matches too.
  std::regex pattern(attribute + "=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    values.push_back((*it)[1]);
  }
  return values;
}

// The search moves on by one character after each hit, so overlapping matches count: "aa" is found
// twice in "aaa". The strings counted here cannot overlap themselves.
int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// The pixels of a PNG as RGB bytes, read with ImageMagick.
std::optional<std::string> Pixels(const fs::path& png) {
  // "rgb:-" writes bare samples to standard output, three bytes a pixel, row by row from the top
  // and without a header. The caller therefore has to know the width and height and check the size
  // itself.
  CommandResult pixels = RunCommand({"convert", png.string(), "-depth", "8", "rgb:-"}, {}, 30000);
  if (pixels.status != 0) return std::nullopt;
  return pixels.output;
}

// Why a browser test skips where its tools are missing: only the full run installs them (the
// quick one reaches for no network).
const std::string kBrowserStep =
    " (only the full ./run-tests installs it: scripts/ensure-packages.sh browser)";

// How long an export may take: it flushes the site to the disk, which on a busy machine takes
// as long as the disk does.
constexpr int kExportMs = 60000;

class ExportedSite : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveSampleHelp()) GTEST_SKIP() << "no sample help set built";
    browser_ = FindOnPath("chromium");
    if (!browser_) {
      GTEST_SKIP() << "no chromium on PATH" << kBrowserStep
                   << "; the exported site is not checked in a browser";
    }
    CommandResult exported = RunCommand(
        {kKvhc, "export", "html", kSampleHelp.string(), "-o", site().string()}, {}, kExportMs);
    ASSERT_EQ(exported.status, 0) << exported.errors;
  }
  fs::path site() const { return run_ / "site"; }

  // The DOM Chromium parsed for each page of the site, a few browsers at a time.
  std::map<std::string, std::string> DumpEveryPage() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(site())) {
      if (entry.path().extension() == ".html") names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order. Sorting makes batches and failure messages
    // come out the same from run to run.
    std::sort(names.begin(), names.end());
    std::map<std::string, std::string> dumps;
    // Sized in full before a thread starts: each thread writes only its own element and the vector
    // never moves, so no lock is needed.
    std::vector<CommandResult> results(names.size());
    // hardware_concurrency may return 0 when the number is unknown, which becomes 2. The upper
    // limit of 8 keeps a large machine from starting a browser for every core.
    const std::size_t at_once = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
    for (std::size_t first = 0; first < names.size(); first += at_once) {
      std::vector<std::thread> browsers;
      for (std::size_t i = first; i < std::min(names.size(), first + at_once); ++i) {
        // `i` is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and outlives them, as they are joined before the next batch.
        browsers.emplace_back([&, i] {
          results[i] = Chromium(*browser_, {"--dump-dom"}, FileUrl(site() / names[i]));
        });
      }
      // The whole batch is waited for before the next starts: 20 pages at 8 a time run as 8, 8 and
      // 4. Destroying a thread that was not joined would end the test program.
      for (std::thread& browser : browsers) browser.join();
    }
    // The results are judged here, on the test's own thread, after all the browsers are done.
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(results[i].status, 0) << names[i] << ": " << results[i].errors;
      dumps[names[i]] = results[i].output;
    }
    return dumps;
  }

  TempDir run_;
  std::optional<fs::path> browser_;
};

TEST_F(ExportedSite, EveryLinkResolvesAndEveryTextHasTheViewersPages) {
  std::map<std::string, std::string> dumps = DumpEveryPage();
  ASSERT_TRUE(dumps.contains("index.html"));
  std::set<std::string> linked;
  for (const auto& [name, dom] : dumps) {
    SCOPED_TRACE(name);
    EXPECT_NE(dom.find("</body></html>"), std::string::npos) << "not parsed to its end: " << dom;
    EXPECT_EQ(dom.find("<script"), std::string::npos);
    EXPECT_EQ(Attributes(dom, "src"), std::vector<std::string>{});
    for (const std::string& href : Attributes(dom, "href")) {
      SCOPED_TRACE("link " + href);
      ASSERT_EQ(href.find(':'), std::string::npos) << "a link out of the site";
      std::string file = href.substr(0, href.find('#'));
      ASSERT_TRUE(fs::exists(site() / file));
      linked.insert(file);
      if (href.find('#') != std::string::npos) {
        ASSERT_TRUE(dumps.contains(file));
        EXPECT_NE(dumps[file].find("id=\"" + href.substr(href.find('#') + 1) + "\""),
                  std::string::npos);
      }
    }
  }
  EXPECT_TRUE(linked.contains("style.css"));
  for (const auto& [name, dom] : dumps) {
    if (name != "index.html") {
      EXPECT_TRUE(linked.contains(name)) << name << " is linked from nowhere";
    }
  }

  // The pages of each text as the viewer pages it: a group's overview on its group page, an
  // option's text on its own.
  helpset::HelpIndex index = helpset::ReadHelpIndexFile(kSampleHelp / format::kIndexFileName);
  std::vector<std::string> in_menu_order;
  for (const helpset::ViewerLookup& lookup : helpset::AllViewerLookups(index.entries)) {
    std::string group = (lookup.group < 10 ? "0" : "") + std::to_string(lookup.group);
    in_menu_order.push_back(lookup.option_number == 0
                                ? "group-" + group + ".html"
                                : "group-" + group + "-option-" +
                                      std::to_string(lookup.option_number) + ".html");
  }
  // Each text's page leads to the text before and the text after it in menu order.
  for (std::size_t i = 0; i < in_menu_order.size(); ++i) {
    const std::string& dom = dumps[in_menu_order[i]];
    SCOPED_TRACE(in_menu_order[i]);
    auto rel = [&](const std::string& which) {
      std::smatch found;
      std::regex pattern("<a href=\"([^\"]*)\" rel=\"" + which + "\">");
      return std::regex_search(dom, found, pattern) ? found[1].str() : std::string();
    };
    EXPECT_EQ(rel("prev"), i > 0 ? in_menu_order[i - 1] : "");
    EXPECT_EQ(rel("next"), i + 1 < in_menu_order.size() ? in_menu_order[i + 1] : "");
  }
  EXPECT_NE(dumps["group-01-option-3.html"].find("<a href=\"group-01.html#menu\">Back to the "
                                                 "menu of Group 1 DRAW</a>"),
            std::string::npos);
  int texts = 0;
  for (const helpset::ViewerLookup& lookup : helpset::AllViewerLookups(index.entries)) {
    const std::string& name = in_menu_order[static_cast<std::size_t>(texts)];
    SCOPED_TRACE(name);
    ASSERT_TRUE(dumps.contains(name));
    std::size_t pages = viewer::AllPages(lookup.found.entry.line_count).size();
    EXPECT_EQ(Count(dumps[name], "<section class=\"page\""), static_cast<int>(pages));
    EXPECT_NE(dumps[name].find("Page " + std::to_string(pages) + " of " + std::to_string(pages)),
              std::string::npos);
    ++texts;
  }
  EXPECT_EQ(texts, 16 + 54);
}

TEST_F(ExportedSite, AScreenshotShowsTheLegendsKeyNamesInTheirColours) {
  if (!FindOnPath("identify") || !FindOnPath("convert")) {
    GTEST_SKIP() << "no ImageMagick to read the screenshot" << kBrowserStep;
  }
  // The PC's own colours: explanations white on grey.
  CommandResult exported = RunCommand({kKvhc, "export", "html", kSampleHelp.string(), "-o",
                                       (run_ / "pc").string(), "--colors", "pc"},
                                      {}, kExportMs);
  ASSERT_EQ(exported.status, 0) << exported.errors;
  const int width = 800;
  const int height = 700;
  const fs::path shot = run_ / "group-03.png";
  CommandResult taken =
      Chromium(*browser_,
               {"--screenshot=" + shot.string(),
                "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                "--hide-scrollbars"},
               FileUrl(run_ / "pc" / "group-03.html"));
  ASSERT_EQ(taken.status, 0) << taken.errors;
  std::optional<std::string> rgb = Pixels(shot);
  ASSERT_TRUE(rgb.has_value());
  ASSERT_EQ(rgb->size(), static_cast<std::size_t>(width * height * 3));
  auto pixel = [&](int x, int y) {
    const auto* at = reinterpret_cast<const unsigned char*>(rgb->data()) + (y * width + x) * 3;
    return std::array<int, 3>{at[0], at[1], at[2]};
  };
  auto is_grey = [](std::array<int, 3> p) {
    return std::abs(p[0] - 0xAA) < 4 && std::abs(p[1] - 0xAA) < 4 && std::abs(p[2] - 0xAA) < 4;
  };
  auto is_dark = [](std::array<int, 3> p) { return p[0] < 60 && p[1] < 60 && p[2] < 60; };
  auto is_white = [](std::array<int, 3> p) { return p[0] > 235 && p[1] > 235 && p[2] > 235; };
  // The legend under the overview is the first band of the PC's light grey, 56 cells wide.
  int top = -1;
  int left = width;
  int right = -1;
  for (int y = 0; y < height && top < 0; ++y) {
    int grey = 0;
    for (int x = 0; x < width; ++x) grey += is_grey(pixel(x, y)) ? 1 : 0;
    if (grey > 200) top = y;
  }
  ASSERT_GE(top, 0) << "no legend in the screenshot";
  int bottom = top;
  while (bottom + 1 < height &&
         is_grey(pixel(width / 10, bottom + 1)) == is_grey(pixel(width / 10, top)) &&
         bottom - top < 40) {
    ++bottom;
  }
  for (int y = top; y <= bottom; ++y) {
    for (int x = 0; x < width; ++x) {
      if (is_grey(pixel(x, y))) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  const double cell = (right - left + 1) / 56.0;
  ASSERT_GT(cell, 5.0);
  // Cells 1 to 5 "<ESC>" and 29 to 37 "SPACE BAR": dark on grey; cells 6 to 28 white on grey.
  auto count = [&](int first_cell, int last_cell, auto is) {
    int found = 0;
    for (int y = top; y <= bottom; ++y) {
      for (int x = left + static_cast<int>((first_cell - 1) * cell) + 1;
           x < left + static_cast<int>(last_cell * cell) - 1; ++x) {
        found += is(pixel(x, y)) ? 1 : 0;
      }
    }
    return found;
  };
  EXPECT_GT(count(1, 5, is_dark), 20);
  EXPECT_EQ(count(1, 5, is_white), 0);
  EXPECT_GT(count(6, 28, is_white), 20);
  EXPECT_EQ(count(6, 28, is_dark), 0);
  EXPECT_GT(count(29, 37, is_dark), 20);
  EXPECT_EQ(count(29, 37, is_white), 0);
}

// What `script` finds on a copy of `page` of a site in Chromium, in a window `width` wide: the
// script ends by calling probe(text), whose text the copy's DOM then holds. The site's own
// pages have no script; the copy beside them (probe-PAGE) does.
std::string Probe(const fs::path& browser, const fs::path& site, const std::string& page,
                  const std::string& script, int width = 1000) {
  // Works on a copy in the same directory, so the page's relative links to its style sheet and
  // other pages still resolve and the exported page keeps its bytes.
  std::string html = ReadFile(site / page);
  // The brackets mark both ends of the text, so an empty result, "[]", can be told from a probe
  // that never ran. Setting textContent has the text escaped: a < in it comes back as &lt; in the
  // returned string.
  const std::string helper =
      "<script>function probe(text) { const pre = document.createElement('pre');"
      " pre.id = 'probe'; pre.textContent = '[' + text + ']'; document.body.append(pre); }"
      "</script>\n";
  // The helper goes in before `script`, which calls it, and both at the end of the body, so the
  // elements of the page exist by the time they run. The page must contain "</body>".
  html.insert(html.rfind("</body>"), helper + script + "\n");
  const std::string copy = "probe-" + page;
  kv::testing::WriteFile(site / copy, html);
  // The virtual time budget lets load events and promises finish before the DOM is dumped. Access
  // between files is allowed because the narrow-window test reads the document of a framed file.
  CommandResult dom = Chromium(
      browser,
      {"--dump-dom", "--virtual-time-budget=30000", "--hide-scrollbars",
       "--allow-file-access-from-files", "--window-size=" + std::to_string(width) + ",900"},
      FileUrl(site / copy));
  EXPECT_EQ(dom.status, 0) << dom.errors;
  // The helper's own source is in the dump as well but does not contain this markup, so only the
  // element it created is found. As < is escaped in the text, the first "]</pre>" after it is the
  // true end.
  const std::size_t start = dom.output.find("<pre id=\"probe\">[");
  const std::size_t end = dom.output.find("]</pre>", start);
  if (start == std::string::npos || end == std::string::npos) {
    // Happens when the script threw an error or did not call probe in time. The start of the dump
    // is shown to help find out which.
    ADD_FAILURE() << "the probe of " << page << " did not finish: " << dom.output.substr(0, 2000);
    return {};
  }
  const std::size_t from = start + std::string("<pre id=\"probe\">[").size();
  return dom.output.substr(from, end - from);
}

TEST_F(ExportedSite, ANarrowWindowNeverScrollsThePageSideways) {
  // Chromium's window is at least 500 pixels wide: the page is shown in a frame 400 wide, on a
  // page of its own beside the site's, which may read the frame's document. A screen wider than
  // the frame scrolls within its own region (what is said instead of a row included).
  for (const std::string page : {"index.html", "group-01.html", "group-15-option-1.html"}) {
    SCOPED_TRACE(page);
    const std::string frame = "narrow-" + page;
    kv::testing::WriteFile(site() / frame,
                           "<!DOCTYPE html>\n<html><body style=\"margin: 0\"><iframe id=\"f\" "
                           "src=\"" +
                               page +
                               "\" style=\"width: 400px; height: 800px; border: 0\"></iframe>"
                               "</body></html>\n");
    const std::string widths =
        Probe(*browser_, site(), frame,
              "<script>const f = document.getElementById('f'); f.onload = () => probe("
              "f.contentDocument.documentElement.scrollWidth + ' ' + f.contentWindow.innerWidth);"
              "</script>");
    EXPECT_EQ(widths, "400 400");
  }
}

// The colour pairs of every cell on the grey legend bar, as the browser computes them.
constexpr std::string_view kLegendPairs =
    "<script>const pairs = new Set(); for (const span of document.querySelectorAll("
    "'pre.screen span.b7')) { const style = getComputedStyle(span); if ("
    "span.textContent.trim() != '') pairs.add(style.color + '/' + style.backgroundColor); } "
    "probe([...pairs].sort().join(';'));</script>";

// Reads what kLegendPairs reports: "rgb(0, 0, 0)/rgb(170, 170, 170)" gives black as the foreground
// and grey as the background. Pairs keep their order in the text, and text without a match,
// including an empty probe, gives an empty vector.
std::vector<std::pair<testing::Rgb, testing::Rgb>> ColourPairs(const std::string& found) {
  std::vector<std::pair<testing::Rgb, testing::Rgb>> pairs;
  std::regex pair("rgb\\((\\d+), (\\d+), (\\d+)\\)/rgb\\((\\d+), (\\d+), (\\d+)\\)");
  for (auto it = std::sregex_iterator(found.begin(), found.end(), pair);
       it != std::sregex_iterator(); ++it) {
    auto number = [&](int i) { return std::stoi((*it)[i].str()); };
    pairs.push_back({{.red = number(1), .green = number(2), .blue = number(3)},
                     {.red = number(4), .green = number(5), .blue = number(6)}});
  }
  return pairs;
}

TEST_F(ExportedSite, EveryLegendPairIsLegibleByDefaultAndThePcsOwnWithColorsPc) {
  const auto legible =
      ColourPairs(Probe(*browser_, site(), "group-03.html", std::string(kLegendPairs)));
  ASSERT_GE(legible.size(), 2u);
  for (const auto& [foreground, background] : legible) {
    EXPECT_GE(testing::ContrastRatio(foreground, background), testing::kEnhancedContrast)
        << testing::Hex(foreground) << " on " << testing::Hex(background);
  }
  CommandResult exported = RunCommand({kKvhc, "export", "html", kSampleHelp.string(), "-o",
                                       (run_ / "pc").string(), "--colors", "pc"},
                                      {}, kExportMs);
  ASSERT_EQ(exported.status, 0) << exported.errors;
  const auto pc =
      ColourPairs(Probe(*browser_, run_ / "pc", "group-03.html", std::string(kLegendPairs)));
  const testing::Rgb grey = testing::FromHex(0xAAAAAA);
  EXPECT_EQ(pc, (std::vector<std::pair<testing::Rgb, testing::Rgb>>{
                    {testing::FromHex(0x000000), grey}, {testing::FromHex(0xFFFFFF), grey}}));
}

// axe-core with every rule it has (not only WCAG A and AA: best practices, AAA and the
// experimental ones too) on every page of the sample site: no violation, and no colour contrast
// it could not decide. A run of box drawing alone is held to the contrast of text too (axe would
// leave a run of symbols undecided).
TEST_F(ExportedSite, AxeWithEveryRuleFindsNothingOnEveryPage) {
  const fs::path axe = KV_AXE_CORE_JS;
  if (!fs::exists(axe)) {
    GTEST_SKIP() << "no axe-core at " << axe << kBrowserStep;
  }
  fs::copy_file(axe, site() / "axe.min.js");
  const std::string run_axe =
      "<script src=\"axe.min.js\"></script>\n<script>axe.configure({checks: ['color-contrast', "
      "'color-contrast-enhanced'].map(id => ({id, options: {...axe._audit.checks[id].options, "
      "ignoreUnicode: false}}))}); "
      "axe.run(document, {rules: Object.fromEntries("
      "axe.getRules().map(r => [r.ruleId, {enabled: true}]))}).then(result => probe("
      "result.violations.concat(result.incomplete.filter(i => i.id == 'color-contrast'))"
      ".map(v => v.id + ' (' + v.nodes.length + '): ' + v.nodes.slice(0, 3).map(n => "
      "n.target.join(' ')).join(', ')).join('; '))).catch(error => probe('axe failed: ' + "
      "error));</script>";
  std::vector<std::string> pages;
  for (const fs::directory_entry& entry : fs::directory_iterator(site())) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".html" && !name.starts_with("probe-")) pages.push_back(name);
  }
  std::sort(pages.begin(), pages.end());
  ASSERT_EQ(pages.size(), 1u + 16u + 54u);
  std::vector<std::string> found(pages.size());
  const std::size_t at_once = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
  for (std::size_t first = 0; first < pages.size(); first += at_once) {
    std::vector<std::thread> browsers;
    for (std::size_t i = first; i < std::min(pages.size(), first + at_once); ++i) {
      browsers.emplace_back([&, i] { found[i] = Probe(*browser_, site(), pages[i], run_axe); });
    }
    for (std::thread& browser : browsers) browser.join();
  }
  for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(found[i], "") << pages[i];
}

// The screen's text as large as the body text at every width, so that the browser's zoom
// enlarges both alike; the page never scrolls sideways (a screen wider than the window scrolls
// within its own region); every glyph's box inside its row; links underlined without a hover.
TEST_F(ExportedSite, TheScreenZoomsWithTheTextAndScrollsOnlyWithinItself) {
  const std::string measure =
      "<script>const f = document.getElementById('f'); f.onload = () => { const d = "
      "f.contentDocument; const w = f.contentWindow; const pre = d.querySelector('pre.screen');"
      " const ratio = parseFloat(w.getComputedStyle(pre).fontSize) / "
      "parseFloat(w.getComputedStyle(d.body).fontSize); const region = "
      "pre.parentElement; let overlap = 0; let last = -1; for (const span of "
      "pre.querySelectorAll('span[class]')) { const r = span.getClientRects()[0]; if (!r) "
      "continue; if (r.top < last - 0.5 && r.top > last - r.height) overlap++; last = Math.max("
      "last, r.bottom); } const a = d.querySelector('pre.screen a'); probe([ratio >= 1 ? 'same' :"
      " 'smaller ' + ratio, d.documentElement.scrollWidth <= w.innerWidth ? 'no page scroll' : "
      "'page scrolls', region.scrollWidth <= region.clientWidth || w.getComputedStyle(region)"
      ".overflowX == 'auto' ? 'region' : 'no region', 'overlaps ' + overlap, a ? "
      "w.getComputedStyle(a).textDecorationLine : 'underline'].join(', ')); };</script>";
  for (const int width : {1280, 640, 320}) {
    for (const std::string page : {"group-01.html", "group-15-option-1.html"}) {
      SCOPED_TRACE(page + " at " + std::to_string(width) + " CSS px");
      const std::string frame = "frame-" + std::to_string(width) + "-" + page;
      kv::testing::WriteFile(site() / frame,
                             "<!DOCTYPE html>\n<html><body style=\"margin: 0\"><iframe id=\"f\" "
                             "src=\"" +
                                 page + "\" style=\"width: " + std::to_string(width) +
                                 "px; height: 800px; border: 0\"></iframe></body></html>\n");
      EXPECT_EQ(Probe(*browser_, site(), frame, measure, std::max(width, 1000)),
                "same, no page scroll, region, overlaps 0, underline");
    }
  }
}

// In forced colours (Windows' high contrast, as Chromium emulates it) the legend bar stays a bar
// of its own colours, its key names told from their explanations.
TEST_F(ExportedSite, ForcedColoursKeepTheLegendBar) {
  const std::string legend =
      "<script>const cells = [...document.querySelectorAll('pre.screen span.b7')].filter(s => "
      "s.textContent.trim() != ''); const screen = getComputedStyle(document.querySelector("
      "'pre.screen')).backgroundColor; const weight = s => getComputedStyle(s).fontWeight; "
      "const keys = cells.filter(s => s.classList.contains('f0')); const words = cells.filter(s "
      "=> !s.classList.contains('f0')); probe([matchMedia('(forced-colors: active)').matches ? "
      "'forced' : 'unforced', cells.length > 0 && cells.every(s => getComputedStyle(s)"
      ".backgroundColor != screen) ? 'bar' : 'no bar', keys.length > 0 && words.length > 0 && "
      "keys.every(k => words.every(w => weight(k) != weight(w) || getComputedStyle(k).color != "
      "getComputedStyle(w).color)) ? 'keys apart' : 'keys as words'].join(', '));</script>";
  EXPECT_EQ(Probe(*browser_, site(), "group-03.html", legend), "unforced, bar, keys apart");
  // The same page (Probe left its copy) in forced colours.
  CommandResult dom = Chromium(*browser_,
                               {"--dump-dom", "--force-high-contrast",
                                "--virtual-time-budget=30000", "--allow-file-access-from-files"},
                               FileUrl(site() / "probe-group-03.html"));
  ASSERT_EQ(dom.status, 0) << dom.errors;
  EXPECT_NE(dom.output.find("<pre id=\"probe\">[forced, bar, keys apart]</pre>"), std::string::npos)
      << dom.output.substr(dom.output.rfind("<pre id=\"probe\">") == std::string::npos
                               ? 0
                               : dom.output.rfind("<pre id=\"probe\">"));
}

TEST(ScreensPage, TheHtmlOfAScreensRunIsOnePageWithAScreenForEveryWait) {
  if (!HaveSampleHelp()) GTEST_SKIP() << "no sample help set built";
  std::optional<fs::path> browser = FindOnPath("chromium");
  if (!browser) GTEST_SKIP() << "no chromium on PATH" << kBrowserStep;
  TempDir run;
  CommandResult screens = Kvhelp({"--screens", "html", "--demo", "--group", "6", "--keys", " 3"});
  ASSERT_EQ(screens.status, 0) << screens.errors;
  run.Write("screens.html", screens.output);
  CommandResult dom = Chromium(*browser, {"--dump-dom"}, FileUrl(run / "screens.html"));
  ASSERT_EQ(dom.status, 0) << dom.errors;
  EXPECT_EQ(dom.output.find("<script"), std::string::npos);
  EXPECT_EQ(Attributes(dom.output, "href"), std::vector<std::string>{});  // self-contained
  EXPECT_EQ(Attributes(dom.output, "src"), std::vector<std::string>{});
  EXPECT_NE(dom.output.find("<style>"), std::string::npos);
  // The overview, the menu and option 3: three screens of 25 rows each.
  EXPECT_EQ(Count(dom.output, "<section class=\"wait\">"), 3);
  EXPECT_EQ(Count(dom.output, "<pre class=\"screen\">"), 3);
  // Each screen headed by the key that led to it.
  EXPECT_NE(dom.output.find("<h2>Screen 1, at the start</h2>"), std::string::npos);
  std::size_t menu = dom.output.find("<h2>Screen 2, after the key &lt;space&gt;</h2>");
  std::size_t option = dom.output.find("<h2>Screen 3, after the key 3</h2>");
  ASSERT_NE(menu, std::string::npos);
  ASSERT_NE(option, std::string::npos);
  std::string second = dom.output.substr(menu, option - menu);
  std::size_t rows = second.find("<pre class=\"screen\">");
  ASSERT_NE(rows, std::string::npos);
  EXPECT_EQ(Count(second.substr(rows, second.find("</pre>") - rows), "\n"), 24) << second;
  EXPECT_NE(second.find("V I E W"), std::string::npos);
  EXPECT_NE(dom.output.substr(option).find("ALL / ACTV"), std::string::npos);
}

}  // namespace
}  // namespace kv::e2e
