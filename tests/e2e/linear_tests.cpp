// kvhelp's linear mode end to end, in a pseudo-terminal with no terminal emulator (tmux would
// paint the bytes on a screen of its own and hide what a screen reader gets): the plain lines
// of a preview and a run, keys one at a time, the host chained as in the full screen, glyphs
// by the locale, the error prompts, signals, input that is not a terminal, and which back end
// each TERM gets.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pc/handover_block.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tests/e2e/e2e_session.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/tmux_session.h"

namespace kv::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kOverviewLine = "[Esc] return to KORVELIN, [Space] options (if any)";
const std::string kContinueLine =
    "[Esc] return to KORVELIN, [Enter] continue, [Space] options (if any)";
const std::string kStartOverLine =
    "[Esc] return to KORVELIN, [Enter] start over, [Space] options (if any)";
const std::string kSelectLine = "Select option by number, [Esc] return to KORVELIN";
const std::string kDumbNotice =
    "kvhelp: the terminal type 'dumb' (TERM) cannot move the cursor: kvhelp shows help as plain "
    "lines (--linear)\n";

void WriteBlockOnDrive(const fs::path& path, std::int16_t group, std::int16_t drive) {
  std::vector<std::uint8_t> bytes = pc::HandoverBlock::Compose(group, drive);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A run in a directory of its own holding the small help set and the stand-in host.
class LinearRun : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteHost(dir() / "host.sh");
    WriteHelpSet(dir(), kHelpSet);
  }
  const fs::path& dir() const { return run_.path(); }

  // kvhelp with `arguments` in a terminal of type dumb in UTF-8, unless told otherwise.
  PtySession& Start(std::vector<std::string> arguments, EnvironmentChanges environment = {}) {
    arguments.insert(arguments.begin(), kProgram);
    environment.try_emplace("TERM", "dumb");
    environment.try_emplace("LC_ALL", "C.UTF-8");
    environment.try_emplace("KV_LINEAR", std::nullopt);
    return Launch(arguments, environment);
  }
  // Any program in the terminal, in the run's directory.
  PtySession& Launch(const std::vector<std::string>& arguments,
                     const EnvironmentChanges& environment) {
    session_.reset();
    session_.emplace(arguments, environment, dir());
    return *session_;
  }
  PtySession& Preview(std::int16_t group, EnvironmentChanges environment = {}) {
    return Start({"--preview", ".", "--group", std::to_string(group), "--pause-ms", "0"},
                 std::move(environment));
  }
  PtySession& Handover(std::int16_t group, std::int16_t drive = 1,
                       std::vector<std::string> extra = {}) {
    WriteBlockOnDrive(dir() / "block", group, drive);
    original_block_ = ReadFile(dir() / "block");
    std::vector<std::string> arguments = {"--handover", "block", "--host", "./host.sh"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return Start(arguments);
  }

  // The host started on the block, ReturnFlag 1 in it and every other byte as it was, and the
  // terminal's modes as they were given.
  void ExpectReturnedToHost() {
    ASSERT_EQ(session_->WaitForExit(), 0) << session_->Text();
    EXPECT_EQ(ReadFile(dir() / "host.args"), "1\nblock\n");
    std::string expected = original_block_;
    expected[pc::handover::kReturnFlag] = 1;
    EXPECT_EQ(ReadFile(dir() / "host.block"), expected);
    EXPECT_EQ(ReadFile(dir() / "host.fds"), "0\n1\n2\n3\n");
    EXPECT_EQ(ReadFile(dir() / "host.signals"),
              "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
    ExpectModesGivenBack();
  }
  void ExpectModesGivenBack() {
    const termios now = session_->Modes();
    const termios& given = session_->modes_at_start();
    EXPECT_EQ(now.c_lflag, given.c_lflag);
    EXPECT_EQ(now.c_iflag, given.c_iflag);
  }
  void ExpectNoEscape() {
    EXPECT_EQ(session_->output().find('\x1b'), std::string::npos) << session_->output();
  }
  std::string Errors() const { return ReadFile(dir() / "stderr.txt"); }

  kv::testing::TempDir run_;
  std::optional<PtySession> session_;
  std::string original_block_;
};

TEST_F(LinearRun, APreviewSaysEachScreenAsPlainLinesAndTheKeysWorkAsInTheFullScreen) {
  PtySession& pty = Preview(1);
  ASSERT_TRUE(pty.WaitFor(kOverviewLine)) << pty.Text();
  // The overview's three lines in order after the blank line of a new page; the cursor stays at
  // the end of the legend's line.
  EXPECT_EQ(pty.Text(),
            "\ngroup 1 DRAW, overview, page 1 of 1\nDRAW OVERVIEW 01\nDRAW OVERVIEW "
            "02\nDRAW OVERVIEW 03\n" +
                kOverviewLine);
  EXPECT_EQ(Errors(), kDumbNotice);  // said once

  std::size_t mark = pty.Mark();
  pty.Send("\r");  // not an answer to this legend: said so, with the keys that answer it
  ASSERT_TRUE(pty.WaitFor("[Enter] does nothing here: " + kOverviewLine)) << pty.Text();
  EXPECT_EQ(pty.TextSince(mark), "\n[Enter] does nothing here: " + kOverviewLine);
  mark = pty.Mark();
  pty.Send(" ");
  ASSERT_TRUE(pty.WaitFor(kSelectLine)) << pty.Text();
  std::string menu = pty.TextSince(mark);
  EXPECT_EQ(menu.rfind("\n\nDRAW\n\nOptions are:\n", 0), 0u) << menu;
  EXPECT_NE(menu.find("\n3.     RECT"), std::string::npos) << menu;
  EXPECT_EQ(menu.find("OVERVIEW"), std::string::npos) << menu;

  mark = pty.Mark();
  pty.Send("3");
  ASSERT_TRUE(pty.WaitFor(kOverviewLine)) << pty.Text();
  EXPECT_EQ(
      pty.TextSince(mark),
      "\n\ngroup 1 DRAW, option 3 RECT, page 1 of 1\nRECT: DRAWS RECTANGLES\n" + kOverviewLine);
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitForExit(), 0) << pty.Text();
  EXPECT_EQ(pty.Text().back(), '\n');  // the last line ended for the shell
  ExpectNoEscape();
  ExpectModesGivenBack();
}

