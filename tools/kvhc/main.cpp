// kvhc: the help compiler, decompiler and checker for KV.HLP and KV.IDX.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "console/terminal/terminfo.h"
#include "system/io.h"
#include "system/output_path.h"
#include "system/printable.h"
#include "tools/kvhc/exit_status.h"
#include "tools/kvhc/kvhc_cli.h"

namespace {

// The colours of the terminal that TERM names (bold; red, magenta and green as GCC colours
// errors, warnings and fixes), from its terminfo entry; none where it has no colours or cannot
// be read.
kv::kvhc::TerminalColours ReadColours() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return {};
  try {
    const kv::terminal::Terminfo terminfo(term, STDERR_FILENO);
    const char* setaf = terminfo.Template("setaf");
    const std::string reset = terminfo.String("sgr0");
    if (setaf == nullptr || reset.empty() || terminfo.Number("colors") < 8) return {};
    const std::string bold = terminfo.String("bold");
    auto colour = [&](int number) {
      std::string sequence = bold;
      terminfo.Format(sequence, setaf, number);
      return sequence;
    };
    return {
        .bold = bold, .error = colour(1), .warning = colour(5), .fixit = colour(2), .reset = reset};
  } catch (const std::exception&) {  // an unknown terminal: no colour
    return {};
  }
}

// Where kvhc's output goes: a terminal or not, and NO_COLOR; the colours read when wanted.
kv::kvhc::Display ReadDisplay() {
  const char* no_color = std::getenv("NO_COLOR");
  return {.out_is_terminal = ::isatty(STDOUT_FILENO) == 1,
          .err_is_terminal = ::isatty(STDERR_FILENO) == 1,
          .no_color = no_color != nullptr && *no_color != '\0',
          .read_colours = ReadColours};
}

}  // namespace

int main(int argc, char** argv) {
  kv::system::HoldClosedStandardDescriptors();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // Every write to standard output is checked: the first that fails ends the command with one
  // message, and a last flush or close that fails turns a success into status 2.
  kv::system::StandardOutputBuffer buffer(STDOUT_FILENO);
  std::ostream out(&buffer);
  out.exceptions(std::ios::badbit);
  const int status = kv::kvhc::RunKvhc(arguments, out, std::cerr, ReadDisplay());
  const bool reported = buffer.error() != 0;  // RunKvhc said so already
  if (!buffer.Close() && !reported) {
    std::cerr << "kvhc: "
              << kv::system::Printable(std::string("cannot write standard output: ") +
                                       std::strerror(buffer.error()))
              << "\n";
    return kv::kvhc::ExitStatusFor(kv::kvhc::Ending::kTrouble);
  }
  return reported ? kv::kvhc::ExitStatusFor(kv::kvhc::Ending::kTrouble) : status;
}
