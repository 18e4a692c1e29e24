// kvhc find's matching: letter case folded one way for plain and -E patterns, and patterns
// built to exhaust a backtracking matcher, run on the real kvhc under a memory and a time limit,
// end with a result or a clear refusal (status 2), never a crash or a hang.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/sanitized.h"
#include "support/temp_dir.h"
#include "tests/tools/kvhc/kvhc_run.h"
#include "tools/kvhc/help_find.h"

namespace kv::kvhc {
namespace {

namespace fs = std::filesystem;

// A line of help text as code page 437 bytes: Σ is 0xE4, µ 0xE6, Ω 0xEA, ß 0xE1.
struct FoldCase {
  std::string pattern;  // UTF-8
  std::string line;     // code page 437
  bool with_case;       // matches as typed
  bool without_case;    // matches with -i
};

TEST(LineMatcher, PlainAndExtendedFoldLetterCaseAlike) {
  const std::vector<FoldCase> cases = {
      {"rect", "RECT draws", false, true},
      {"RECT", "RECT draws", true, true},
      {"\u039C", "5 \xE6m", false, true},    // capital Mu, micro sign
      {"\u03BC", "5 \xE6m", false, true},    // small mu, micro sign
      {"\u1E9E", "gro\xE1", false, true},    // capital sharp s, sharp s
      {"\u03C3", "\xE4 sum", false, true},   // sigma, capital sigma
      {"\u03C9", "\xEA ohm", false, true},   // omega, capital omega
      {"\u212A", "kilo", false, true},       // the Kelvin sign folds to k
      {"\u017F", "STOP", false, true},       // long s folds to s
      {"\u0410", "A letter", false, false},  // Cyrillic A: another letter, never Latin A
      {"\u0434", "\xE4 sum", false, false},  // Cyrillic de is no sigma
      {"\xC3\x9C"
       "BER",
       "\x9A"
       "ber",
       false, true},  // Ü, ü (0x9A is Ü)
  };
  for (const FoldCase& test : cases) {
    for (bool extended : {false, true}) {
      SCOPED_TRACE("pattern '" + test.pattern + "'" + (extended ? " with -E" : ""));
      EXPECT_EQ(LineMatcher(test.pattern, {.ignore_case = false, .extended = extended})
                    .Matches(test.line),
                test.with_case);
      EXPECT_EQ(
          LineMatcher(test.pattern, {.ignore_case = true, .extended = extended}).Matches(test.line),
          test.without_case);
    }
  }
  // A plain pattern is taken as it stands, however it would read as an expression.
  EXPECT_TRUE(LineMatcher("a.c(", {}).Matches("x a.c( y"));
  EXPECT_FALSE(LineMatcher("a.c", {}).Matches("abc"));
  EXPECT_THROW(LineMatcher("\xFF", {}), PatternError);
}

// A text's lines searched at once give what each line searched alone gives: no match reaches
// from the end of one line into the next, a line with two matches gives the first, an empty
// line and an empty pattern are no exception.
TEST(LineMatcher, MatchesATextsLinesAsEachLineAlone) {
  const std::vector<std::string_view> lines = {"xa",
                                               "bx",
                                               "",
                                               "ab ab",
                                               "A",
                                               "a\x82"
                                               "b",
                                               "cab"};
  for (const std::string pattern : {"ab", "b", "", "a", "\xC3\xA9", "zz", "a.b", "^a", "b$"}) {
    for (bool ignore_case : {false, true}) {
      for (bool extended : {false, true}) {
        SCOPED_TRACE("pattern '" + pattern + "'" + (ignore_case ? " -i" : "") +
                     (extended ? " -E" : ""));
        const LineMatcher matcher(pattern, {.ignore_case = ignore_case, .extended = extended});
        std::vector<std::pair<std::size_t, int>> alone;
        for (std::size_t i = 0; i < lines.size(); ++i) {
          if (const int column = matcher.MatchColumn(lines[i]); column > 0) {
            alone.emplace_back(i, column);
          }
        }
        std::vector<std::pair<std::size_t, int>> together;
        matcher.MatchLines(lines,
                           [&](std::size_t i, int column) { together.emplace_back(i, column); });
        EXPECT_EQ(together, alone);
      }
    }
  }
}

struct ChildRun {
  bool ended = false;  // false: killed at the time limit
  int wait_status = 0;
  std::string errors;
};

// The real kvhc with `arguments`, its address space limited to `memory_bytes`, killed after
// `timeout_ms`; standard output and error go to files in `dir`.
ChildRun RunLimited(const testing::TempDir& dir, std::vector<std::string> arguments,
                    rlim_t memory_bytes, int timeout_ms) {
  arguments.insert(arguments.begin(), KV_KVHC_PROGRAM);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string out = (dir / "out.txt").string();
  const std::string err = (dir / "err.txt").string();
  pid_t child = ::fork();
  if (child == 0) {
    rlimit limit{.rlim_cur = memory_bytes, .rlim_max = memory_bytes};
    int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out_fd < 0 || err_fd < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0 ||
        ::setrlimit(RLIMIT_AS, &limit) != 0) {
      ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ChildRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(child, &run.wait_status, WNOHANG) == child) {
      run.ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!run.ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  run.errors = testing::ReadFile(err);
  return run;
}

struct HostileCase {
  std::string what;
  std::string pattern;  // with -E
  int status;           // 1: searched, nothing found; 2: refused
  std::string message;  // part of the refusal
};

TEST(FindPatterns, HostilePatternsEndWithAResultOrAClearRefusal) {
  testing::TempDir dir;
  // Lines of 79 columns that the patterns nearly match, as a backtracking matcher hates.
  std::string source = "@group 1 overview\n";
  for (int line = 0; line < 20; ++line) source += std::string(79, 'a') + "\n";
  dir.Write("help.txt", source);
  KvhcRun build = Kvhc({"build", (dir / "help.txt").string(), "-o", (dir / "set").string()});
  ASSERT_EQ(build.status, 0) << build.err;
  const std::vector<HostileCase> cases = {
      {"20,000 nested groups", std::string(20000, '(') + "a" + std::string(20000, ')') + "b", 1,
       ""},
      {"nested repetitions", "((a{1,100}){1,100}){1,100}", 2, "nested counts multiplied"},
      {"four levels of them", "(((a{1,100}){1,100}){1,100}){1,100}b", 2,
       "nested counts multiplied"},
      {"a backreference", "^(a*)*b\\1$", 2, "backreferences such as \\1 are not supported"},
      {"the last backreference", "(a)(a)(a)(a)(a)(a)(a)(a)(a)\\9", 2,
       "backreferences such as \\9 are not supported"},
      {"too large compiled", "\\pL{1000}", 2, "too large: compiled it would take more than 8 MB"},
      {"exponential for backtracking", "(a|aa|a?a)*(a+)+b", 1, ""},
      {"a large class, case folded", "(?i)[\\pL\\pN]{100}b", 1, ""},
  };
  // AddressSanitizer reserves terabytes of address space: there only the time limit holds.
  const rlim_t memory = testing::kUnderAddressSanitizer ? RLIM_INFINITY : rlim_t{256} << 20;
  for (const HostileCase& test : cases) {
    SCOPED_TRACE(test.what);
    ChildRun run =
        RunLimited(dir, {"find", (dir / "set").string(), "-E", test.pattern}, memory, 20000);
    ASSERT_TRUE(run.ended) << "still running after 20 s";
    ASSERT_TRUE(WIFEXITED(run.wait_status)) << "ended by signal " << WTERMSIG(run.wait_status);
    EXPECT_EQ(WEXITSTATUS(run.wait_status), test.status) << run.errors;
    EXPECT_NE(run.errors.find(test.message), std::string::npos) << run.errors;
  }
}

TEST(FindPatterns, ALineShownOnTwoPagesIsOneMatch) {
  testing::TempDir dir;
  std::string source = "@group 2 overview\n";
  for (int line = 1; line <= 30; ++line) source += "zoom line " + std::to_string(line) + "\n";
  dir.Write("help.txt", source);
  ASSERT_EQ(Kvhc({"build", (dir / "help.txt").string(), "-o", (dir / "set").string()}).status, 0);
  // Page 1 shows lines 1 to 15, page 2 lines 8 to 30: 10 to 12 are on both, found on page 1.
  KvhcRun run = Kvhc({"find", (dir / "set").string(), "-E", "line 1[0-2]$"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "2:0:1:10: zoom line 10\n2:0:1:11: zoom line 11\n2:0:1:12: zoom line 12\n");
}

}  // namespace
}  // namespace kv::kvhc