TEST_F(LinearRun, EnterPagesALongTextSayingOnlyItsNewLines) {
  PtySession& pty = Preview(2);
  ASSERT_TRUE(pty.WaitFor(kContinueLine)) << pty.Text();
  std::string first = pty.Text();
  EXPECT_NE(first.find("\nLONG TEXT LINE 01\n"), std::string::npos) << first;
  EXPECT_NE(first.find("\nLONG TEXT LINE 15\n" + kContinueLine), std::string::npos) << first;
  std::size_t mark = pty.Mark();
  pty.Send("\r");
  ASSERT_TRUE(pty.WaitFor(kStartOverLine)) << pty.Text();
  std::string expected = "\ngroup 2 ZOOM, overview, page 2 of 2\n";
  for (int line = 16; line <= 30; ++line)
    expected += "LONG TEXT LINE " + std::to_string(line) + "\n";
  EXPECT_EQ(pty.TextSince(mark), expected + kStartOverLine);  // lines 8 to 15 moved up unsaid
  pty.Send("\r");  // from the last page back to the first: a new page
  mark = pty.Mark();
  ASSERT_TRUE(pty.WaitFor(kContinueLine)) << pty.Text();
  EXPECT_EQ(
      pty.TextSince(mark).rfind("\n\ngroup 2 ZOOM, overview, page 1 of 2\nLONG TEXT LINE 01\n", 0),
      0u)
      << pty.TextSince(mark);
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitForExit(), 0);
  ExpectNoEscape();
}

TEST_F(LinearRun, EscapeChainsToTheHostWithReturnFlagWritten) {
  PtySession& pty = Handover(1);
  ASSERT_TRUE(pty.WaitFor(kOverviewLine)) << pty.Text();
  pty.Send("\x1b");
  ExpectReturnedToHost();
  ExpectNoEscape();
}

