// kvhelp end to end: the real program, its command line run directly, and whole sessions in
// tmux at 80 x 25 on small help sets of our own (exact screens), typed at as a person would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "helpset/format.h"
#include "pc/cp437.h"
#include "pc/handover_block.h"
#include "system/utf8.h"
#include "tests/e2e/e2e_session.h"
#include "tests/e2e/tmux_session.h"

namespace kv::e2e {
namespace {

namespace fs = std::filesystem;

// ---- The command line, without a terminal ----

struct UsageCase {
  // What follows the program name on the command line; the loop puts kProgram in front.
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;
  std::string message;  // part of what standard error must say
};

// Each case is one run of the program. The message is looked for as a part of standard error, so a
// case fixes only the words it names, while status 2 and the "kvhelp: " prefix are demanded of
// every case.
TEST(EndToEndCommandLine, RefusesBadUsageAndBadBlocksWithStatusTwo) {
  kv::testing::TempDir run;
  fs::path block = run.path() / "block";
  WriteBlock(block, 1);
  fs::path short_block = run.path() / "short";
  // Ten characters, which is where the "holds 10 bytes" in two of the expected messages comes
  // from.
  std::ofstream(short_block) << "0123456789";
  fs::path bad_constants = run.path() / "constants";
  {
    std::vector<std::uint8_t> bytes = pc::HandoverBlock::Compose(1, 1);
    // The block keeps its full composed length and differs in this one byte, so the complaint has
    // to come from its contents ("instead of 2") and not from its size, as it does for the short
    // block.
    bytes[4] = 9;
    std::ofstream(bad_constants, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  const std::string b = block.string();
  // The numeric cases sit just outside the ranges: 60001 and -1 for a pause of 0 to 60000, 19 for
  // groups 1 to 18. A value is given both as a separate argument and after '='. Where it comes
  // from the environment, the message must name the variable and not the option.
  const std::vector<UsageCase> cases = {
      {{"--bogus"}, {}, "unknown option '--bogus'"},
      {{"stray"}, {}, "extra operand 'stray'"},
      {{}, {}, "no handover block"},
      {{"--handover"}, {}, "--handover needs a value"},
      {{"--handover", b, "--pause-ms", "fast"},
       {},
       "--pause-ms must be a whole number from 0 to 60000"},
      {{"--handover", b, "--pause-ms=60001"}, {}, "not '60001'"},
      {{"--handover", b, "--pause-ms", "-1"}, {}, "--pause-ms must be"},
      {{"--handover", b}, {{"KV_PAUSE_MS", "1e3"}}, "KV_PAUSE_MS must be a whole number"},
      {{"--handover", b, "--host", "/no/such/KV3.EXE"}, {}, "--host: no such program"},
      {{"--handover", b}, {{"KV_HOST", "no-such-host-program"}}, "KV_HOST: no program"},
      {{"--handover", b, "--drive-b", ""}, {}, "--drive-b must name a directory"},
      {{"--handover", b, "--group", "3"}, {}, "--group goes with --demo"},
      {{"--demo", "--group", "19"}, {}, "--group must be a whole number from 1 to 18, not '19'"},
      {{"--demo", "--handover", b}, {}, "leave out --handover"},
      {{"--handover", (run.path() / "missing").string()}, {}, "No such file or directory"},
      {{"--handover", short_block.string()}, {}, "holds 10 bytes, at least 338"},
      {{"--handover", bad_constants.string()}, {}, "instead of 2"},
      {{}, {{"KV_HANDOVER", short_block.string()}}, "holds 10 bytes"},
  };
  for (const UsageCase& test : cases) {
    std::string shown;
    for (const std::string& argument : test.arguments) shown += " " + argument;
    for (const auto& [name, value] : test.environment) shown += " with " + name + "=" + value;
    SCOPED_TRACE("kvhelp" + shown);
    std::vector<std::string> command = {kProgram};
    command.insert(command.end(), test.arguments.begin(), test.arguments.end());
    std::map<std::string, std::string> environment = test.environment;
    // try_emplace adds the variable only where the case has not set its own, so the last case
    // keeps the path of the short block.
    environment.try_emplace("KV_HANDOVER", "");
    CommandResult result = RunCommand(command, environment);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.errors.find("kvhelp: "), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find(test.message), std::string::npos) << result.errors;
  }
  // A refused block must also be left as it was; this looks at it after both cases that hand it
  // over.
  EXPECT_EQ(ReadFile(short_block), "0123456789");
}

// The one convention of both programs: a usage error in two lines and status 2, the help in 80
// columns. Standard error exactly, standard output's first line.
TEST(EndToEndCommandLine, UsageErrorsInTwoLinesAndHelpInEightyColumns) {
  kv::testing::TempDir run;
  const std::string try_help = "Try 'kvhelp --help'.\n";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;  // the first line
    std::string err;
  };
  // Here standard error is compared whole, so a change of wording or an extra line fails. "-h"
  // followed by a bad option expects the error and not the help, so one valid option does not hide
  // a later mistake. For "--frob=x" the message names the option without its value.
  const std::vector<Case> cases = {
      {{"--"},
       2,
       "",
       "kvhelp: no handover block: give --handover FILE or set KV_HANDOVER (or try --demo)\n" +
           try_help},
      {{"--frob"}, 2, "", "kvhelp: unknown option '--frob'\n" + try_help},
      {{"--pause-ms"}, 2, "", "kvhelp: --pause-ms needs a value\n" + try_help},
      {{"--preview", run.path().string(), "--group", "0"},
       2,
       "",
       "kvhelp: --group must be a whole number from 1 to 18, not '0'\n" + try_help},
      {{"--demo", "stray"}, 2, "", "kvhelp: extra operand 'stray'\n" + try_help},
      {{"--help"}, 0, "Usage: kvhelp --handover FILE [--host PROGRAM] [OPTION]...", ""},
      {{"-h", "--frob=x"}, 2, "", "kvhelp: unknown option '--frob'\n" + try_help},
      {{"--demo", "--linaer"},
       2,
       "",
       "kvhelp: unknown option '--linaer'; did you mean '--linear'?\n" + try_help},
      {{"--preview", "-", "--po", "-"},
       2,
       "",
       "kvhelp: standard input (-) can be the source or its PO file, not both\n" + try_help},
      {{"--preveiw", "x"},
       2,
       "",
       "kvhelp: unknown option '--preveiw'; did you mean '--preview'?\n" + try_help},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(::testing::PrintToString(test.arguments));
    std::vector<std::string> command = {kProgram};
    command.insert(command.end(), test.arguments.begin(), test.arguments.end());
    CommandResult result = RunCommand(command, {{"KV_HANDOVER", ""}});
    EXPECT_EQ(result.status, test.status);
    // Without a newline find gives npos and substr returns the whole output, so a run that printed
    // nothing compares equal to the empty first line of the error cases.
    EXPECT_EQ(result.output.substr(0, result.output.find('\n')), test.out);
    EXPECT_EQ(result.errors, test.err);
  }
  // --handover -: a screens run reads the block on standard input, as from its file.
  WriteBlock(run.path() / "block", 3);
  // Both runs start in the directory that holds the block, so one can name it "block" and the
  // other can take it by redirection. The common part ends in "--handover " and each run adds its
  // own operand.
  const std::string screens = "cd " + run.path().string() + " && " + kProgram +
                              " --screens text --keys '<esc>' --handover ";
  // std::system gives 0 only if the shell ran and its last command succeeded; the "&&" makes a
  // failed cd count as a failure too.
  ASSERT_EQ(std::system((screens + "- <block >from-input 2>input-errors").c_str()), 0);
  ASSERT_EQ(std::system((screens + "block >from-file 2>file-errors").c_str()), 0);
  EXPECT_EQ(ReadFile(run.path() / "from-input"), ReadFile(run.path() / "from-file"));
  // Two empty files would also be equal, so the comparison above proves something only if there
  // was output.
  EXPECT_NE(ReadFile(run.path() / "from-input"), "");

  CommandResult help = RunCommand({kProgram, "--help"});
  std::istringstream lines(help.output);
  // size() counts bytes, so a character of several bytes counts for more than its columns; the
  // check can be too strict but does not let a wide line through.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST(EndToEndCommandLine, HelpVersionAndNoTerminal) {
  CommandResult help = RunCommand({kProgram, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--handover FILE"), std::string::npos);
  EXPECT_NE(help.output.find("--demo"), std::string::npos);
  CommandResult version = RunCommand({kProgram, "--version"});
  EXPECT_EQ(version.status, 0);
  // rfind with position 0 can match only at the very start, which makes this a test for a prefix;
  // find would accept the name anywhere in the output.
  EXPECT_EQ(version.output.rfind("kvhelp ", 0), 0u) << version.output;

  kv::testing::TempDir run;
  WriteBlock(run.path() / "block", 1);
  // The block is valid and TERM names an ordinary type, so what remains to complain about is the
  // lack of a terminal. That gives status 1, apart from the 2 of usage errors.
  CommandResult no_terminal =
      RunCommand({kProgram, "--handover", (run.path() / "block").string()}, {{"TERM", "xterm"}});
  EXPECT_EQ(no_terminal.status, 1);
  EXPECT_NE(
      no_terminal.errors.find("must be a terminal; kvhelp --linear shows help as plain lines"),
      std::string::npos)
      << no_terminal.errors;
}

// These runs have no terminal either, yet they must end with status 0: a group without help is
// settled before a terminal is needed. The notice goes to standard error and standard output stays
// empty.
TEST(EndToEndCommandLine, APreviewOfAGroupWithoutHelpSaysSoAndEnds) {
  for (const char* group : {"11", "12"}) {
    SCOPED_TRACE(std::string("group ") + group);
    CommandResult demo = RunCommand({kProgram, "--demo", "--group", group});
    EXPECT_EQ(demo.status, 0);
    EXPECT_NE(demo.errors.find("goes straight back to the host"), std::string::npos) << demo.errors;
    EXPECT_EQ(demo.output, "");
  }
}

// ---- Whole sessions in tmux ----

TEST_F(EndToEnd, OverviewMenuOptionAndBackToTheHost) {
  // The help set has to be in place before Start, which launches kvhelp in this directory. Start
  // also writes the block and remembers its bytes and inode, which ExpectReturnedToHost compares
  // at the end.
  WriteHelpSet(dir(), kHelpSet);
  Start(1);
  ASSERT_TRUE(tmux().WaitForText(kOverviewLegend)) << tmux().Screen();
  std::vector<std::string> rows = Rows();
  // An assertion and not an expectation, because the fixed indexes below would run past the end of
  // a shorter list. Index 0 is row 1 of the screen, so index 24 is the legend's row 25.
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[10], "DRAW OVERVIEW 01");  // three lines centred: rows 11 to 13
  EXPECT_EQ(rows[12], "DRAW OVERVIEW 03");
  EXPECT_EQ(rows[24], kOverviewLegend);
  EXPECT_EQ(tmux().Format("#{cursor_flag}"), "0");  // hidden by the start-up for the whole run

  tmux().SendKey("Enter");  // not an answer to this legend: dropped
  // Sent without waiting after Enter, so the prompt awaited next shows both that Enter did no harm
  // and that Space was still read.
  tmux().SendKey("Space");
  ASSERT_TRUE(tmux().WaitForText(kSelectPrompt)) << tmux().Screen();
  rows = Rows();
  EXPECT_EQ(rows[0], "D R A W");
  EXPECT_EQ(rows[22], "              " + kSelectPrompt);
  EXPECT_NE(tmux().Screen().find("3.     RECT"), std::string::npos) << tmux().Screen();

  tmux().SendKey("F5");  // an extended key: rejected at the prompt, nothing happens
  tmux().SendKey("3");
  // Typing 3 must bring up the text that kHelpSet stores under option key 21: the number in the
  // menu and the key in the index are different things.
  ASSERT_TRUE(tmux().WaitForText("RECT: DRAWS RECTANGLES")) << tmux().Screen();
  // A single line is centred on row (25 - 1) / 2 = 12, which is index 11.
  EXPECT_EQ(Rows()[11], "RECT: DRAWS RECTANGLES");
  tmux().SendKey("Space");
  ASSERT_TRUE(tmux().WaitForText(kSelectPrompt)) << tmux().Screen();
  EXPECT_EQ(tmux().Format("#{cursor_flag}"), "0");
  tmux().SendKey("Escape");
  ExpectReturnedToHost();
}

TEST_F(EndToEnd, PagesALongTextAndStartsOver) {
  WriteHelpSet(dir(), kHelpSet);
  Start(2);
  // 30 lines: two pages of 15 new lines; the first centred from row 5.
  ASSERT_TRUE(tmux().WaitForText(kContinueLegend)) << tmux().Screen();
  std::vector<std::string> rows = Rows();
  // Fifteen lines start on row (25 - 15) / 2 = 5, so they fill rows 5 to 19 (indexes 4 to 18) and
  // index 19 must be empty.
  EXPECT_EQ(rows[4], "LONG TEXT LINE 01");
  EXPECT_EQ(rows[18], "LONG TEXT LINE 15");
  EXPECT_EQ(rows[19], "");
  tmux().SendKey("Enter");
  ASSERT_TRUE(tmux().WaitForText(kStartOverLegend)) << tmux().Screen();
  rows = Rows();
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(rows[row - 1],
              "LONG TEXT LINE " + std::string(row + 7 < 10 ? "0" : "") + std::to_string(row + 7));
  }
  tmux().SendKey("Enter");
  // The two legends differ in "continue" and "start over", so waiting for this one cannot be
  // satisfied by the page that is still on the screen.
  ASSERT_TRUE(tmux().WaitForText(kContinueLegend)) << tmux().Screen();
  EXPECT_EQ(Rows()[4], "LONG TEXT LINE 01");
  tmux().SendKey("Escape");
  ExpectReturnedToHost();
}

TEST_F(EndToEnd, DrawsEveryCodePage437ByteAsItsGlyph) {
  // Records holding all 256 bytes, escape sequences and the 8-bit CSI among them: each must
  // show as its glyph and leave the rest of the screen alone.
  std::vector<std::string> lines;
  // Four records of 64 bytes cover 0 to 255 and stay within the 79 bytes a line may have. The
  // counters are int because an 8-bit one would wrap before it reached 256.
  for (int start = 0; start < 256; start += 64) {
    std::string line;
    for (int byte = start; byte < start + 64; ++byte) line += static_cast<char>(byte);
    lines.push_back(line);
  }
  // The literal is split after \x9b because a hexadecimal escape takes in all the digits that
  // follow; joined up, the "1" of "1;1H" would become part of the escape.
  lines.push_back(
      "ESC:\x1b[31mRED\x1b[2J\x9b"
      "1;1H\x1b]0;title\x07 END");
  WriteHelpSet(dir(), {{.group = 1, .option_key = 0, .lines = lines}});
  Start(1);
  ASSERT_TRUE(tmux().WaitForText(kOverviewLegend)) << tmux().Screen();
  std::vector<std::string> rows = Rows();
  // Five records, the four above and the one with the sequences, are centred from row (25 - 5) / 2
  // = 10. The loop subtracts 1 to turn rows into indexes, so they are found at 9 to 13.
  const int first_row = (25 - 5) / 2;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Built to match what Rows returns, with blanks at the end of a row removed. The fourth record
    // ends in byte 255, which shows as a blank, so its expected text ends with the glyph of byte
    // 254.
    std::string expected;
    for (char c : lines[i]) {
      // char may be signed, and then bytes from 128 up would be negative: the comparison with 255
      // would fail and the glyph lookup would get the wrong value.
      auto byte = static_cast<std::uint8_t>(c);
      char32_t glyph = pc::Cp437ToUnicode(byte);
      expected += (byte == 0 || byte == 255) ? std::string(" ") : system::EncodeUtf8(glyph);
    }
    while (!expected.empty() && expected.back() == ' ') expected.pop_back();
    EXPECT_EQ(rows[first_row - 1 + i], expected) << "record " << i + 1;
  }
  EXPECT_EQ(rows[24], kOverviewLegend);
  // The last record holds a sequence that sets a window title. Had its bytes reached the terminal
  // as they are, the pane would now be called "title".
  EXPECT_EQ(tmux().Format("#{pane_title}").find("title"), std::string::npos);
  tmux().SendKey("Escape");
  ExpectReturnedToHost();
}

// The host finds the block it is handed in KV_HANDOVER once: the variable kvhelp was started
// with (here beaten by --handover) is not passed on beside it.
TEST_F(EndToEnd, TheHostIsHandedTheBlockOnceWhateverKvHandoverSaidBefore) {
  Start(1, {}, {{"KV_HANDOVER", "elsewhere"}});  // no help set: straight back after a key
  ASSERT_TRUE(tmux().WaitForText("File KV.HLP not found on drive A")) << tmux().Screen();
  tmux().SendKey("x");
  ExpectReturnedToHost();
}

TEST_F(EndToEnd, MissingHelpFileIsReportedThenBackToTheHost) {
  Start(1);  // no help set in the directory
  ASSERT_TRUE(tmux().WaitForText("File KV.HLP not found on drive A - can not proceed with HELP"))
      << tmux().Screen();
  tmux().SendKey("x");
  // For the host a missing help file is no failure: the same checks apply as after a normal
  // session, with exit status 0 and ReturnFlag 1.
  ExpectReturnedToHost();
}

TEST_F(EndToEnd, Groups11And12GoStraightBackToTheHost) {
  for (std::int16_t group : {11, 12}) {
    SCOPED_TRACE("group " + std::to_string(group));
    // A session for each group, because the host files left by the first run would satisfy the
    // checks of the second. The fixture's own session stays unused here.
    Session session;
    WriteHelpSet(session.dir(), kHelpSet);
    session.Start(group);
    // Nothing is displayed that could be waited for and no key is sent, so the run has to end by
    // itself.
    ASSERT_EQ(session.tmux().WaitForExit(), 0);
    EXPECT_EQ(ReadFile(session.dir() / "host.args"), "1\nblock\n");
    EXPECT_EQ(ReadFile(session.dir() / "host.block")[pc::handover::kReturnFlag], 1);
    EXPECT_EQ(session.tmux().Screen().find("NEVER SHOWN"), std::string::npos);
    EXPECT_EQ(ReadFile(session.dir() / "stty.before"), ReadFile(session.dir() / "stty.after"));
  }
}

TEST_F(EndToEnd, ResizingRedrawsAndATooSmallTerminalAsksFor80By25) {
  WriteHelpSet(dir(), kHelpSet);
  Start(1);
  ASSERT_TRUE(tmux().WaitForText(kOverviewLegend)) << tmux().Screen();
  tmux().Resize(60, 20);
  ASSERT_TRUE(tmux().WaitForText("needs a terminal of 80 x 25")) << tmux().Screen();
  EXPECT_TRUE(tmux().WaitForText("This one is 60 x 20")) << tmux().Screen();
  // Larger than needed in both directions. The help keeps its 80 x 25 place at the top, so the
  // overview is again at index 10 and the legend at 24, and the five rows below stay empty.
  tmux().Resize(100, 30);
  ASSERT_TRUE(tmux().WaitForText(kOverviewLegend)) << tmux().Screen();
  std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 30u);
  EXPECT_EQ(rows[10], "DRAW OVERVIEW 01");
  EXPECT_EQ(rows[24], kOverviewLegend);
  for (std::size_t row = 25; row < 30; ++row) EXPECT_EQ(rows[row], "") << "row " << row + 1;
  // The notice about the size must be gone as well; waiting for the legend alone would not show
  // that.
  EXPECT_EQ(tmux().Screen().find("80 x 25"), std::string::npos);
  tmux().SendKey("Space");  // keys still work after the resizes
  ASSERT_TRUE(tmux().WaitForText(kSelectPrompt)) << tmux().Screen();
  tmux().SendKey("Escape");
  ExpectReturnedToHost();
}

