// The terminfo layer: cursor moves formatted as the terminal's entry says, whether the entry's
// cup is the ANSI form (formatted without tiparm) or another (through tiparm).
#include "platform/terminal/terminfo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.h"

namespace kv::terminal {
namespace {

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