// Writing ReturnFlag on leaving, made to fail by strace: a write or a sync that fails is said,
// with the block's name and why, and the host is not started on a block that may not hold it;
// a sync the file cannot do (EINVAL, as for a device) is no failure.
TEST_F(LinearRun, AReturnFlagThatCannotBeWrittenOrSyncedIsSaidAndTheHostNotStarted) {
  struct Case {
    std::string inject;  // strace's -e inject= for the call of the write
    int status;
    std::string message;  // on standard error after "kvhelp: handover block block: "
  };
  const Case cases[] = {
      {.inject = "pwrite64:error=ENOSPC",
       .status = 1,
       .message = "cannot write ReturnFlag: No space left on device"},
      {.inject = "pwrite64:error=EIO",
       .status = 1,
       .message = "cannot write ReturnFlag: Input/output error"},
      {.inject = "fsync:error=EIO",
       .status = 1,
       .message = "cannot write ReturnFlag: Input/output error"},
      {.inject = "fsync:error=EINVAL", .status = 0, .message = ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.inject);
    for (const char* left : {"host.args", "host.block", "host.fds", "stderr.txt"}) {
      fs::remove(dir() / left);
    }
    WriteBlockOnDrive(dir() / "block", 1, 1);
    PtySession& pty = Launch(
        {"/usr/bin/strace", "-f", "-qq", "-o", "strace.txt", "-e", "trace=pwrite64,fsync", "-e",
         "inject=" + test.inject, kProgram, "--handover", "block", "--host", "./host.sh"},
        // A sanitizer build's leak check cannot run under ptrace, and would end the run 1.
        {{"TERM", "dumb"},
         {"LC_ALL", "C.UTF-8"},
         {"KV_LINEAR", std::nullopt},
         {"ASAN_OPTIONS", "detect_leaks=0"}});
    ASSERT_TRUE(pty.WaitFor(kOverviewLine)) << pty.Text();
    pty.Send("\x1b");
    ASSERT_EQ(pty.WaitForExit(), test.status) << pty.Text();
    EXPECT_EQ(
        Errors(),
        kDumbNotice +
            (test.message.empty() ? "" : "kvhelp: handover block block: " + test.message + "\n"));
    EXPECT_EQ(fs::exists(dir() / "host.args"), test.status == 0);
  }
}

// An 8-bit locale of the test's own, Latin-1 (ISO-8859-1), made by localedef into `directory`
// for LOCPATH; its name, or nothing where it cannot be made here.
std::optional<std::string> MakeLatin1Locale(const fs::path& directory) {
  const std::string name = "en_US.ISO-8859-1";
  const kv::testing::ProgramRun made = kv::testing::RunProgram(
      {"/usr/bin/localedef", "-i", "en_US", "-f", "ISO-8859-1", (directory / name).string()},
      kv::testing::Stdout::kPipe);
  if (made.status != 0 || !fs::exists(directory / name / "LC_CTYPE")) return std::nullopt;
  return name;
}

// Glyphs are UTF-8 only where the locale's character set is UTF-8: in ASCII (C) and in an
// 8-bit set (Latin-1, which has é of its own) they are ASCII stand-ins, never a byte above 127.
TEST_F(LinearRun, BoxDrawingIsUtf8InAUtf8LocaleAndAsciiOtherwise) {
  WriteHelpSet(dir(), {{.group = 1,
                        .option_key = 0,
                        .lines = {"\xDA\xC4\xC4\xBF", "\xB3\xB1\xDB\xB3", "\xC0\xC4\xC4\xD9",
                                  "\x82t\xE9 \x01\x1b[2J\x9b"}}});
  kv::testing::TempDir locales;
  const std::optional<std::string> latin1 = MakeLatin1Locale(locales.path());
  struct Case {
    std::string locale;
    std::string box;  // the lines as said
  };
  std::vector<Case> cases = {
      {.locale = "C.UTF-8", .box = "┌──┐\n│▒█│\n└──┘\nétΘ ☺←[2J¢"},
      {.locale = "C", .box = "+--+\n|##|\n+--+\netO o<[2Jc"},
  };
  if (latin1) cases.push_back({.locale = *latin1, .box = "+--+\n|##|\n+--+\netO o<[2Jc"});
  for (const Case& test : cases) {
    SCOPED_TRACE("LC_ALL=" + test.locale);
    PtySession& pty = Preview(1, {{"LC_ALL", test.locale}, {"LOCPATH", locales.path().string()}});
    ASSERT_TRUE(pty.WaitFor(kOverviewLine)) << pty.Text();
    EXPECT_EQ(pty.Text(),
              "\ngroup 1 DRAW, overview, page 1 of 1\n" + test.box + "\n" + kOverviewLine);
    pty.Send("\x1b");
    EXPECT_EQ(pty.WaitForExit(), 0);
    for (unsigned char c : pty.output()) {
      EXPECT_TRUE(c >= 0x20 || c == '\n' || c == '\r') << "control byte " << int(c);
      if (test.locale != "C.UTF-8") {
        EXPECT_LT(c, 0x80);
      }
    }
  }
  if (!latin1)
    GTEST_SKIP() << "localedef cannot make a Latin-1 locale here: the 8-bit case did not run";
}

