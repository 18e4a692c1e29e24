// The end-to-end tests' shared set-up: the kvhelp under test, the texts it shows, small help
// sets of our own written as KV.HLP and KV.IDX, handover blocks, a stand-in host that records
// how it was started, and Session: one kvhelp run in tmux, in a directory of its own, with the
// checks that it returned to the host and gave the terminal back.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pc/handover_block.h"
#include "support/temp_dir.h"
#include "tests/e2e/tmux_session.h"

namespace kv::e2e {

namespace fs = std::filesystem;

inline const std::string kProgram = KVHELP_PROGRAM;
inline const std::string kOverviewLegend =
    "<ESC> - return to KORVELIN; SPACE BAR - options (if any)";
inline const std::string kSelectPrompt = "Select option by number; <ESC> - return to KORVELIN";
inline const std::string kContinueLegend =
    "<ESC> - return to KORVELIN; <CR> - continue; SPACE BAR - options (if any)";
inline const std::string kStartOverLegend =
    "<ESC> - return to KORVELIN; <CR> - start over; SPACE BAR - options (if any)";

struct HelpText {
  int group;
  int option_key;
  std::vector<std::string> lines;  // code page 437 bytes, up to 79 each
};

// KV.HLP (80-byte records) and KV.IDX (group, option key, first record, line count).
void WriteHelpSet(const fs::path& directory, const std::vector<HelpText>& texts);

std::vector<std::string> Numbered(const std::string& stem, int count);

// Overviews of groups 1 (three lines, with option 3 RECT) and 2 (30 lines: two pages), and the
// groups 11 and 12 that are never shown.
extern const std::vector<HelpText> kHelpSet;

void WriteBlock(const fs::path& path, std::int16_t group);

// The host stand-in records what it was started with: its arguments, every KV_HANDOVER of its
// environment as it was handed over (one, unless the chain passes on an old one), a copy of
// the block, its blocked and ignored signals, and its open descriptors (ls's own 3 included).
void WriteHost(const fs::path& path);

ino_t Inode(const fs::path& path);

// The state letter of a process in /proc (R, S, T for stopped, ...), or 0.
char ProcessState(pid_t pid);

// One kvhelp session in tmux, in a directory of its own that holds the stand-in host; the test
// puts the help set there. Start runs kvhelp on a block for a group, with the stand-in host and
// no pause, in a pane of 80 x 25 unless told otherwise.
class Session {
 public:
  Session() { WriteHost(dir() / "host.sh"); }

  const fs::path& dir() const { return run_.path(); }
  const fs::path& block() const { return block_; }
  TmuxSession& tmux() { return tmux_; }

  void Start(std::int16_t group, std::vector<std::string> extra = {},
             std::map<std::string, std::string> environment = {}, int columns = 80, int rows = 25) {
    WriteBlock(block_, group);
    original_block_ = ReadFile(block());
    block_inode_ = Inode(block_);
    std::vector<std::string> arguments = {kProgram,    "--handover", "block", "--host",
                                          "./host.sh", "--pause-ms", "0"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    environment.try_emplace("TERM", "tmux-256color");
    environment.try_emplace("LC_ALL", "C.UTF-8");
    tmux().Start(arguments, environment, columns, rows);
  }

  void ExpectTerminalGivenBack() {
    EXPECT_EQ(ReadFile(dir() / "stty.before"), ReadFile(dir() / "stty.after"));
    EXPECT_EQ(tmux().Format("#{alternate_on} #{cursor_flag}"), "0 1");
  }

  // The block as the host found it: ReturnFlag 1, every other byte as before, the same file.
  void ExpectReturnedToHost() {
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir() / "host.fds"); }));
    ASSERT_EQ(tmux().WaitForExit(), 0);
    EXPECT_EQ(ReadFile(dir() / "host.args"), "1\nblock\n");
    EXPECT_EQ(ReadFile(dir() / "host.env"), "KV_HANDOVER=block\n");
    std::string expected = original_block_;
    expected[pc::handover::kReturnFlag] = 1;
    EXPECT_EQ(ReadFile(dir() / "host.block"), expected);
    EXPECT_EQ(Inode(block_), block_inode_);
    EXPECT_EQ(ReadFile(dir() / "host.fds"), "0\n1\n2\n3\n");
    EXPECT_EQ(ReadFile(dir() / "host.signals"),
              "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
    ExpectTerminalGivenBack();
  }

  // The block exactly as it was before the run.
  void ExpectBlockUntouched() { EXPECT_EQ(ReadFile(block()), original_block_); }

  std::vector<std::string> Rows() { return tmux().Rows(); }

 private:
  kv::testing::TempDir run_;
  TmuxSession tmux_{run_.path()};
  fs::path block_ = run_.path() / "block";
  std::string original_block_;
  ino_t block_inode_ = 0;
};

class EndToEnd : public ::testing::Test, public Session {
 protected:
  void SetUp() override {
    if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  }
};

}  // namespace kv::e2e
