/*
 * Reads arguments with getopt_long against a table of declarations, giving operands and option
 * entries that carry their declaration's index; misuse throws CommandLineError. ReadCommandLine
 * builds the short and long tables, and IndexOf leads what getopt_long returns back to that index.
 * An unknown long name gets its message from UnknownOption, with DidYouMean suggesting the nearest
 * name by Edits. getopt_long keeps its state in globals, so two readings must not run at once.
 */
#include "system/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <vector>

namespace kv::system {

namespace {

// The value getopt_long gives back for the long option at index i (beyond every char).
constexpr int kLongValueBase = 256;

// Values from kLongValueBase up hold the index itself; smaller ones are letters to look up. No
// match gives options.size(), which callers must test before indexing.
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
  // getopt_long itself accepts a shortened name that fits one option, so several fits mean
  // ambiguity, as --ver with --verbose and --version.
  if (count > 1) return "option '" + std::string(name) + "' is ambiguous: " + fits;
  std::vector<std::string_view> names;
  for (const OptionDeclaration& option : options) {
    if (!option.long_name.empty()) names.push_back(option.long_name);
  }
  return "unknown option '" + std::string(name) + "'" + DidYouMean(name, names);
}

char Folded(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The edits that turn `a` into `b`: insertions, deletions, changes and swaps of two neighbours
// (the optimal string alignment distance), letter case ignored.
std::size_t Edits(std::string_view a, std::string_view b) {
  // d[i][j] is the cost of turning the first i characters of `a` into the first j of `b`.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = Folded(a[i - 1]) == Folded(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // A swap costs 1 where two changes would cost 2: "--otuput" is one edit from "--output".
      if (i > 1 && j > 1 && Folded(a[i - 1]) == Folded(b[j - 2]) &&
          Folded(a[i - 2]) == Folded(b[j - 1])) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string DidYouMean(std::string_view given, std::span<const std::string_view> names) {
  constexpr std::size_t kLongestCompared = 64;  // a longer word is no mistyped name
  if (given.size() > kLongestCompared) return {};
  std::string_view best;
  std::size_t best_edits = 0;
  bool tie = false;
  for (std::string_view name : names) {
    const std::size_t edits = Edits(given, name);
    // The limit is a third of the name's length, dashes included, but at least 1: 2 edits for
    // "--output" (8 / 3), 1 for "--all". A difference in case alone is 0 edits, so "--OUTPUT"
    // still finds "--output".
    if (name == given || edits > std::max<std::size_t>(1, name.size() / 3)) continue;
    if (best.empty() || edits < best_edits) {
      best = name;
      best_edits = edits;
      tie = false;
    } else if (edits == best_edits && name != best) {
      // Two different names equally near cancel the suggestion, unless a nearer one follows.
      tie = true;
    }
  }
  if (best.empty() || tie) return {};
  return "; did you mean '" + std::string(best) + "'?";
}

std::string OptionName(const OptionDeclaration& option) {
  if (!option.long_name.empty()) return std::string(option.long_name);
  return std::string("-") + option.short_name;
}

CommandLine ReadCommandLine(std::span<const std::string> arguments,
                            std::span<const OptionDeclaration> options, bool stop_at_operand) {
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  return ReadCommandLine(std::span<const std::string_view>(views), options, stop_at_operand);
}

CommandLine ReadCommandLine(std::span<const std::string_view> arguments,
                            std::span<const OptionDeclaration> options, bool stop_at_operand) {
  // "-": operands come back in order as option 1 (whatever POSIXLY_CORRECT says); "+": the
  // first operand ends the options; ":": a missing value is told apart, and getopt_long
  // prints nothing itself.
  std::string short_options = stop_at_operand ? "+:" : "-:";
  short_options.reserve(2 + 2 * options.size());
  // getopt_long wants each long name without its dashes and ending in a NUL.
  std::vector<std::string> long_names;
  // long_options points into these strings; a reallocation could leave those pointers dangling, so
  // the room is taken first.
  long_names.reserve(options.size());
  std::vector<option> long_options;
  long_options.reserve(options.size() + 1);
  for (std::size_t i = 0; i < options.size(); ++i) {
    const OptionDeclaration& declaration = options[i];
    const int has_arg = declaration.takes_value ? required_argument : no_argument;
    if (declaration.short_name != 0) {
      short_options += declaration.short_name;
      if (declaration.takes_value) short_options += ':';
    }
    if (!declaration.long_name.empty()) {
      long_names.emplace_back(declaration.long_name.substr(2));
      // Options without a long name have no entry here, so the value carries the declaration's
      // index, not the entry's position.
      long_options.push_back(
          {long_names.back().c_str(), has_arg, nullptr, kLongValueBase + static_cast<int>(i)});
    }
  }
  long_options.push_back({nullptr, 0, nullptr, 0});

  std::vector<std::string> storage;
  storage.reserve(arguments.size() + 1);
  // getopt_long starts at argv[1], so a placeholder fills argv[0]. argv points into storage, which
  // must not grow afterwards.
  storage.emplace_back("program");
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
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
      // optopt is 0 for an unknown or ambiguous long name, the letter for a short option, and
      // kLongValueBase plus the index for a known long one.
      const std::size_t index = optopt == 0 ? options.size() : IndexOf(optopt, options);
      if (index == options.size()) {
        if (optopt != 0)
          throw CommandLineError(std::string("unknown option '-") + static_cast<char>(optopt) +
                                 "'");
        // optind is already past the faulty argument, and neither "-" nor "+" reorders argv, so
        // the one before it is the culprit.
        throw CommandLineError(
            UnknownOption(storage[static_cast<std::size_t>(optind - 1)], options));
      }
      // Named as it was written: a short option by its letter.
      const std::string name = optopt < kLongValueBase
                                   ? std::string("-") + static_cast<char>(optopt)
                                   : OptionName(options[index]);
      // For a declared option '?' means a value was attached where none is taken, as in --flag=1.
      if (got == ':') throw CommandLineError(name + " needs a value");
      throw CommandLineError(name + " takes no value");
    }
    const std::size_t index = IndexOf(got, options);
    if (index == options.size()) throw CommandLineError("unknown option");
    // Short and long forms share one index, so giving both counts as twice.
    if (seen[index] && !options[index].repeatable) {
      throw CommandLineError(OptionName(options[index]) + " is given twice");
    }
    seen[index] = true;
    line.options.push_back({.option = index, .value = optarg != nullptr ? optarg : ""});
  }
  // What is left follows a "--" or, with stop_at_operand, starts at the first operand; it joins
  // the operands already collected, in order.
  for (int i = optind; i < argc; ++i) line.operands.push_back(storage[static_cast<std::size_t>(i)]);
  return line;
}

}  // namespace kv::system
