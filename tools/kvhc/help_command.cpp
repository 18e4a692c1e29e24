// kvhc help: the usage of every command, or of the commands named.
#include "tools/kvhc/command.h"

namespace kv::kvhc {

namespace {

// Any number of words is taken, since Help joins them into one name.
constexpr std::string_view kCommands[] = {"[COMMAND...]"};

int Help(const Command& command, std::ostream& out, std::ostream&) {
  if (command.operands.empty()) {
    out << Usage();
    return exit_status::kClean;
  }
  // The operands are joined with single blanks, so a command name of several words can be given
  // without quotes.
  std::string words;
  for (const std::string& operand : command.operands) words += (words.empty() ? "" : " ") + operand;
  std::vector<const CommandRow*> rows = FindCommands(words);
  // Thrown before anything is written, so an unknown name leaves no partial usage on out.
  if (rows.empty()) throw UsageError("unknown command '" + words + "'");
  // FindCommands may return several rows; a newline goes between them, not before the first.
  for (std::size_t i = 0; i < rows.size(); ++i)
    out << (i > 0 ? "\n" : "") << CommandUsage(*rows[i]);
  return exit_status::kClean;
}

}  // namespace

const CommandRow kHelpCommand = {.name = "help",
                                 .operands = kCommands,
                                 .output = Output::kNone,
                                 .flags = {},
                                 .run = Help,
                                 .usage = "[COMMAND]",
                                 .summary = "show the usage of every command, or of one",
                                 .details = "kvhc COMMAND --help does the same."};

}  // namespace kv::kvhc
