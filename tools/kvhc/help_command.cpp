// kvhc help: the usage of every command, or of the commands named.
#include "tools/kvhc/command.h"

namespace kv::kvhc {

namespace {

constexpr std::string_view kCommands[] = {"[COMMAND...]"};

// Succeeds with Ending::kClean once something is printed; a name that matches no command leaves
// through the UsageError instead.
Ending Help(const Invocation& invocation) {
  const Command& command = invocation.command;
  std::ostream& out = invocation.out;
  if (command.operands.empty()) {
    out << Usage();
    return Ending::kClean;
  }
  // The operands are looked up as one name, not one by one: "a" and "b" give a single search for
  // "a b".
  std::string words;
  for (const std::string& operand : command.operands) words += (words.empty() ? "" : " ") + operand;
  std::vector<const CommandRow*> rows = FindCommands(words);
  // Thrown before the first write, so an unknown name leaves `out` untouched.
  if (rows.empty()) throw UsageError(UnknownCommand(words));
  // Several rows can match; the newline goes before each usage but the first, so none trails the
  // last.
  for (std::size_t i = 0; i < rows.size(); ++i)
    out << (i > 0 ? "\n" : "") << CommandUsage(*rows[i]);
  return Ending::kClean;
}

}  // namespace

// With no check_usage here, an unknown command name comes to light only when Help runs.
const CommandRow kHelpCommand = {.name = "help",
                                 .operands = kCommands,
                                 .output = Output::kNone,
                                 .flags = {},
                                 .help_sets = {},
                                 .check_usage = nullptr,
                                 .run = Help,
                                 .usage = "[COMMAND]",
                                 .summary = "show the usage of every command, or of one",
                                 .details = "kvhc COMMAND --help does the same."};

}  // namespace kv::kvhc