TEST_F(EndToEnd, CtrlCLeavesAsEscapeDoes) {
  WriteHelpSet(dir(), kHelpSet);
  Start(1);
  ASSERT_TRUE(tmux().WaitForText(kOverviewLegend)) << tmux().Screen();
  tmux().SendKey("Space");
  ASSERT_TRUE(tmux().WaitForText(kSelectPrompt)) << tmux().Screen();
  // The key must work as an answer at the prompt. If it ended the program as an interrupt, the
  // host would not be started and the status would not be 0.
  tmux().SendKey("C-c");
  ExpectReturnedToHost();
}

// Counts the places where part begins, overlapping ones included, since each search resumes one
// character after the last match.
int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Ctrl-Z at a prompt gives the terminal back to the shell (its modes as they were, the main
// screen, the cursor shown) and stops kvhelp; "fg" continues it, redrawn whole in its own
// modes. Twice, so that the stop is armed again after the first continue.
TEST_F(EndToEnd, CtrlZAndFgTwiceGiveTheTerminalBackAndRedrawWhole) {
  WriteHelpSet(dir(), kHelpSet);
  // Stopping and "fg" need a shell with job control, and the choice has to be made before Start
  // launches anything.
  tmux().UseInteractiveShell();
  Start(1);
  ASSERT_TRUE(tmux().WaitForText(kOverviewLegend)) << tmux().Screen();
  // The reference for both rounds, with colours and attributes, so that a redraw with the right
  // text but the wrong look is noticed.
  const std::string shown = tmux().ScreenWithAttributes();
  const int pid = tmux().Pid();
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    tmux().SendKey("C-z");
    // Stopped, so done giving the terminal back; and the shell has said so, so it reads again.
    // By the terminal's stop signal: the shell tells a stop by another signal apart, as
    // "Stopped (signal)".
    ASSERT_TRUE(WaitUntil([&] { return ProcessState(pid) == 'T'; })) << tmux().Screen();
    // The main screen keeps the shell's earlier lines while kvhelp uses the alternate one, so the
    // first round's "Stopped" is still there in the second. Waiting for exactly as many as rounds
    // avoids taking the old line for the new one.
    ASSERT_TRUE(WaitUntil([&] { return Count(tmux().Screen(), "Stopped") == round; }))
        << tmux().Screen();
    // Two blanks follow the word in the plain form. "Stopped (signal)" has one blank and then a
    // parenthesis, so it would not be counted here.
    EXPECT_EQ(Count(tmux().Screen(), "Stopped  "), round) << tmux().Screen();
    EXPECT_EQ(tmux().Format("#{alternate_on}"), "0");
    EXPECT_EQ(tmux().Format("#{cursor_flag}"), "1");
    const std::string modes = "stty.stopped" + std::to_string(round);
    // The shell creates the file before stty has written to it. The rename makes the final name
    // appear only when the contents are complete, and the wait below looks at nothing but that
    // name.
    tmux().SendLiteral("stty -g > " + modes + ".part && mv " + modes + ".part " + modes);
    tmux().SendKey("Enter");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir() / modes); })) << tmux().Screen();
    EXPECT_EQ(ReadFile(dir() / modes), ReadFile(dir() / "stty.before"));
    tmux().SendLiteral("fg");
    tmux().SendKey("Enter");
    ASSERT_TRUE(tmux().WaitForText(kOverviewLegend)) << tmux().Screen();
    // The reverse of the "0 1" that ExpectTerminalGivenBack wants: alternate screen on, cursor
    // hidden.
    EXPECT_EQ(tmux().Format("#{alternate_on} #{cursor_flag}"), "1 0");
    EXPECT_EQ(tmux().ScreenWithAttributes(), shown);
  }
  tmux().SendKey("Space");  // the keys work as before
  ASSERT_TRUE(tmux().WaitForText(kSelectPrompt)) << tmux().Screen();
  tmux().SendKey("Escape");
  ExpectReturnedToHost();
}

