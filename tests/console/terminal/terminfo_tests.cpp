// The terminfo layer on entries of our own, compiled with tic into a temporary database: the
// strings come out ready to send (padding applied, never a "$<" on the wire), parametrised
// strings are formatted, and flags and numbers are read as the entry says, absent ones false
// and -1; and cursor moves formatted as the entry's cup says, whether it is the ANSI form
// (formatted without tiparm) or another (through tiparm), on entries ncurses-base installs.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "console/terminal/terminfo.h"
#include "support/temp_dir.h"

namespace kv::terminal {
namespace {

// A terminal with padding everywhere and without bce or xenl, and one with bce and xenl.
constexpr const char* kEntries =
    "kv-padded|padding everywhere and no background erase,\n"
    "\tam, colors#8, cols#80, lines#25,\n"
    "\tclear=\\E[H\\E[2J$<50>, el=\\E[K$<3/>, cup=\\E[%i%p1%d;%p2%dH$<5>,\n"
    "\tsgr0=\\E[m$<2*>, setaf=\\E[3%p1%dm$<1>, op=\\E[39;49m,\n"
    "kv-bce|background erase and the margin glitch,\n"
    "\tam, bce, xenl, colors#256, cols#80, lines#25,\n"
    "\tclear=\\E[H\\E[2J, cup=\\E[%i%p1%d;%p2%dH, ich1=\\E[@,\n"
    "kv-ansi8|eight colours in the plain ANSI form and more colours than a short holds,\n"
    "\tcolors#0x1000000, cuf=\\E[%p1%dC, setaf=\\E[3%p1%dm, setab=\\E[4%p1%dm,\n";

class TerminfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tic >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "tic (ncurses-bin) is missing: no terminfo entry can be compiled";
    }
    source_ = database_.path() / "entries.src";
    testing::WriteFile(source_, kEntries);
    const std::string command =
        "tic -o '" + database_.path().string() + "' '" + source_.string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const char* previous = std::getenv("TERMINFO");
    if (previous != nullptr) previous_ = previous;
    had_previous_ = previous != nullptr;
    ::setenv("TERMINFO", database_.path().c_str(), 1);
    fd_ = ::open(source_.c_str(), O_RDONLY | O_CLOEXEC);  // not a terminal: no size, no speed
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
    if (had_previous_) {
      ::setenv("TERMINFO", previous_.c_str(), 1);
    } else {
      ::unsetenv("TERMINFO");
    }
  }

  testing::TempDir database_;
  std::filesystem::path source_;
  std::string previous_;
  bool had_previous_ = false;
  int fd_ = -1;
};

TEST_F(TerminfoTest, PaddedStringsComeOutWithoutTheirPaddingMarks) {
  Terminfo entry("kv-padded", fd_);
  struct Case {
    const char* name;
    std::string expected;
  };
  const Case cases[] = {
      {"clear", "\x1b[H\x1b[2J"}, {"el", "\x1b[K"}, {"sgr0", "\x1b[m"},
      {"op", "\x1b[39;49m"},      {"ich1", ""},  // absent
  };
  for (const Case& c : cases) EXPECT_EQ(entry.String(c.name), c.expected) << c.name;
  std::string formatted;
  entry.Format(formatted, entry.Template("cup"), 2, 4);
  entry.Format(formatted, entry.Template("setaf"), 6);
  EXPECT_EQ(formatted, "\x1b[3;5H\x1b[36m");
  EXPECT_EQ(entry.Template("ich1"), nullptr);
  formatted.clear();
  entry.Format(formatted, entry.Template("ich1"), 1);
  EXPECT_EQ(formatted, "");
}

