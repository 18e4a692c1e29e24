// The kvhc command line: build, dump, check, find, status, diff, export html and text, new,
// block and help, with --help and --version, read against the command table (command.h).
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace kv::kvhc {

// `arguments` are those after the program name; gives the exit status (exit_status.h).
int RunKvhc(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);

}  // namespace kv::kvhc