TEST_F(EndToEnd, HangUpQuitAndCrashEndWithoutTheHostAndGiveTheTerminalBack) {
  for (int signal_number : {SIGHUP, SIGQUIT, SIGSEGV}) {
    SCOPED_TRACE("signal " + std::to_string(signal_number));
    Session session;
    WriteHelpSet(session.dir(), kHelpSet);
    session.Start(1);
    TmuxSession& tmux = session.tmux();
    ASSERT_TRUE(tmux.WaitForText(kOverviewLegend)) << tmux.Screen();
    ASSERT_EQ(::kill(tmux.Pid(), signal_number), 0);
    // A shell reports a death by signal as 128 plus its number: 129 for SIGHUP, 131 for SIGQUIT
    // and 139 for SIGSEGV.
    ASSERT_EQ(tmux.WaitForExit(), 128 + signal_number);
    EXPECT_FALSE(fs::exists(session.dir() / "host.args"));
    session.ExpectBlockUntouched();
    session.ExpectTerminalGivenBack();
  }
}

// The message names the host as the user gave it, or as it was found.
TEST_F(EndToEnd, HostThatCannotStartGivesStatus127AndTheTerminalBack) {
  struct Case {
    // Left empty, kvhelp has to find a host by itself, and the message must then name the file it
    // found in the session's directory.
    std::vector<std::string> host_option;
    std::string message;
  };
  const std::vector<Case> cases = {
      // KV3.EXE found, but not executable.
      {{}, "cannot start the host program ./KV3.EXE: Permission denied"},
      // Executable, but no program the system can start.
      {{"--host", "./nosh.sh"}, "cannot start the host program ./nosh.sh: Exec format error"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.message);
    Session session;
    WriteHelpSet(session.dir(), kHelpSet);
    // A newly created file has no execute permission, which gives the "Permission denied" of the
    // first case.
    std::ofstream(session.dir() / "KV3.EXE") << "not a program\n";
    // It begins like an ELF binary but has no valid header, so the system refuses to start it
    // although it is executable. The literal is split because the E of "ELF" is a hexadecimal
    // digit and would be read into the escape.
    std::ofstream(session.dir() / "nosh.sh") << "\x7f"
                                                "ELF not a program\n";
    fs::permissions(session.dir() / "nosh.sh", fs::perms::owner_all);
    // Session::Start would add "--host ./host.sh", so this test writes the block and starts kvhelp
    // itself. The session has then kept no copy of the block, and only the flag is checked below.
    WriteBlock(session.block(), 1);
    std::vector<std::string> arguments = {kProgram, "--handover", "block"};
    arguments.insert(arguments.end(), test.host_option.begin(), test.host_option.end());
    session.tmux().Start(arguments, {{"TERM", "tmux-256color"}, {"LC_ALL", "C.UTF-8"}});
    ASSERT_TRUE(session.tmux().WaitForText(kOverviewLegend)) << session.tmux().Screen();
    session.tmux().SendKey("Escape");
    ASSERT_EQ(session.tmux().WaitForExit(), 127);
    std::string errors = ReadFile(session.dir() / "stderr.txt");
    EXPECT_NE(errors.find(test.message), std::string::npos) << errors;
    // The block is already marked as returned when starting the host fails, so the flag is 1 even
    // though no host ran.
    EXPECT_EQ(ReadFile(session.block())[pc::handover::kReturnFlag], 1);
    session.ExpectTerminalGivenBack();
  }
}

