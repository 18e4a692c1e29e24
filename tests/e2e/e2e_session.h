// The end-to-end tests' fixture: the kvhelp program under test, the screens' fixed texts, small
// help sets, handover blocks and a stand-in host written for a run, and Session, one kvhelp run
// in tmux in a directory of its own, with the checks every way out needs (the terminal given
// back, the block as the host must find it).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "format/help_format.h"
#include "platform/handover_block.h"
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
inline void WriteHelpSet(const fs::path& directory, const std::vector<HelpText>& texts) {
  std::ofstream records(directory / format::kHelpFileName, std::ios::binary);
  std::ofstream index(directory / format::kIndexFileName);
  int record = 1;
  for (const HelpText& text : texts) {
    index << text.group << ' ' << text.option_key << ' ' << record << ' ' << text.lines.size()
          << '\n';
    for (std::string line : text.lines) {
      line.resize(format::kRecordLength, ' ');
      records << line;
      ++record;
    }
  }
}

inline std::vector<std::string> Numbered(const std::string& stem, int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i)
    lines.push_back(stem + (i < 10 ? " 0" : " ") + std::to_string(i));
  return lines;
}

inline const std::vector<HelpText> kHelpSet = {
    {.group = 1, .option_key = 0, .lines = Numbered("DRAW OVERVIEW", 3)},
    {.group = 1, .option_key = 21, .lines = {"RECT: DRAWS RECTANGLES"}},
    {.group = 2, .option_key = 0, .lines = Numbered("LONG TEXT LINE", 30)},
    {.group = 11, .option_key = 0, .lines = {"NEVER SHOWN"}},
    {.group = 12, .option_key = 0, .lines = {"NEVER SHOWN"}},
};

inline void WriteBlock(const fs::path& path, std::int16_t group) {
  std::vector<std::uint8_t> bytes = platform::HandoverBlock::Compose(group, 1);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The host stand-in records what it was started with: its arguments, KV_HANDOVER, a copy of
// the block, its blocked and ignored signals, and its open descriptors (ls's own 3 included).
inline void WriteHost(const fs::path& path) {
  // The signals are read first, with builtins only: the shell's own later forks would block
  // signals for a moment and blur what it inherited.
  std::ofstream(path) << "#!/bin/sh\n"
                         "while read -r line; do case \"$line\" in SigBlk:*|SigIgn:*) "
                         "echo \"$line\";; esac; done < /proc/$$/status > host.signals\n"
                         "printf '%s\\n' \"$#\" \"$@\" > host.args\n"
                         "printf '%s\\n' \"$KV_HANDOVER\" > host.env\n"
                         "cp \"$1\" host.block\n"

                         "exec ls /proc/self/fd > host.fds\n";
  fs::permissions(path, fs::perms::owner_all);
}

inline ino_t Inode(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_ino;
}

// One kvhelp session in tmux, in a directory of its own that holds the stand-in host; the test
// puts the help set there. Start runs kvhelp on a block for a group, with the stand-in host and
// no pause.
class Session {
 public:
  Session() { WriteHost(dir() / "host.sh"); }

  const fs::path& dir() const { return run_.path(); }
  const fs::path& block() const { return block_; }
  TmuxSession& tmux() { return tmux_; }

  void Start(std::int16_t group, std::vector<std::string> extra = {},
             std::map<std::string, std::string> environment = {}) {
    WriteBlock(block_, group);
    original_block_ = ReadFile(block());
    block_inode_ = Inode(block_);
    std::vector<std::string> arguments = {kProgram,    "--handover", "block", "--host",
                                          "./host.sh", "--pause-ms", "0"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    environment.try_emplace("TERM", "tmux-256color");
    environment.try_emplace("LC_ALL", "C.UTF-8");
    tmux().Start(arguments, environment);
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
    EXPECT_EQ(ReadFile(dir() / "host.env"), "block\n");
    std::string expected = original_block_;
    expected[platform::handover::kReturnFlag] = 1;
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
