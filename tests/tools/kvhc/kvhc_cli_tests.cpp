/*
 * Runs kvhc command lines and checks exit status, output and the files left behind. The
 * KvhcCommands tests go through the Kvhc() helper, which hands back status, out and err; the
 * KvhcProgram tests start the built program through a shell, so redirection, standard input and
 * the process's own exit code are covered too. Each test works in its own temporary directory, and
 * steps inside a test build on files that earlier steps wrote there, so their order matters. The
 * statuses expected are 0 for success, 1 when check reports something or find matches nothing, and
 * 2 for bad usage, unreadable input or a source with errors.
 */
#include "tools/kvhc/kvhc_cli.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <sstream>
#include <tuple>

#include "tools/kvhc/command.h"

#include "support/temp_dir.h"
#include "tests/tools/kvhc/kvhc_run.h"

namespace kv::kvhc {
namespace {

using TestDir = kv::testing::TempDir;

const std::string kGoodSource = "@group 3 overview\nPAN\n@group 18 overview\nHATCH\n";

// The output directory is also the source's directory and already holds a pair with known
// contents, so a partial write would show up as a changed file or as a fourth directory entry
// beside bad.txt, KV.HLP and KV.IDX.
TEST(KvhcCommands, BuildWritesNothingWhenTheSourceHasErrors) {
  TestDir dir;
  dir.Write("bad.txt", kGoodSource + "@group 12 overview\nx\n");
  dir.Write("KV.HLP", "old help");
  dir.Write("KV.IDX", "old index");
  KvhcRun run = Kvhc({"build", (dir / "bad.txt").string(), "-o", dir.path().string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("bad.txt:5:8: error: group 12 has no help"), std::string::npos) << run.err;
  EXPECT_EQ(dir.Read("KV.HLP"), "old help");
  EXPECT_EQ(dir.Read("KV.IDX"), "old index");
  // No temporary file is left behind either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            3);
}

TEST(KvhcCommands, BuildCheckAndDumpAPair) {
  TestDir dir;
  dir.Write("help.txt", kGoodSource);
  KvhcRun build = Kvhc({"build", (dir / "help.txt").string(), "-o", (dir / "out").string()});
  EXPECT_EQ(build.status, 0) << build.err;
  EXPECT_NE(build.err.find("warning: group 1 has no text"), std::string::npos);
  // Each index line holds group, key, first record and line count: PAN is the one line of group 3
  // at record 1, and HATCH follows at record 2 for group 18. An overview has key 0.
  EXPECT_EQ(dir.Read("out/KV.IDX"), "3,0,1,1\n18,0,2,1\n");

  // The viewer matches the names regardless of case; so does kvhc.
  std::filesystem::rename(dir / "out/KV.IDX", dir / "out/kv.idx");
  // The groups without text were warnings to build, which exited with 0; check counts them as
  // findings and exits with 1. Its message must carry the file's name as it is on disk, here in
  // lower case.
  KvhcRun check = Kvhc({"check", (dir / "out").string()});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("kv.idx: group 1 DRAW: no entry in the index"), std::string::npos)
      << check.out;

  // The index still has its lower-case name here, so this covers dump's name matching as well as
  // check's.
  KvhcRun dump = Kvhc({"dump", (dir / "out").string(), "-o", (dir / "dumped.txt").string()});
  EXPECT_EQ(dump.status, 0) << dump.err;
  EXPECT_NE(dir.Read("dumped.txt").find("@group 18 overview\nHATCH\n"), std::string::npos);
}

TEST(KvhcCommands, BadUsageAndUnreadableFilesExitWithTwo) {
  TestDir dir;
  // All but the last three are refused for the command line itself: no command, an unknown one, a
  // missing or extra operand, an option the command lacks or one without its value. The last three
  // are well formed and fail only when the input is read.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"compile", "x"},
      {"build", "x"},
      {"build", "a", "b", "-o", "d"},
      {"check", "d", "-o", "x"},
      {"dump", "d", "-o"},
      {"check", "--verbose", "d"},
      {"check", (dir / "missing").string()},
      {"build", (dir / "missing.txt").string(), "-o", dir.path().string()},
      {"build", dir.path().string(), "-o", dir.path().string()},  // a directory as source
  };
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    KvhcRun run = Kvhc(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.starts_with("kvhc: ")) << run.err;
  }
}

