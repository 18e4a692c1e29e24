#include "tools/kvhc/kvhc_cli.h"

#include <filesystem>
#include <ios>
#include <new>

#include "platform/failure.h"
#include "tools/kvhc/command.h"
#include "tools/kvhc/help_files.h"
#include "tools/kvhc/help_find.h"

#ifndef KV_VERSION
#define KV_VERSION "0"
#endif

namespace kv::kvhc {

namespace {

// The command table: every command in the order the usage lists them.
constexpr const CommandRow* kCommandTable[] = {
    &kBuildCommand,  &kDumpCommand,  &kCheckCommand,      &kFindCommand,
    &kStatusCommand, &kDiffCommand,  &kExportHtmlCommand, &kExportTextCommand,
    &kNewCommand,    &kBlockCommand, &kHelpCommand,
};

}  // namespace

std::span<const CommandRow* const> CommandTable() {
  return kCommandTable;
}

std::string Usage() {
  std::string text;
  for (const CommandRow* row : kCommandTable) {
    text += std::string(text.empty() ? "usage: " : "       ") + "kvhc " + std::string(row->name) +
            " " + std::string(row->usage) + "\n";
  }
  text += "       kvhc --help | --version\n\n";
  for (const CommandRow* row : kCommandTable) {
    std::string name(row->name);
    name.resize(13, ' ');
    text += "  " + name + std::string(row->summary) + "\n";
  }
  return text +
         "\nkvhc help COMMAND (or kvhc COMMAND --help) tells more about one command.\n"
         "-o FILE: - is standard output; a file is replaced whole or not at all (through a\n"
         "link, the file it leads to); a device or FIFO is written straight through; a\n"
         "directory is refused.\n"
         "exit status: 0 clean, 1 problems found or input refused, 2 bad usage or files that\n"
         "cannot be read or written\n";
}

std::string CommandUsage(const CommandRow& row) {
  return "usage: kvhc " + std::string(row.name) + " " + std::string(row.usage) + "\n" +
         std::string(row.summary) + "\n\n" + std::string(row.details) + "\n";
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

// The row for the command line's first words, and how many words its name takes.
std::pair<const CommandRow*, std::size_t> FindCommand(std::span<const std::string> arguments) {
  if (arguments.size() >= 2) {
    std::vector<const CommandRow*> two = FindCommands(arguments[0] + " " + arguments[1]);
    if (two.size() == 1 && two[0]->name == arguments[0] + " " + arguments[1]) return {two[0], 2};
  }
  for (const CommandRow* row : kCommandTable) {
    if (row->name == arguments[0]) return {row, 1};
  }
  std::vector<const CommandRow*> kinds = FindCommands(arguments[0]);
  if (!kinds.empty()) {
    std::string names;
    for (const CommandRow* kind : kinds) {
      names +=
          (names.empty() ? "" : " or ") + std::string(kind->name.substr(kind->name.find(' ') + 1));
    }
    throw UsageError(arguments[0] + " needs a kind: " + names);
  }
  throw UsageError("unknown command " + arguments[0]);
}

const Flag* FindFlag(const CommandRow& row, std::string_view name) {
  for (const Flag& flag : row.flags) {
    if (flag.name == name) return &flag;
  }
  return nullptr;
}

Command ParseCommand(const CommandRow& row, std::span<const std::string> arguments) {
  Command command{.row = &row, .operands = {}, .output = {}, .flags = {}};
  const std::string name(row.name);
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_ended || argument.size() < 2 || !argument.starts_with('-')) {
      command.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    std::string option = argument.substr(0, argument.find('='));
    std::optional<std::string> value;
    if (option.size() < argument.size()) value = argument.substr(option.size() + 1);
    if (option == "-o" || option == "--output") {
      if (row.output == Output::kNone) throw UsageError(name + " takes no -o");
      if (!value) {
        if (i + 1 == arguments.size()) throw UsageError(option + " needs a name after it");
        value = arguments[++i];
      }
      if (command.output) throw UsageError("more than one " + option);
      command.output = *value;
      continue;
    }
    const Flag* flag = FindFlag(row, option);
    if (flag == nullptr) throw UsageError("unknown option " + argument + " for " + name);
    if (flag->value.empty()) {
      if (value) throw UsageError(option + " takes no value");
      value = "";
    } else if (!value) {
      if (i + 1 == arguments.size()) {
        throw UsageError(option + " needs " + std::string(flag->value) + " after it");
      }
      value = arguments[++i];
    }
    std::vector<std::string>& values = command.flags[option];
    if (!values.empty() && !flag->repeatable) throw UsageError("more than one " + option);
    values.push_back(*value);
  }
  std::size_t required = 0;
  bool repeats = false;
  for (std::string_view operand : row.operands) {
    if (!operand.starts_with('[')) ++required;
    repeats = repeats || operand.ends_with("...]") || operand.ends_with("...");
  }
  if (command.operands.size() < required ||
      (!repeats && command.operands.size() > row.operands.size())) {
    std::string operands;
    for (std::string_view operand : row.operands) {
      operands += ' ';
      operands += operand;
    }
    throw UsageError(name + (operands.empty() ? " takes no operand" : " takes" + operands));
  }
  if (row.output == Output::kRequired && !command.output) throw UsageError(name + " needs -o");
  return command;
}

// The command line's command, run; its exit status. Throws what the command throws.
int RunCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
  if (arguments.empty()) throw UsageError("no command given");
  const std::string& first = arguments[0];
  if (first == "--help" || first == "-h") {
    out << Usage();
    return exit_status::kClean;
  }
  if (first == "--version") {
    out << "kvhc " KV_VERSION "\n";
    return exit_status::kClean;
  }
  auto [row, words] = FindCommand(arguments);
  std::span<const std::string> rest = arguments.subspan(words);
  for (const std::string& argument : rest) {
    if (argument == "--") break;
    if (argument == "--help" || argument == "-h") {
      out << CommandUsage(*row);
      return exit_status::kClean;
    }
  }
  return row->run(ParseCommand(*row, rest), out, err);
}

}  // namespace

int RunKvhc(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
  try {
    const int status = RunCommand(arguments, out, err);
    // Output that did not arrive is a failure, whatever the command found.
    out.flush();
    if (!out) throw FileError("cannot write standard output");
    return status;
  } catch (const UsageError& error) {
    Say(err, "kvhc: " + std::string(error.what()));
    err << Usage();
  } catch (const PatternError& error) {
    Say(err, "kvhc: " + std::string(error.what()));
  } catch (const std::filesystem::filesystem_error& error) {
    Say(err, "kvhc: " + std::string(error.what()));
  } catch (const FileError& error) {
    Say(err, "kvhc: " + std::string(error.what()));
  } catch (const std::ios_base::failure&) {
    Say(err, "kvhc: cannot write standard output");
  } catch (const platform::RunFailure& failure) {
    Say(err, "kvhc: " + std::string(failure.what()));
  } catch (const std::bad_alloc&) {
    Say(err, "kvhc: out of memory");
  }
  return exit_status::kUsageOrFiles;
}

}  // namespace kv::kvhc
