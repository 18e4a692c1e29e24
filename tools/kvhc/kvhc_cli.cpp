#include "tools/kvhc/kvhc_cli.h"

#include <algorithm>
#include <ios>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "helpset/help_set.h"
#include "helpset/source.h"
#include "system/command_line.h"
#include "tools/kvhc/command.h"

#ifndef KV_VERSION
#define KV_VERSION "0"
#endif

namespace kv::kvhc {

namespace {

// The command table: every command in the order the usage lists them.
constexpr const CommandRow* kCommandTable[] = {
    &kBuildCommand,  &kDumpCommand, &kCheckCommand,      &kFindCommand,
    &kStatusCommand, &kDiffCommand, &kExportHtmlCommand, &kExportTextCommand,
    &kNewCommand,    &kPoCommand,   &kBlockCommand,      &kHelpCommand,
};

// `lead` and a command's usage as lines of at most 80 columns: the usage broken between its
// operands and options (an option's brackets kept together), each further line indented to
// the usage's first column. A usage that fits is kept as it is written.
std::string UsageLines(const std::string& lead, std::string_view usage) {
  constexpr std::size_t kWidth = 80;
  if (lead.size() + usage.size() <= kWidth) return lead + std::string(usage) + "\n";
  std::string text = lead;
  std::size_t line_start = 0;
  bool first = true;
  while (!usage.empty()) {
    // One piece: an option in brackets with what it takes (and a "..." after it), or a word.
    const std::size_t close = usage.front() == '[' ? usage.find(']') : 0;
    std::size_t end = close == std::string_view::npos ? usage.size() : usage.find(' ', close);
    if (end == std::string_view::npos) end = usage.size();
    const std::string_view piece = usage.substr(0, end);
    if (!first && text.size() - line_start + 1 + piece.size() > kWidth) {
      text += "\n";
      line_start = text.size();
      text += std::string(lead.size(), ' ');
    } else if (!first) {
      text += ' ';
    }
    text += piece;
    first = false;
    usage.remove_prefix(end);
    while (!usage.empty() && usage.front() == ' ') usage.remove_prefix(1);
  }
  return text + "\n";
}

}  // namespace

std::span<const CommandRow* const> CommandTable() {
  return kCommandTable;
}

std::string Usage() {
  std::string text;
  for (const CommandRow* row : kCommandTable) {
    text += UsageLines(
        std::string(text.empty() ? "Usage: " : "       ") + "kvhc " + std::string(row->name) + " ",
        row->usage);
  }
  text += "       kvhc --help | --version\n\n";
  for (const CommandRow* row : kCommandTable) {
    std::string name(row->name);
    name.resize(13, ' ');
    text += "  " + name + std::string(row->summary) + "\n";
  }
  return text +
         "\nkvhc help COMMAND (or kvhc COMMAND --help) tells more about one command.\n"
         "Options may come before or after the operands; -- ends them. An input - is\n"
         "standard input. -o FILE (-oFILE, --output FILE, --output=FILE): - is standard\n"
         "output; a file is replaced whole or not at all (through a link, the file it\n"
         "leads to); a device or FIFO is written straight through; a directory is refused.\n"
         "Exit status: 0 clean; 1 problems found (check, status), texts left (status\n"
         "--todo), no match (find), a difference (diff), input refused; 2 bad usage, a\n"
         "source with errors, files that cannot be read or written\n";
}

std::string CommandUsage(const CommandRow& row) {
  return UsageLines("Usage: kvhc " + std::string(row.name) + " ", row.usage) +
         std::string(row.summary) + "\n\n" + std::string(row.details) + "\n";
}

std::string UnknownCommand(std::string_view words) {
  std::vector<std::string_view> names;  // every command's name, and the first word of each
  for (const CommandRow* row : kCommandTable) {
    names.push_back(row->name);
    const std::string_view first = row->name.substr(0, row->name.find(' '));
    if (std::find(names.begin(), names.end(), first) == names.end()) names.push_back(first);
  }
  return "unknown command '" + std::string(words) + "'" + system::DidYouMean(words, names);
}

// The rows named by `words` ("export" names both exports, "export html" one of them).
std::vector<const CommandRow*> FindCommands(std::string_view words) {
  std::vector<const CommandRow*> found;
  for (const CommandRow* row : kCommandTable) {
    if (row->name == words || row->name.starts_with(std::string(words) + " ")) found.push_back(row);
  }
  return found;
}

namespace {

// A row's options, as the command line is read: -o (--output) where the row takes it, its
// flags, and -h (--help) for every command.
constexpr system::OptionDeclaration kOutputOption = {
    .long_name = "--output", .short_name = 'o', .takes_value = true, .repeatable = false};
constexpr system::OptionDeclaration kHelpOption = {
    .long_name = "--help", .short_name = 'h', .takes_value = false, .repeatable = true};

system::OptionDeclaration DeclarationOf(const Flag& flag) {
  const bool is_long = flag.name.starts_with("--");
  return {.long_name = is_long ? flag.name : std::string_view(),
          .short_name = is_long ? '\0' : flag.name[1],
          .takes_value = !flag.value.empty(),
          .repeatable = flag.repeatable};
}

// The command line read against `options`; what is wrong is bad usage.
system::CommandLine ReadArguments(std::span<const std::string> arguments,
                                  std::span<const system::OptionDeclaration> options,
                                  bool stop_at_operand = false) {
  try {
    return system::ReadCommandLine(arguments, options, stop_at_operand);
  } catch (const system::CommandLineError& error) {
    throw UsageError(error.what());
  }
}

// kvhc's own options, before any command; --option-table is for the tests of the docs.
constexpr system::OptionDeclaration kProgramOptions[] = {
    kHelpOption,
    {.long_name = "--version", .short_name = 0, .takes_value = false, .repeatable = true},
    {.long_name = "--option-table", .short_name = 0, .takes_value = false, .repeatable = true},
};

// Every option of every command, one a line: command, option, value, range, default (the
// tests hold the manual and the README against it).
std::string OptionTable() {
  std::string text;
  for (const CommandRow* row : kCommandTable) {
    const std::string name = "kvhc " + std::string(row->name);
    if (row->output != Output::kNone) text += name + "\t-o\tNAME\t\t\n";
    for (const Flag& flag : row->flags) {
      std::string range;
      if (flag.lowest < flag.highest) {
        range = std::to_string(flag.lowest) + " to " + std::to_string(flag.highest);
      }
      text += name + "\t" + std::string(flag.name) + "\t" + std::string(flag.value) + "\t" + range +
              "\t" + std::string(flag.default_value) + "\n";
    }
  }
  return text;
}

// Whether --help (-h) is among the options, for a command named without its kind.
bool AsksForHelp(std::span<const std::string> arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--") break;
    if (argument == "--help" || argument == "-h") return true;
  }
  return false;
}

// The rows for the command line's first words (more than one for a command without its kind),
// and how many words their name takes.
std::pair<std::vector<const CommandRow*>, std::size_t> FindCommand(
    std::span<const std::string> arguments) {
  if (arguments.size() >= 2) {
    std::vector<const CommandRow*> two = FindCommands(arguments[0] + " " + arguments[1]);
    if (two.size() == 1 && two[0]->name == arguments[0] + " " + arguments[1]) return {two, 2};
  }
  for (const CommandRow* row : kCommandTable) {
    if (row->name == arguments[0]) return {{row}, 1};
  }
  std::vector<const CommandRow*> kinds = FindCommands(arguments[0]);
  if (kinds.empty()) throw UsageError(UnknownCommand(arguments[0]));
  return {kinds, 1};
}

// The command line of `row`'s command; nothing when it asks for the command's help.
std::optional<Command> ParseCommand(const CommandRow& row, std::span<const std::string> arguments) {
  Command command{.row = &row, .operands = {}, .output = {}, .flags = {}};
  const std::string name(row.name);
  std::vector<system::OptionDeclaration> declarations = {kHelpOption};
  if (row.output != Output::kNone) declarations.push_back(kOutputOption);
  for (const Flag& flag : row.flags) declarations.push_back(DeclarationOf(flag));
  system::CommandLine line = ReadArguments(arguments, declarations);
  for (const system::GivenOption& given : line.options) {
    const system::OptionDeclaration& declaration = declarations[given.option];
    if (declaration.long_name == kHelpOption.long_name) return std::nullopt;
    if (declaration.long_name == kOutputOption.long_name) {
      command.output = given.value;
    } else {
      const Flag& flag = row.flags[given.option - (declarations.size() - row.flags.size())];
      command.flags[std::string(flag.name)].push_back(given.value);
    }
  }
  command.operands = std::move(line.operands);
  std::size_t required = 0;
  bool repeats = false;
  for (std::string_view operand : row.operands) {
    if (!operand.starts_with('[')) ++required;
    repeats = repeats || operand.ends_with("...]") || operand.ends_with("...");
  }
  if (command.operands.size() < required) {
    std::string missing;
    for (std::size_t i = command.operands.size(); i < required; ++i) {
      missing += (missing.empty() ? "" : " ") + std::string(row.operands[i]);
    }
    throw UsageError(name + " needs " + missing);
  }
  if (!repeats && command.operands.size() > row.operands.size()) {
    throw UsageError("extra operand '" + command.operands[row.operands.size()] + "'");
  }
  if (row.output == Output::kRequired && !command.output) throw UsageError(name + " needs -o");
  return command;
}

// The help sets that `command`'s first operands name, as its row loads them; a source's errors
// are reported on `err` here, once for every command, before anything else it says. Nothing
// when a source with errors is refused.
std::optional<std::vector<LoadedSet>> LoadHelpSets(const Command& command, std::ostream& err,
                                                   const Display& display) {
  const DiagnosticStyle style = StyleFor(display, display.err_is_terminal, ColourOf(command));
  const HelpSetOperands& operands = command.row->help_sets;
  const std::span<const std::string> given(command.operands.data(), operands.count);
  if (std::count(given.begin(), given.end(), helpset::kStandardInput) > 1) {
    throw UsageError(std::string(command.row->name) +
                     " reads each set once: standard input (-) can be only one of them");
  }
  for (std::size_t i = 0; i < operands.count; ++i) {
    if (given[i] == helpset::kStandardInput &&
        TranslationFor(command, i) == helpset::kStandardInput) {
      throw UsageError("standard input (-) can be the source or its PO file, not both");
    }
  }
  std::vector<LoadedSet> sets;
  bool refused = false;
  for (std::size_t i = 0; i < operands.count; ++i) {
    helpset::HelpSet set = helpset::HelpSet::Load(command.operands[i], TranslationFor(command, i));
    if (operands.loads != Loads::kFindings && set.HasErrors()) {
      for (const helpset::Diagnostic& diagnostic : set.source()->parsed.diagnostics) {
        if (diagnostic.severity != helpset::Diagnostic::Severity::kError) continue;
        err << ShowDiagnostic(set.given(), diagnostic, style);
      }
      const bool whole = operands.loads == Loads::kWholeSets;
      Say(err, "kvhc: " + set.given() +
                   (whole ? " has errors; nothing written"
                          : " has errors; the rest of it is read as far as it can be"));
      refused = refused || whole;
    }
    helpset::HelpIndex index = set.ReadIndex();
    sets.push_back({.set = std::move(set), .index = std::move(index)});
  }
  if (refused) return std::nullopt;
  return sets;
}

// The command line's command, run. `command_name` is set to the command's name once it is
// known.
Ending RunCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
                  const Display& display, std::string& command_name) {
  system::CommandLine program = ReadArguments(arguments, kProgramOptions, true);
  for (const system::GivenOption& given : program.options) {
    const std::string_view option = kProgramOptions[given.option].long_name;
    if (option == "--help") {
      out << Usage();
    } else if (option == "--version") {
      out << "kvhc " KV_VERSION "\n";
    } else {
      out << OptionTable();
    }
    return Ending::kClean;
  }
  std::span<const std::string> words = program.operands;
  if (words.empty()) throw UsageError("no command given");
  auto [rows, taken] = FindCommand(words);
  command_name = words[0];
  std::span<const std::string> rest = words.subspan(taken);
  if (rows.size() > 1) {
    if (!AsksForHelp(rest)) {
      std::string names;
      for (const CommandRow* kind : rows) {
        names += (names.empty() ? "" : " or ") +
                 std::string(kind->name.substr(kind->name.find(' ') + 1));
      }
      // A word where the kind goes that is not an option is a kind this command lacks.
      if (!rest.empty() && !rest[0].starts_with('-')) {
        std::vector<std::string_view> kinds;
        for (const CommandRow* kind : rows)
          kinds.push_back(kind->name.substr(kind->name.find(' ') + 1));
        throw UsageError("unknown " + words[0] + " kind '" + rest[0] + "' (" + names + ")" +
                         system::DidYouMean(rest[0], kinds));
      }
      throw UsageError(words[0] + " needs a kind: " + names);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      out << (i > 0 ? "\n" : "") << CommandUsage(*rows[i]);
    }
    return Ending::kClean;
  }
  command_name = std::string(rows[0]->name);
  std::optional<Command> command = ParseCommand(*rows[0], rest);
  if (!command) {
    out << CommandUsage(*rows[0]);
    return Ending::kClean;
  }
  if (rows[0]->check_usage != nullptr) rows[0]->check_usage(*command);
  std::optional<std::vector<LoadedSet>> sets = LoadHelpSets(*command, err, display);
  if (!sets) return Ending::kSourceErrors;
  Ending ending = rows[0]->run(
      {.command = *command, .sets = *sets, .out = out, .err = err, .display = display});
  if (rows[0]->help_sets.loads == Loads::kWhatCanBeRead) {
    for (const LoadedSet& loaded : *sets) {
      const helpset::CompiledSource* source = loaded.set.source();
      if (source != nullptr && source->parsed.HasErrors())
        ending = Worse(ending, Ending::kSourceErrors);
    }
  }
  return ending;
}