TEST_F(TerminfoTest, FlagsAndNumbersAreReadAsTheEntrySays) {
  struct Case {
    const char* type;
    bool am;
    bool bce;
    bool xenl;
    int colors;
  };
  const Case cases[] = {
      {.type = "kv-padded", .am = true, .bce = false, .xenl = false, .colors = 8},
      {.type = "kv-bce", .am = true, .bce = true, .xenl = true, .colors = 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Terminfo entry(c.type, fd_);
    EXPECT_EQ(entry.Flag("am"), c.am);
    EXPECT_EQ(entry.Flag("bce"), c.bce);
    EXPECT_EQ(entry.Flag("xenl"), c.xenl);
    EXPECT_FALSE(entry.Flag("ccc"));  // absent from both
    EXPECT_EQ(entry.Number("colors"), c.colors);
    EXPECT_EQ(entry.Number("pairs"), -1);  // absent
  }
}

// cuf, setaf and setab in the common forms are formatted without tiparm: to tiparm's bytes.
TEST_F(TerminfoTest, CommonFormsOfColoursAndMovesComeOutAsTiparmFormatsThem) {
  struct Case {
    const char* type;
    const char* name;
    int parameter;
    std::string bytes;
  };
  const Case cases[] = {
      {"kv-ansi8", "cuf", 1, "\x1b[1C"},
      {"kv-ansi8", "cuf", 79, "\x1b[79C"},
      {"kv-ansi8", "setaf", 0, "\x1b[30m"},
      {"kv-ansi8", "setab", 7, "\x1b[47m"},
      {"kv-ansi8", "setaf", 12, "\x1b[312m"},
      {"xterm-256color", "setaf", 0, "\x1b[30m"},
      {"xterm-256color", "setaf", 7, "\x1b[37m"},
      {"xterm-256color", "setaf", 8, "\x1b[90m"},
      {"xterm-256color", "setaf", 15, "\x1b[97m"},
      {"xterm-256color", "setaf", 16, "\x1b[38;5;16m"},
      {"xterm-256color", "setaf", 255, "\x1b[38;5;255m"},
      {"xterm-256color", "setab", 4, "\x1b[44m"},
      {"xterm-256color", "setab", 9, "\x1b[101m"},
      {"xterm-256color", "setab", 231, "\x1b[48;5;231m"},
      {"xterm-256color", "cuf", 3, "\x1b[3C"},
      {"kv-padded", "setaf", 2, "\x1b[32m"},  // not a common form (padded): through tiparm
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.name + " " + std::to_string(c.parameter));
    if (std::string(c.type) == "xterm-256color") ::unsetenv("TERMINFO");
    Terminfo entry(c.type, fd_);
    ::setenv("TERMINFO", database_.path().c_str(), 1);
    std::string out = "before ";
    entry.Format(out, entry.Template(c.name), c.parameter);
    EXPECT_EQ(out, "before " + c.bytes);
  }
  Terminfo entry("kv-ansi8", fd_);
  EXPECT_EQ(entry.Number("colors"), 0x1000000);  // beyond a short: read as the entry has it
  EXPECT_FALSE(entry.Flag("am"));
}

TEST(Terminfo, MovesTheCursorAsTheEntrysCupSays) {
  struct Move {
    const char* terminal_type;
    int row;
    int column;
    std::string bytes;
  };
  const Move moves[] = {
      {"xterm-256color", 0, 0, "\x1b[1;1H"},
      {"xterm-256color", 24, 79, "\x1b[25;80H"},
      {"xterm-256color", 999, 12344, "\x1b[1000;12345H"},
      {"vt52", 2, 3, "\x1bY\"#"},
  };
  testing::TempDir dir;
  const std::string place = (dir / "terminal").string();
  const int fd = ::open(place.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  for (const Move& move : moves) {
    SCOPED_TRACE(std::string(move.terminal_type) + " row " + std::to_string(move.row) + " column " +
                 std::to_string(move.column));
    Terminfo terminfo(move.terminal_type, fd);
    std::string out = "before ";
    terminfo.Format(out, terminfo.Template("cup"), move.row, move.column);
    EXPECT_EQ(out, "before " + move.bytes);
  }
  ::close(fd);
}

}  // namespace
}  // namespace kv::terminal
