// kv_floor: the least a program that shows a frame does, for bench/run: it writes its one
// argument (a line, or the very bytes of kvhelp's first frame) to standard output and waits
// for a key. No viewer drawing that frame can start, write it and wait sooner.
#include <unistd.h>

#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  char key;
  const size_t size = std::strlen(argv[1]);
  if (write(1, argv[1], size) != static_cast<ssize_t>(size)) return 1;
  return read(0, &key, 1) < 0;
}
