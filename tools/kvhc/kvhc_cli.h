// The kvhc command line: build, dump, check, find, export html and text, new, block and help,
// with --help and --version. Its commands are one table of rows (name, operands, -o, options,
// what runs it, its usage), each row defined in its command's own file (command.h). It reads the
// arguments, runs the command, prints findings and
// diagnostics, and gives the exit status: 0 clean, 1 when a command found problems or refused
// its input (find: found nothing), 2 for bad usage and for files that cannot be read or
// written.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace kv::kvhc {

namespace exit_status {
inline constexpr int kClean = 0;
inline constexpr int kProblems = 1;
inline constexpr int kUsageOrFiles = 2;
}  // namespace exit_status

// `arguments` are those after the program name.
int RunKvhc(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);

}  // namespace kv::kvhc
