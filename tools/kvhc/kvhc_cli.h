// The kvhc command line: build, dump, check, find, status, diff, export html and text, new,
// block and help, with --help and --version, read against the command table (command.h).
#pragma once

#include <ostream>
#include <span>
#include <string>

#include "tools/kvhc/diagnostic_display.h"

namespace kv::kvhc {

// `arguments` are those after the program name; gives the exit status (exit_status.h).
// `display` says whether each stream is a terminal, and its colours.
int RunKvhc(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
            const Display& display = {});

}  // namespace kv::kvhc