TEST_F(LinearRun, AMissingHelpFileIsSaidAfterThePauseTakesAnyKeyAndReturnsToTheHost) {
  fs::remove(dir() / "KV.HLP");
  PtySession& pty = Handover(1, 1, {"--pause-ms", "1500"});
  ASSERT_TRUE(
      pty.WaitFor("\nFile KV.HLP not found on drive A - can not proceed with HELP\nPress any key"))
      << pty.Text();
  pty.Send("x");  // typed during the pause: it waits, and answers once the pause is over
  EXPECT_FALSE(WaitUntil([&] { return fs::exists(dir() / "host.args"); }, 300));
  ExpectReturnedToHost();
}

TEST_F(LinearRun, ADriveThatIsNotReadyIsSaidAgainAtEachTryAndCtrlCLeaves) {
  PtySession& pty = Handover(1, 2, {"--pause-ms", "0"});
  // The prompt restarts at every key: its line says the way out.
  const std::string error =
      "DISK IS NOT READY\nDOS Error # 71 Hit any key to start over; [Ctrl-C] leaves help";
  ASSERT_TRUE(pty.WaitFor(error)) << pty.Text();
  pty.Send("x");  // any key: start over, and the drive is still not ready
  ASSERT_TRUE(pty.WaitFor(error)) << pty.Text();
  pty.Send("\x03");
  ExpectReturnedToHost();
  ExpectNoEscape();
}

TEST_F(LinearRun, TerminationHangUpAndQuitEndWithoutTheHost) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE("signal " + std::to_string(signal_number));
    PtySession& pty = Handover(1);
    ASSERT_TRUE(pty.WaitFor(kOverviewLine)) << pty.Text();
    ASSERT_EQ(::kill(pty.pid(), signal_number), 0);
    EXPECT_EQ(pty.WaitForExit(), 128 + signal_number);
    EXPECT_FALSE(fs::exists(dir() / "host.args"));
    EXPECT_EQ(ReadFile(dir() / "block"), original_block_);
    ExpectModesGivenBack();
  }
}

