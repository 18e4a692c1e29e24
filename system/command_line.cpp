#include "system/command_line.h"

#include <getopt.h>

namespace kv::system {

namespace {

// The value getopt_long gives back for the long option at index i (beyond every char).
constexpr int kLongValueBase = 256;

std::size_t IndexOf(int value, std::span<const OptionDeclaration> options) {
  if (value >= kLongValueBase) return static_cast<std::size_t>(value - kLongValueBase);
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (options[i].short_name != 0 && options[i].short_name == value) return i;
  }
  return options.size();
}

// The fault of an argument getopt_long did not know: an unknown name, or a shortened one that
// fits more than one option.
std::string UnknownOption(std::string_view argument, std::span<const OptionDeclaration> options) {
  std::string_view name = argument.substr(0, argument.find('='));
  std::string fits;
  int count = 0;
  for (const OptionDeclaration& option : options) {
    if (!option.long_name.empty() && option.long_name.starts_with(name)) {
      fits += (count++ == 0 ? "" : " or ") + std::string(option.long_name);
    }
  }
  if (count > 1) return "option '" + std::string(name) + "' is ambiguous: " + fits;
  return "unknown option '" + std::string(name) + "'";
}

}  // namespace

std::string OptionName(const OptionDeclaration& option) {
  if (!option.long_name.empty()) return std::string(option.long_name);
  return std::string("-") + option.short_name;
}

CommandLine ReadCommandLine(std::span<const std::string> arguments,
                            std::span<const OptionDeclaration> options, bool stop_at_operand) {
  // "-": operands come back in order as option 1 (whatever POSIXLY_CORRECT says); "+": the
  // first operand ends the options; ":": a missing value is told apart, and getopt_long
  // prints nothing itself.
  std::string short_options = stop_at_operand ? "+:" : "-:";
  // getopt_long wants each long name without its dashes and ending in a NUL.
  std::vector<std::string> long_names;
  long_names.reserve(options.size());
  std::vector<option> long_options;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const OptionDeclaration& declaration = options[i];
    const int has_arg = declaration.takes_value ? required_argument : no_argument;
    if (declaration.short_name != 0) {
      short_options += declaration.short_name;
      if (declaration.takes_value) short_options += ':';
    }
    if (!declaration.long_name.empty()) {
      long_names.emplace_back(declaration.long_name.substr(2));
      long_options.push_back(
          {long_names.back().c_str(), has_arg, nullptr, kLongValueBase + static_cast<int>(i)});
    }
  }
  long_options.push_back({nullptr, 0, nullptr, 0});

  std::vector<std::string> storage;
  storage.reserve(arguments.size() + 1);
  storage.emplace_back("program");
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  CommandLine line;
  std::vector<bool> seen(options.size(), false);
  optind = 0;  // glibc: start afresh, forgetting any earlier reading
  opterr = 0;
  for (;;) {
    const int got =
        getopt_long(argc, argv.data(), short_options.c_str(), long_options.data(), nullptr);
    if (got == -1) break;
    if (got == 1) {
      line.operands.emplace_back(optarg);
      continue;
    }
    if (got == '?' || got == ':') {
      const std::size_t index = optopt == 0 ? options.size() : IndexOf(optopt, options);
      if (index == options.size()) {
        if (optopt != 0)
          throw CommandLineError(std::string("unknown option '-") + static_cast<char>(optopt) +
                                 "'");
        throw CommandLineError(
            UnknownOption(storage[static_cast<std::size_t>(optind - 1)], options));
      }
      // Named as it was written: a short option by its letter.
      const std::string name = optopt < kLongValueBase
                                   ? std::string("-") + static_cast<char>(optopt)
                                   : OptionName(options[index]);
      if (got == ':') throw CommandLineError(name + " needs a value");
      throw CommandLineError(name + " takes no value");
    }
    const std::size_t index = IndexOf(got, options);
    if (index == options.size()) throw CommandLineError("unknown option");
    if (seen[index] && !options[index].repeatable) {
      throw CommandLineError(OptionName(options[index]) + " is given twice");
    }
    seen[index] = true;
    line.options.push_back({.option = index, .value = optarg != nullptr ? optarg : ""});
  }
  for (int i = optind; i < argc; ++i) line.operands.push_back(storage[static_cast<std::size_t>(i)]);
  return line;
}

}  // namespace kv::system