// Status 1 and a message naming TERM, the terminal as it was; under the sanitizers a leak
// report on the way out would change the status. (A type that cannot move the cursor, or
// none, gets the linear back end instead: tests/e2e/linear_tests.cpp.)
TEST_F(EndToEnd, RefusesTerminalsItCannotDrawOnBeforeTakingThem) {
  struct TermCase {
    std::string term;
    std::string message;  // part of what standard error must say
  };
  // The last case puts control bytes into TERM. The message must spell them out: the byte 1b
  // appears as \e and the byte 07 as \x07, so that quoting the name does not send the sequences to
  // the terminal.
  const std::vector<TermCase> cases = {
      {.term = "no-such-terminal", .message = "unknown terminal type 'no-such-terminal' (TERM)"},
      {.term = "../../../bin/sh", .message = "unknown terminal type '../../../bin/sh'"},
      {.term = "\x1b[2J\x1b]0;x\x07", .message = "unknown terminal type '\\e[2J\\e]0;x\\x07'"},
  };
  for (const TermCase& test : cases) {
    SCOPED_TRACE("TERM=" + test.term);
    Session session;
    WriteHelpSet(session.dir(), kHelpSet);
    // Start fills in TERM only if it is not given, so the value of the case is what kvhelp sees.
    session.Start(1, {}, {{"TERM", test.term}});
    ASSERT_EQ(session.tmux().WaitForExit(), 1);
    std::string errors = ReadFile(session.dir() / "stderr.txt");
    EXPECT_NE(errors.find("kvhelp: " + test.message), std::string::npos) << errors;
    EXPECT_EQ(errors.find('\x1b'), std::string::npos) << "TERM reached the terminal raw";
    EXPECT_FALSE(fs::exists(session.dir() / "host.args"));
    session.ExpectBlockUntouched();
    session.ExpectTerminalGivenBack();
    // The legends all contain this word, so its absence shows that no help screen was left behind.
    EXPECT_EQ(session.tmux().Screen().find("KORVELIN"), std::string::npos);
  }
}

