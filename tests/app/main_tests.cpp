// kvhelp's own output and messages, from the real program: standard output checked to the end,
// every name in a message escaped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kv::app {
namespace {

using kv::testing::ProgramRun;
using kv::testing::RunProgram;
using kv::testing::Stdout;

TEST(KvhelpProgram, OutputThatDoesNotArriveEndsWithStatusOneAndSaysWhy) {
  kv::testing::TempDir dir;
  // Character device 1:7 is Linux's full device, where a write fails with ENOSPC. Making a node
  // usually needs privileges, so a failed mknod only turns off that one case below.
  const bool have_full = ::mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
  struct Way {
    Stdout how;
    const char* reason;
  };
  // The reasons are the system's texts for ENOSPC, EBADF and EPIPE. The broken pipe must reach the
  // program as a failed write: death by SIGPIPE would give neither the message nor status 1.
  const Way ways[] = {{Stdout::kFullDevice, "No space left on device"},
                      {Stdout::kClosed, "Bad file descriptor"},
                      {Stdout::kBrokenPipe, "Broken pipe"}};
  for (const Way& way : ways) {
    if (way.how == Stdout::kFullDevice && !have_full) continue;
    for (const char* option : {"--help", "--version"}) {
      SCOPED_TRACE(std::string(option) + ": " + way.reason);
      ProgramRun run = RunProgram({KV_KVHELP_PROGRAM, option}, way.how, dir / "full");
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, std::string("kvhelp: cannot write standard output: ") + way.reason + "\n");
    }
  }
}

TEST(KvhelpProgram, NamesWithControlBytesAndBrokenUtf8AreEscapedInItsMessages) {
  kv::testing::TempDir dir;
  // The name holds a terminal title sequence (ESC ] 0 ; T BEL) and then 0xff, which never occurs
  // in UTF-8. Nothing is created under it, so the commands that open it fail and have to name it.
  const std::string evil = (dir / "evil\x1b]0;T\x07\xff").string();
  const std::vector<std::vector<std::string>> commands = {
      {"--preview", evil},
      {"--screens", "text", "--preview", evil},
      {"--handover", evil},
      {"--screens", "text", "--handover", evil},
      {"--drive-b", evil, "--handover", evil},
      {"--colors", evil, "--demo"},
      {"--\x1b[2J"},
  };
  // Each command is copied because the program's path is put in front of it below, after the trace
  // text has been built without that path.
  for (std::vector<std::string> command : commands) {
    std::string shown = "kvhelp";
    for (const std::string& argument : command) shown += " " + system::Printable(argument);
    SCOPED_TRACE(shown);
    command.insert(command.begin(), KV_KVHELP_PROGRAM);
    ProgramRun run = RunProgram(command, Stdout::kPipe);
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(kv::testing::ShowsAsText(run.err)) << system::Printable(run.err);
    // The escape byte must appear as a backslash and an e; a message that merely dropped it would
    // pass the check above but fail here.
    EXPECT_NE(run.err.find("\\e"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// The demo in the user's language, and a preview of a source as a PO file translates it: the
// real program, its screens printed.
TEST(KvhelpProgram, TheDemoSpeaksTheUsersLanguageAndAPreviewShowsATranslation) {
  // env -i starts from an empty environment, so the language settings of the machine running the
  // tests cannot change the result; only the variables listed in a case reach the program.
  auto demo = [](std::vector<std::string> environment, std::vector<std::string> options = {}) {
    std::vector<std::string> command = {"/usr/bin/env", "-i"};
    command.insert(command.end(), environment.begin(), environment.end());
    command.insert(command.end(), {KV_KVHELP_PROGRAM, "--screens", "text", "--demo", "--last"});
    command.insert(command.end(), options.begin(), options.end());
    return RunProgram(command, Stdout::kPipe);
  };
  const std::string german = "D R A W - B E F E H L E";
  const std::string english = "D R A W   C O M M A N D S";
  struct Case {
    std::vector<std::string> environment;
    std::vector<std::string> options;
    const std::string& shown;
  };
  // French has no translation here: fr:de therefore goes on to German, and fr_FR alone ends at
  // English. Under C.UTF-8 LANGUAGE is not consulted, so de there still gives English.
  const Case cases[] = {
      {{"LANG=de_DE.UTF-8"}, {}, german},
      {{"LANG=fr_FR.UTF-8", "LANGUAGE=fr:de"}, {}, german},
      {{"LANG=C.UTF-8", "LANGUAGE=de"}, {}, english},
      {{"LANG=de_DE.UTF-8"}, {"--lang", "en"}, english},
      {{}, {"--lang", "de"}, german},
      {{"KV_LANG=de"}, {}, german},
      {{"LANG=fr_FR.UTF-8"}, {}, english},
  };
  for (const Case& test : cases) {
    ProgramRun run = demo(test.environment, test.options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(test.shown), std::string::npos) << run.out;
  }
  // A language asked for with --lang is an error when there is no translation, unlike one taken
  // from the locale, which falls back to English.
  ProgramRun missing = demo({}, {"--lang", "fr"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("the sample help set has no translation into 'fr'"), std::string::npos)
      << missing.err;

  kv::testing::TempDir dir;
  dir.Write("s.txt", "@group 3 overview\nPAN moves the view.\n");
  const std::string header =
      "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
  dir.Write("de.po", header +
                         "msgctxt \"group 3 overview\"\nmsgid \"PAN moves the view.\"\n"
                         "msgstr \"PAN verschiebt die Ansicht.\"\n");
  ProgramRun preview =
      RunProgram({KV_KVHELP_PROGRAM, "--screens", "text", "--group", "3", "--preview",
                  (dir / "s.txt").string(), "--po", (dir / "de.po").string()},
                 Stdout::kPipe);
  EXPECT_EQ(preview.status, 0) << preview.err;
  EXPECT_NE(preview.out.find("PAN verschiebt die Ansicht."), std::string::npos) << preview.out;
  // The euro sign is valid UTF-8 but has no place in code page 437, the character set of the
  // screens.
  dir.Write("de.po", header +
                         "msgctxt \"group 3 overview\"\nmsgid \"PAN moves the view.\"\n"
                         "msgstr \"PAN \xE2\x82\xAC Ansicht.\"\n");
  preview = RunProgram({KV_KVHELP_PROGRAM, "--screens", "text", "--group", "3", "--preview",
                        (dir / "s.txt").string(), "--po", (dir / "de.po").string()},
                       Stdout::kPipe);
  // A translation with errors is shown as far as it can be read, its errors first; status 2.
  EXPECT_EQ(preview.status, 2);
  EXPECT_TRUE(
      preview.err.starts_with((dir / "de.po").string() + ":6:13: error: '\xE2\x82\xAC' (U+20AC)"))
      << preview.err;
  EXPECT_NE(preview.out.find("PAN ? Ansicht."), std::string::npos) << preview.out;
}

}  // namespace
}  // namespace kv::app
