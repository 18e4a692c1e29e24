// One way of reading a command line, for kvhelp and kvhc alike, on the C library's getopt_long:
// -o DIR, -oDIR, --output DIR and --output=DIR; short switches together (-iE); a long name
// shortened while it stays unique; options before, between and after the operands, as GNU
// programs take them; "--" ends the options; "-" is an operand (standard input or output, as
// the program says). What is wrong comes back as a CommandLineError naming the option; the
// program adds its own "Try ..." line. getopt_long keeps its state in globals: one reading at
// a time (the programs read one command line, on one thread).
#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kv::system {

// An option a program takes. At least one name; a long one is written with its dashes.
struct OptionDeclaration {
  std::string_view long_name;  // "--output"; empty: none
  char short_name = 0;         // 'o'; 0: none
  bool takes_value = false;
  bool repeatable = false;  // otherwise given twice is a fault
};

struct GivenOption {
  std::size_t option;  // its index among the declarations
  std::string value;   // empty for a switch
};

struct CommandLine {
  std::vector<GivenOption> options;   // in the order given
  std::vector<std::string> operands;  // in the order given
};

class CommandLineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How an option is named in messages and usage: its long name, else "-x".
std::string OptionName(const OptionDeclaration& option);

// The name among `names` that `given` most likely mistypes, as a message's end ("; did you mean
// 'build'?"): the nearest by edits of one character (an insertion, a deletion, a change, or two
// neighbours swapped; letter case ignored) when it takes at most a third of the name's length,
// and one at least; empty when none is near enough, or two are equally near.
std::string DidYouMean(std::string_view given, std::span<const std::string_view> names);

// `arguments` without the program name, read against `options`. Throws CommandLineError for an
// unknown (with the nearest long name, DidYouMean) or ambiguous option, a value missing or given to
// a switch, and an option given twice that is not repeatable. With `stop_at_operand`, the first
// operand ends the options: it and everything after it are the operands (a program's options before
// its command's).
CommandLine ReadCommandLine(std::span<const std::string> arguments,
                            std::span<const OptionDeclaration> options,
                            bool stop_at_operand = false);
// The same, the arguments as views (kvhelp's, straight from argv).
CommandLine ReadCommandLine(std::span<const std::string_view> arguments,
                            std::span<const OptionDeclaration> options,
                            bool stop_at_operand = false);

}  // namespace kv::system