TEST_F(EndToEnd, KeyNamesStandOutOnEveryKindOfTerminal) {
  struct LookCase {
    std::string terminal;
    bool no_colour;
    std::string key_name_look;  // how tmux writes the attributes before "<ESC>" on row 25
  };
  // The look follows what the type can do: two entries of the 256-colour palette, then black on
  // white from the basic colours, and reverse video when colour is turned off although the type
  // has it.
  const std::vector<LookCase> cases = {
      {.terminal = "tmux-256color",
       .no_colour = false,
       .key_name_look = "\x1b[38;5;16m\x1b[48;5;248m<ESC>"},
      {.terminal = "screen", .no_colour = false, .key_name_look = "\x1b[30m\x1b[47m<ESC>"},
      {.terminal = "tmux-256color", .no_colour = true, .key_name_look = "\x1b[7m<ESC>"},
  };
  for (const LookCase& test : cases) {
    SCOPED_TRACE("TERM=" + test.terminal + (test.no_colour ? " NO_COLOR=1" : ""));
    Session session;
    WriteHelpSet(session.dir(), kHelpSet);
    std::map<std::string, std::string> environment = {{"TERM", test.terminal}};
    // Set only for this case; in the others the test does not put the variable into the
    // environment at all, not even with an empty value.
    if (test.no_colour) environment["NO_COLOR"] = "1";
    session.Start(1, {}, environment);
    TmuxSession& tmux = session.tmux();
    ASSERT_TRUE(tmux.WaitForText(kOverviewLegend)) << tmux.Screen();
    std::string screen = tmux.ScreenWithAttributes();
    // The expected text runs on into "<ESC>", so the attributes must stand directly before the key
    // name and not just somewhere on the screen.
    EXPECT_NE(screen.find(test.key_name_look), std::string::npos) << screen;
  }
}

TEST_F(EndToEnd, DemoRunsOnTheSampleSetAndEndsWithStatusZero) {
  if (!fs::exists(fs::path(KV_SAMPLE_HELP_DIR) / format::kHelpFileName))
    GTEST_SKIP() << "no sample help set built";
  // The demo is given no block or host, so Session::Start does not fit. TMPDIR points into the
  // session's directory so that temporary files land where the loop at the end looks for them.
  tmux().Start({kProgram, "--demo"},
               {{"TERM", "tmux-256color"}, {"LC_ALL", "C.UTF-8"}, {"TMPDIR", dir().string()}});
  ASSERT_TRUE(tmux().WaitForText(kOverviewLegend)) << tmux().Screen();
  tmux().SendKey("Space");
  ASSERT_TRUE(tmux().WaitForText("D R A W")) << tmux().Screen();
  tmux().SendKey("Escape");
  ASSERT_EQ(tmux().WaitForExit(), 0);
  ExpectTerminalGivenBack();
  // Whatever the demo put there under its own prefix must be gone when it ends; the other files of
  // the session may stay.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir())) {
    EXPECT_EQ(entry.path().filename().string().find("kvhelp-demo-"), std::string::npos);
  }
}

}  // namespace
}  // namespace kv::e2e
