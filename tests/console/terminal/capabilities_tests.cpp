// The capability table read through entries of our own, compiled with tic into a temporary
// database: each row by its kind (strings ready to send, flags, numbers), what an entry lacks
// as empty, false or -1, a missing required row named with what it is for, and the give-back
// bytes in their order.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "console/terminal/capabilities.h"
#include "support/temp_dir.h"

namespace kv::terminal {
namespace {

constexpr const char* kEntries =
    "kv-full|every kind of row,\n"
    "\tam, bce, colors#16, cols#100, lines#30,\n"
    "\tclear=\\E[H\\E[2J$<5>, cup=\\E[%i%p1%d;%p2%dH, sgr0=\\E[0m, cnorm=\\E[?25h,\n"
    "\trmcup=\\E[?1049l, setaf=\\E[3%p1%dm, setab=\\E[4%p1%dm,\n"
    "kv-nocup|a screen that cannot address the cursor,\n"
    "\tam, cols#80, lines#25, clear=\\E[H\\E[2J,\n"
    "kv-ansi-moves|cup and cuf in the common ANSI forms,\n"
    "\tcols#80, lines#25, cup=\\E[%i%p1%d;%p2%dH, cuf=\\E[%p1%dC,\n"
    "kv-other-moves|cup and cuf in other forms,\n"
    "\tcols#80, lines#25, cup=\\EY%p1%' '%+%c%p2%' '%+%c, cuf=\\E[%p1%dC$<2>,\n"
    "kv-extended|user-defined capabilities beside the standard ones, and a number past a short,\n"
    "\tam, RGB, Tc, colors#0x1000000, cols#132, lines#43, Ss=\\E[%p1%d q,\n"
    "\tclear=\\E[H\\E[2J, cup=\\E[%i%p1%d;%p2%dH, XM=\\E[?1006;1000%?%p1%{1}%=%th%el%;,\n";

class CapabilitiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tic >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "tic (ncurses-bin) is missing: no terminfo entry can be compiled";
    }
    const std::filesystem::path source = database_.path() / "entries.src";
    testing::WriteFile(source, kEntries);
    const std::string command =
        "tic -o '" + database_.path().string() + "' '" + source.string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ::setenv("TERMINFO", database_.path().c_str(), 1);
    fd_ = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);  // not a terminal: no size, no speed
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
    ::unsetenv("TERMINFO");
  }

  testing::TempDir database_;
  int fd_ = -1;
};

TEST_F(CapabilitiesTest, EachRowIsReadByItsKind) {
  const Terminfo terminfo("kv-full", fd_);
  const TerminalEntry entry(terminfo);
  EXPECT_EQ(entry.String(Capability::kClearScreen), "\x1b[H\x1b[2J");  // padding applied
  EXPECT_EQ(entry.String(Capability::kEnterScreen), "");               // absent
  EXPECT_NE(entry.Template(Capability::kMoveTo), nullptr);
  EXPECT_EQ(entry.Template(Capability::kMoveRight), nullptr);
  EXPECT_TRUE(entry.Flag(Capability::kAutoMargins));
  EXPECT_TRUE(entry.Flag(Capability::kBackgroundErase));
  EXPECT_FALSE(entry.Flag(Capability::kMarginGlitch));
  EXPECT_EQ(entry.Number(Capability::kColours), 16);
  EXPECT_EQ(entry.Number(Capability::kLines), 30);
  EXPECT_EQ(entry.Number(Capability::kColumns), 100);
  EXPECT_FALSE(entry.MissingRequired().has_value());
  EXPECT_FALSE(MissingRequired(terminfo).has_value());
  EXPECT_EQ(entry.GiveBack(), "\x1b[0m\x1b[?25h\x1b[?1049l");  // sgr0, cnorm, rmcup
}

TEST_F(CapabilitiesTest, AMissingRequiredRowIsNamedWithWhatItIsFor) {
  const Terminfo terminfo("kv-nocup", fd_);
  const TerminalEntry entry(terminfo);
  const std::optional<CapabilityRow> missing = entry.MissingRequired();
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->name, "cup");
  EXPECT_EQ(missing->use, "move the cursor to a place on the screen");
  ASSERT_TRUE(MissingRequired(terminfo).has_value());  // the same, without the whole entry
  EXPECT_EQ(MissingRequired(terminfo)->name, "cup");
  EXPECT_EQ(entry.GiveBack(), "");  // nothing to give back with
  EXPECT_EQ(entry.Number(Capability::kColours), -1);
}

// The user-defined capabilities of an entry (which kvhelp never reads) are passed over without
// touching the standard ones, nor a number too large for the entry's older form.
TEST_F(CapabilitiesTest, AnEntryWithUserDefinedCapabilitiesGivesItsStandardOnes) {
  const Terminfo terminfo("kv-extended", fd_);
  const TerminalEntry entry(terminfo);
  EXPECT_EQ(entry.String(Capability::kClearScreen), "\x1b[H\x1b[2J");
  EXPECT_NE(entry.Template(Capability::kMoveTo), nullptr);
  EXPECT_TRUE(entry.Flag(Capability::kAutoMargins));
  EXPECT_EQ(entry.Number(Capability::kColours), 0x1000000);
  EXPECT_EQ(entry.Number(Capability::kLines), 43);
  EXPECT_EQ(entry.Number(Capability::kColumns), 132);
  EXPECT_FALSE(entry.MissingRequired().has_value());
}

// The encoder's moves, whether written straight (the ANSI forms) or formatted by the entry,
// are the bytes the entry's own cup and cuf give.
TEST_F(CapabilitiesTest, TheEncodersMovesAreTheEntrysOwn) {
  for (const char* type : {"kv-ansi-moves", "kv-other-moves"}) {
    SCOPED_TRACE(type);
    const Terminfo terminfo(type, fd_);
    TerminalEntry entry(terminfo);
    const TerminalCapabilities capabilities = entry.ForEncoder();
    for (const auto& [row, column] : {std::pair{0, 0}, {0, 9}, {9, 10}, {24, 79}, {99, 199}}) {
      std::string moved = "before ";
      capabilities.move_to(moved, row, column);
      std::string formatted = "before ";
      terminfo.Format(formatted, terminfo.Template("cup"), row, column);
      EXPECT_EQ(moved, formatted) << "row " << row << " column " << column;
    }
    for (int count : {1, 9, 10, 79, 100}) {
      std::string moved;
      capabilities.move_right(moved, count);
      std::string formatted;
      terminfo.Format(formatted, terminfo.Template("cuf"), count);
      EXPECT_EQ(moved, formatted) << "count " << count;
    }
  }
}

}  // namespace
}  // namespace kv::terminal