// What ended a command early: how it ends and what it says.
std::pair<Ending, std::string> EndingOf(const std::exception& failure) {
  if (const auto* ours = dynamic_cast<const Failure*>(&failure)) {
    return {ours->ending(), ours->what()};
  }
  if (dynamic_cast<const std::ios_base::failure*>(&failure) != nullptr) {
    return {Ending::kTrouble, "cannot write standard output"};
  }
  if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) {
    return {Ending::kTrouble, "out of memory"};
  }
  // The system's failures: a file that cannot be read or written, each naming it.
  return {Ending::kTrouble, failure.what()};
}

}  // namespace

int RunKvhc(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
            const Display& display) {
  std::string command_name;
  Ending ending = Ending::kClean;
  try {
    ending = RunCommand(arguments, out, err, display, command_name);
    // Output that did not arrive is a failure, whatever the command found.
    out.flush();
    if (!out) throw Failure(Ending::kTrouble, "cannot write standard output");
  } catch (const std::exception& failure) {
    std::string message;
    std::tie(ending, message) = EndingOf(failure);
    Say(err, "kvhc: " + message);
    if (ending == Ending::kUsage) {
      // The help of the command the user meant; kvhc's own where none (or help) was named.
      const bool own = command_name.empty() || command_name == kHelpCommand.name;
      Say(err, own ? "Try 'kvhc --help'." : "Try 'kvhc help " + command_name + "'.");
    }
  }
  return ExitStatusFor(ending);
}

}  // namespace kv::kvhc