// The program's command line, as a shell runs it in a directory of its own: status, standard
// output's first line and standard error exactly.
TEST(KvhcProgram, OneCommandLineConvention) {
  TestDir dir;
  const std::string kvhc = KV_KVHC_PROGRAM;
  // Runs one command line with the test directory as working directory, so cases can use bare
  // names such as A or skeleton.txt. The input goes into a file first, because the shell opens it
  // as standard input; the shell also splits `arguments` into words. Files made by one call stay
  // for the next, while stdout and stderr are overwritten each time.
  auto run = [&](const std::string& arguments, const std::string& input = "") {
    dir.Write("stdin", input);
    // std::system returns a wait status, not an exit code. A run that did not exit normally
    // becomes -1, which equals no expected status.
    int raw = std::system(
        ("cd " + dir.path().string() + " && " + kvhc + " " + arguments + " <stdin >stdout 2>stderr")
            .c_str());
    std::string out = dir.Read("stdout");
    return std::make_tuple(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out.substr(0, out.find('\n')),
                           dir.Read("stderr"));
  };
  // Both files must exist before the cases are set up: the skeleton is the source for many of
  // them, and its text and the block's are also fed in as standard input.
  ASSERT_EQ(std::get<0>(run("new -o skeleton.txt")), 0);
  ASSERT_EQ(std::get<0>(run("block -o block --group 3")), 0);
  const std::string skeleton = dir.Read("skeleton.txt");
  const std::string block = dir.Read("block");
  struct Case {
    std::string arguments;
    std::string input;  // standard input
    int status;
    std::string out;  // the first line
    std::string err;
  };
  const std::string try_build = "Try 'kvhc help build'.\n";
  // The line just past the skeleton's last.
  const std::string after_skeleton =
      std::to_string(std::count(skeleton.begin(), skeleton.end(), '\n') + 1);
  // The order counts: "build -oA" makes the set that the later find reads, and "build - -o E" the
  // one that check and diff read. In the "-o F" case the appended directive is on the line after
  // the skeleton's last, and "@group 1 option " takes 16 columns, so the error is at column 17.
  // "find A -- -x" exits with 1 because "--" ends the options and makes -x a pattern that matches
  // nothing; without it, -x is an unknown option.
  const std::vector<Case> cases = {
      {"--frob", "", 2, "", "kvhc: unknown option '--frob'\nTry 'kvhc --help'.\n"},
      {"frob", "", 2, "", "kvhc: unknown command 'frob'\nTry 'kvhc --help'.\n"},
      {"", "", 2, "", "kvhc: no command given\nTry 'kvhc --help'.\n"},
      {"help frob", "", 2, "", "kvhc: unknown command 'frob'\nTry 'kvhc --help'.\n"},
      // A mistyped command, kind or option: the one it most likely means.
      {"bulid x", "", 2, "",
       "kvhc: unknown command 'bulid'; did you mean 'build'?\nTry 'kvhc --help'.\n"},
      {"help stauts", "", 2, "",
       "kvhc: unknown command 'stauts'; did you mean 'status'?\nTry 'kvhc --help'.\n"},
      {"export htlm A", "", 2, "",
       "kvhc: unknown export kind 'htlm' (html or text); did you mean 'html'?\n"
       "Try 'kvhc help export'.\n"},
      {"status A --tood", "", 2, "",
       "kvhc: unknown option '--tood'; did you mean '--todo'?\nTry 'kvhc help status'.\n"},
      {"build", "", 2, "", "kvhc: build needs SOURCE\n" + try_build},
      {"build skeleton.txt", "", 2, "", "kvhc: build needs -o\n" + try_build},
      {"build skeleton.txt -o", "", 2, "", "kvhc: -o needs a value\n" + try_build},
      {"build a b -o d", "", 2, "", "kvhc: extra operand 'b'\n" + try_build},
      {"build --frob", "", 2, "", "kvhc: unknown option '--frob'\n" + try_build},
      {"build -oA skeleton.txt", "", 0, "", ""},
      {"build skeleton.txt --output=B", "", 0, "", ""},
      {"build skeleton.txt --output C", "", 0, "", ""},
      {"build --out=D skeleton.txt", "", 0, "", ""},
      {"build - -o E", skeleton, 0, "", ""},
      {"check E", "", 0, "", ""},
      {"build - -o F", skeleton + "@group 1 option 9\n", 2, "",
       "(standard input):" + after_skeleton +
           ":17: error: group 1 has options 1 to 8; there is no option 9\n"
           "kvhc: (standard input) has errors; nothing written\n"},
      // Every command that reads a help set reads a source from standard input.
      {"check -", skeleton, 0, "", ""},
      {"status -", skeleton, 0,
       "(standard input):6: group 1 DRAW, overview: placeholder, 1 line, 1 page, 9 words", ""},
      {"find - DRAW", skeleton, 0,
       "(standard input):7:1: 1:0:1:1: DRAW: the overview of group 1. Write it here.", ""},
      {"export text -", skeleton, 0, "==== group 1 DRAW, overview, page 1 of 1 ====", ""},
      {"diff E -", skeleton, 0, "", ""},
      {"export html - -o site", skeleton, 0, "", ""},
      {"diff - -", skeleton, 2, "",
       "kvhc: diff reads each set once: standard input (-) can be only one of them\n"
       "Try 'kvhc help diff'.\n"},
      {"check - --po -", skeleton, 2, "",
       "kvhc: standard input (-) can be the source or its PO file, not both\n"
       "Try 'kvhc help check'.\n"},
      {"dump - -o x", skeleton, 2, "",
       "kvhc: dump reads KV.HLP and KV.IDX from a directory: standard input (-) cannot hold the "
       "two of them\nTry 'kvhc help dump'.\n"},
      {"build skeleton.txt -o -", "", 2, "",
       "kvhc: build writes two files into a directory: -o - (standard output) cannot take "
       "them\n" +
           try_build},
      {"find A -- -x", "", 1, "", ""},
      {"find A -x", "", 2, "", "kvhc: unknown option '-x'\nTry 'kvhc help find'.\n"},
      {"check A --group 0", "", 2, "",
       "kvhc: --group takes a whole number from 1 to 18, not '0'\nTry 'kvhc help check'.\n"},
      {"dump A --force=yes -o x", "", 2, "",
       "kvhc: --force takes no value\nTry 'kvhc help dump'.\n"},
      {"export", "", 2, "", "kvhc: export needs a kind: html or text\nTry 'kvhc help export'.\n"},
      {"export -o x", "", 2, "",
       "kvhc: export needs a kind: html or text\nTry 'kvhc help export'.\n"},
      {"export pdf A", "", 2, "",
       "kvhc: unknown export kind 'pdf' (html or text)\nTry 'kvhc help export'.\n"},
      {"export --help", "", 0,
       "Usage: kvhc export html SOURCE|DIR -o OUTDIR [--title TEXT] [--colors SCHEME]", ""},
      {"export text --help", "", 0,
       "Usage: kvhc export text SOURCE|DIR [-o FILE] [--po FILE] [--color WHEN]", ""},
      {"export html A -o -", "", 2, "",
       "kvhc: export html writes a site into a directory: -o - (standard output) cannot take "
       "it\nTry 'kvhc help export html'.\n"},
      {"new", "", 0, skeleton.substr(0, skeleton.find('\n')), ""},
      {"new --output=-", "", 0, skeleton.substr(0, skeleton.find('\n')), ""},
      {"block -", block, 0, "offset  field              value  the viewer", ""},
      {"help build", "", 0, "Usage: kvhc build SOURCE -o DIR [--watch] [--po FILE] [--color WHEN]",
       ""},
      {"build -h", "", 0, "Usage: kvhc build SOURCE -o DIR [--watch] [--po FILE] [--color WHEN]",
       ""},
  };
  // Standard error is compared whole, so an empty `err` also demands that no warning was printed;
  // of standard output only the first line counts.
  for (const Case& test : cases) {
    SCOPED_TRACE("kvhc " + test.arguments);
    auto [status, out, err] = run(test.arguments, test.input);
    EXPECT_EQ(status, test.status);
    EXPECT_EQ(out, test.out);
    EXPECT_EQ(err, test.err);
  }
  // A was built from skeleton.txt and E from the same text on standard input, so the two indexes
  // must be equal.
  EXPECT_EQ(dir.Read("A/KV.IDX"), dir.Read("E/KV.IDX"));
}

// The program itself: its exit statuses reach the shell.
TEST(KvhcProgram, ExitStatuses) {
  TestDir dir;
  dir.Write("help.txt", kGoodSource);
  dir.Write("bad.txt", "@group 1 option 9\n");
  const std::string kvhc = KV_KVHC_PROGRAM;
  const std::string quiet = " >/dev/null 2>&1";
  // Output is discarded, so only the status is judged. Unlike the test above, this does not change
  // directory, which is why the paths are built from `dir`.
  auto status = [&](const std::string& arguments) {
    int raw = std::system((kvhc + " " + arguments + quiet).c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  EXPECT_EQ(status("--version"), 0);
  EXPECT_EQ(status("--help"), 0);
  EXPECT_EQ(status("build " + (dir / "help.txt").string() + " -o " + dir.path().string()), 0);
  // Reads the pair that the build just before wrote, so it has to come after it.
  EXPECT_EQ(status("check " + dir.path().string()), 1);
  EXPECT_EQ(status("build " + (dir / "bad.txt").string() + " -o " + dir.path().string()), 2);
  EXPECT_EQ(status("frobnicate"), 2);
}

}  // namespace
}  // namespace kv::kvhc