// Keys from a file or a pipe: each taken at a wait, so that no legend drops them as typed
// ahead; the end of the input ends the run.
TEST_F(LinearRun, KeysFromInputThatIsNotATerminal) {
  struct Case {
    std::string keys;
    int status;
    std::string said;  // part of the output
  };
  const Case cases[] = {
      {.keys = " 3\x1b", .status = 0, .said = "\nRECT: DRAWS RECTANGLES\n" + kOverviewLine},
      {.keys = " ", .status = 1, .said = kSelectLine},
      {.keys = "", .status = 1, .said = kOverviewLine},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE("keys '" + test.keys + "'");
    kv::testing::WriteFile(dir() / "keys", test.keys);
    CommandResult result =
        RunCommand({"/bin/sh", "-c", "cd \"$1\" && exec \"$0\" --preview . --linear < keys",
                    kProgram, dir().string()},
                   {{"TERM", "xterm"}, {"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(result.status, test.status) << result.errors;
    EXPECT_NE(result.output.find(test.said), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find('\x1b'), std::string::npos);
    if (test.status == 1) {
      EXPECT_NE(result.errors.find("the input of keys ended; leaving without returning"),
                std::string::npos)
          << result.errors;
    }
  }
}

// Output into a pipe whose reader goes (a log cut short with head): the run ends as when the
// input ends, and the terminal gets its modes back instead of being left without echo.
TEST_F(LinearRun, OutputThatNobodyReadsEndsTheRunAndGivesTheModesBack) {
  PtySession& shell =
      Launch({"/bin/sh", "-c",
              "\"$0\" --preview . --linear | head -c 1 > first; echo \"status $?\"", kProgram},
             {{"TERM", "dumb"}, {"LC_ALL", "C.UTF-8"}, {"KV_LINEAR", std::nullopt}});
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(dir() / "first").size() == 1; }));
  // Keys that each bring a new page, until kvhelp finds nobody reading.
  const std::string keys[] = {" ", "3"};
  bool ended = false;
  for (int i = 0; i < 50 && !ended; ++i) {
    shell.Send(keys[i % 2]);
    ended = shell.WaitFor("status", 100);
  }
  ASSERT_TRUE(ended) << shell.Text();
  EXPECT_EQ(shell.WaitForExit(), 0);
  EXPECT_NE(Errors().find("the output was closed: nobody reads it; leaving without returning"),
            std::string::npos)
      << Errors();
  ExpectModesGivenBack();
}

