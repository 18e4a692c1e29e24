// kv_floor_libraries: kv_floor (floor.cpp) after what any viewer on kvhelp's libraries must do
// before its first frame, and no more: it takes the locale's character type from the
// environment and loads the terminal's terminfo entry through the one door to ncurses
// (console/terminal/terminfo.h), as kvhelp does; then it writes its argument to standard output
// and waits for a key. Its distance from kv_floor is what the C library's locale and ncurses
// cost; kvhelp's distance from it is kvhelp's own.
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "console/terminal/terminal_device.h"
#include "console/terminal/terminfo.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::setlocale(LC_CTYPE, "");
  const char* type = std::getenv("TERM");
  std::optional<kv::terminal::Terminfo> terminfo;  // kept to the end, as kvhelp keeps its own
  try {
    terminfo.emplace(type != nullptr ? type : "", STDOUT_FILENO);
  } catch (const kv::terminal::TerminalError&) {
    return 3;
  }
  char key;
  const size_t size = std::strlen(argv[1]);
  if (write(1, argv[1], size) != static_cast<ssize_t>(size)) return 1;
  return read(0, &key, 1) < 0;
}