// The sample help set as a listener takes it, at 40 columns (COLUMNS, the output a pipe): each
// page named as kvhc's text export names it, headings as words, a drawing as its words, prose
// wrapped at its blanks and tables kept whole, and a key that does nothing answered.
TEST_F(LinearRun, TheSampleSetSaysWhereItIsAndFitsFortyColumns) {
  kv::testing::WriteFile(dir() / "keys", std::string("\r 9") + "3\r\x1b");
  CommandResult result =
      RunCommand({"/bin/sh", "-c", "cd \"$1\" && exec \"$0\" --demo --linear < keys", kProgram,
                  dir().string()},
                 {{"TERM", "dumb"}, {"LC_ALL", "C.UTF-8"}, {"COLUMNS", "40"}});
  ASSERT_EQ(result.status, 0) << result.errors;
  const std::string& said = result.output;
  const std::string expected[] = {
      // The overview: its place, its heading as words, its prose wrapped.
      "\ngroup 1 DRAW, overview, page 1 of 1\nDRAW COMMANDS\n\nDRAW puts new lines, shapes and "
      "text\ninto the drawing. Every DRAW command\nworks on the active layer, in the\ncurrent "
      "line width.\n",
      // A table is kept whole, however wide.
      "\nALIN   straight lines, one after another from point to point\n",
      // Enter answers nothing at an overview; 9 is no option of the menu.
      "\n[Enter] does nothing here: [Esc] return\nto KORVELIN, [Space] options (if any)\n",
      "\n[9] does nothing here: [1] to [8] pick\nan option, [Esc] return to KORVELIN\n",
      // The menu's title as a word, its options without the menu's indent.
      "\nDRAW\n\nOptions are:\n\n1.     ALIN   ( straight lines )\n",
      // Option 3, page by page, its drawings said as their words.
      "\ngroup 1 DRAW, option 3 RECT, page 1 of 3\nRECT  -  RECTANGLES\n",
      "\n[diagram: A rectangle drawn from its\nfirst corner, at the top left, to the\nopposite "
      "corner, at the bottom right.]\n",
      "\ngroup 1 DRAW, option 3 RECT, page 2 of 3\n",
  };
  for (const std::string& part : expected) {
    EXPECT_NE(said.find(part), std::string::npos) << "missing:\n" << part << "\nin:\n" << said;
  }
  EXPECT_EQ(said.find("D R A W"), std::string::npos);
  EXPECT_EQ(said.find("\xE2\x94\x8C"), std::string::npos) << "a drawing said as its glyphs";
  // Every line fits but those laid out (a table, a menu line), which are kept whole.
  std::size_t start = 0;
  for (std::size_t end; (end = said.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = said.substr(start, end - start);
    std::size_t columns = 0;
    for (unsigned char c : line) columns += (c & 0xC0) != 0x80 ? 1 : 0;
    if (columns > 40) {
      EXPECT_NE(line.find("   "), std::string::npos) << "prose past 40 columns: " << line;
    }
  }
}

// Which back end each TERM gets: the linear one said so on standard error when it is chosen
// by itself, the full screen (escape sequences) where the terminal can address the cursor, and
// the refusal of a type that terminfo does not know unless --linear is given.
TEST_F(LinearRun, EachTermGetsItsBackEndOrTheRefusal) {
  // A terminal entry of our own that describes a screen but cannot address the cursor.
  const fs::path terminfo = dir() / "terminfo";
  fs::create_directories(terminfo);
  std::ofstream(dir() / "nocup.ti") << "kvnocup|a screen without cursor addressing,\n"
                                       "\tam, cols#80, lines#25, clear=\\E[H\\E[2J, el=\\E[K,\n";
  const bool compiled =
      RunCommand({"tic", "-o", terminfo.string(), (dir() / "nocup.ti").string()}).status == 0;
  enum class Expect { kLinear, kTerminal, kRefused };
  struct Case {
    std::optional<std::string> term;  // none: unset
    std::vector<std::string> extra;
    EnvironmentChanges environment;
    Expect expect;
    std::string errors;  // part of standard error; empty: nothing on it
  };
  std::vector<Case> cases = {
      {"dumb", {}, {}, Expect::kLinear, kDumbNotice},
      {"dumb", {}, {{"INSIDE_EMACS", "29.1,comint"}}, Expect::kLinear, kDumbNotice},
      {std::nullopt, {}, {}, Expect::kLinear, "the terminal type (TERM) is not set: kvhelp shows"},
      {"", {}, {}, Expect::kLinear, "the terminal type (TERM) is not set"},
      {"no-such-terminal",
       {},
       {},
       Expect::kRefused,
       "unknown terminal type 'no-such-terminal' (TERM)"},
      {"no-such-terminal", {"--linear"}, {}, Expect::kLinear, ""},
      {"xterm", {"--linear"}, {}, Expect::kLinear, ""},
      {"xterm", {}, {{"KV_LINEAR", "1"}}, Expect::kLinear, ""},
      {"xterm", {}, {}, Expect::kTerminal, ""},
  };
  if (compiled) {
    cases.push_back({"kvnocup", {}, {}, Expect::kLinear, "'kvnocup' (TERM) cannot move"});
  } else {
    std::cout << "tic cannot compile a terminal entry here: the entry without cursor addressing "
                 "is not tried\n";
  }
  for (const Case& test : cases) {
    std::string shown = "TERM=" + test.term.value_or("(unset)");
    for (const std::string& argument : test.extra) shown += " " + argument;
    for (const auto& [name, value] : test.environment) shown += " " + name + "=" + *value;
    SCOPED_TRACE(shown);
    EnvironmentChanges environment = test.environment;
    environment["TERM"] = test.term;
    environment["TERMINFO"] = terminfo.string();
    std::vector<std::string> arguments = {"--preview", ".", "--pause-ms", "0"};
    arguments.insert(arguments.end(), test.extra.begin(), test.extra.end());
    PtySession& pty = Start(arguments, environment);
    if (test.expect == Expect::kRefused) {
      EXPECT_EQ(pty.WaitForExit(), 1);
      EXPECT_EQ(pty.output(), "");
    } else {
      ASSERT_TRUE(
          pty.WaitFor(test.expect == Expect::kLinear ? kOverviewLine : "return to KORVELIN"))
          << pty.Text();
      pty.Send("\x1b");
      EXPECT_EQ(pty.WaitForExit(), 0);
      EXPECT_EQ(pty.output().find('\x1b') == std::string::npos, test.expect == Expect::kLinear);
    }
    if (test.errors.empty()) {
      EXPECT_EQ(Errors(), "");
    } else {
      EXPECT_NE(Errors().find(test.errors), std::string::npos) << Errors();
    }
    ExpectModesGivenBack();
  }
}

}  // namespace
}  // namespace kv::e2e
