// One kvhc command: its row of the command table and what a command runs on, with what several
// commands share: numbers given to options, messages with every name escaped, and a command's
// output written through the one writer for output paths. Each row is defined in its command's
// own file, beside the code that runs it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "helpset/help_set.h"
#include "system/output_path.h"
#include "tools/kvhc/diagnostic_display.h"
#include "tools/kvhc/exit_status.h"
#include "tools/kvhc/help_check.h"
#include "tools/kvhc/kvhc_cli.h"

namespace kv::kvhc {

// -o NAME (--output NAME): whether a command takes it. Without it, an optional output is
// standard output, as is "-".
enum class Output : std::uint8_t {
  kNone,      // -o is refused
  kOptional,  // -o may be given
  kRequired,  // -o must be given
};

// An option of a command besides -o and --help: a switch, or one that takes a value. A name of
// one letter ("-i") is a short option, one with two dashes ("--group") a long one.
struct Flag {
  std::string_view name;   // "-i", "--group"
  std::string_view value;  // what the value is called ("N"); empty for a switch
  bool repeatable = false;
  int lowest = 0;  // a number from `lowest` to `highest`, where lowest < highest
  int highest = 0;
  std::string_view default_value = {};  // what a command takes without it, as the docs say it
};

struct CommandRow;

// A command line as given: the command, its operands, its -o name and its other options.
struct Command {
  const CommandRow* row = nullptr;
  std::vector<std::string> operands;
  std::optional<std::string> output;
  std::map<std::string, std::vector<std::string>, std::less<>> flags;

  bool Has(std::string_view flag) const { return flags.contains(flag); }
  const std::vector<std::string>& Values(std::string_view flag) const {
    static const std::vector<std::string> none;
    auto found = flags.find(flag);
    return found == flags.end() ? none : found->second;
  }
};

// What a command does with the help sets (a directory's pair, or a source compiled in memory)
// that its first operands name. They are loaded, and a source's errors reported, before it runs.
enum class Loads : std::uint8_t {
  kNone,           // its operands are no help sets
  kFindings,       // check: a source's diagnostics are what the command reports
  kWhatCanBeRead,  // a source's errors reported first; the command ends kSourceErrors at worst
  kWholeSets,      // a source with errors is refused: the command does not run
};

struct HelpSetOperands {
  std::size_t count = 0;  // the first `count` operands
  Loads loads = Loads::kNone;
};

// A help set that an operand names, with its index read as the viewer reads it.
struct LoadedSet {
  helpset::HelpSet set;
  helpset::HelpIndex index;
};

// What a command runs on: its command line, its operands' help sets, its two streams.
struct Invocation {
  const Command& command;
  std::span<const LoadedSet> sets;
  std::ostream& out;
  std::ostream& err;
  const Display& display;  // whether each stream is a terminal, and its colours
};

// One row of the command table: how the command line is read, what runs it, and its usage.
// A name of two words ("export html") is a command with a kind; an operand in brackets may be
// left out, and one ending in "..." may repeat.
struct CommandRow {
  std::string_view name;
  std::span<const std::string_view> operands;
  Output output;
  std::span<const Flag> flags;
  HelpSetOperands help_sets;
  // Throws UsageError for what the command line alone shows wrong, before any set is loaded.
  void (*check_usage)(const Command& command);
  Ending (*run)(const Invocation& invocation);
  std::string_view usage;    // the line after "kvhc NAME "
  std::string_view summary;  // one line: what the command does
  std::string_view details;  // kvhc help NAME: everything else a user needs to know
};

// The command table, in the order the usage lists it; each row is defined beside its command.
std::span<const CommandRow* const> CommandTable();
extern const CommandRow kBuildCommand;
extern const CommandRow kDumpCommand;
extern const CommandRow kCheckCommand;
extern const CommandRow kFindCommand;
extern const CommandRow kStatusCommand;
extern const CommandRow kDiffCommand;
extern const CommandRow kExportHtmlCommand;
extern const CommandRow kExportTextCommand;
extern const CommandRow kNewCommand;
extern const CommandRow kPoCommand;
extern const CommandRow kBlockCommand;
extern const CommandRow kHelpCommand;

// kvhc's usage: every command's line and summary.
std::string Usage();
// One command's usage, summary and details.
std::string CommandUsage(const CommandRow& row);
// "unknown command 'WORDS'", with the command it most likely mistypes ("; did you mean
// 'build'?").
std::string UnknownCommand(std::string_view words);
// The rows named by `words` ("export" names both exports, "export html" one of them).
std::vector<const CommandRow*> FindCommands(std::string_view words);

// A whole number from `lowest` to `highest`, for an option's value. Throws UsageError.
std::int16_t NumberOption(const std::string& text, const std::string& option, int lowest,
                          int highest);
// The number `text` given to `flag` of the command's row, in the flag's range. Throws
// UsageError.
std::int16_t FlagNumber(const Command& command, std::string_view flag, const std::string& text);
// --po FILE: the translation (a PO file) that a command applies to the help source it loads.
inline constexpr Flag kPoFlag = {.name = "--po", .value = "FILE", .repeatable = false};
// --color WHEN, for the commands whose output is a source's diagnostics (check, build).
inline constexpr Flag kColorFlag = {
    .name = "--color", .value = "WHEN", .repeatable = false, .default_value = "auto"};
// The command's --color (auto without it). Throws UsageError for another value.
ColourWhen ColourOf(const Command& command);
// How the diagnostics a command writes on standard error are shown.
DiagnosticStyle ErrorStyle(const Invocation& invocation);
// The PO file that translates the help set of operand `operand`: the command's one --po FILE
// (for a command of two sets, only a set that is a source takes it), or the operand's own of
// two (OLD's, then NEW's); nothing without --po.
std::optional<std::string> TranslationFor(const Command& command, std::size_t operand);

// An input operand: "-" is standard input.
using helpset::kStandardInput;
// How an input is named in messages: standard input by that name.
std::string InputName(const std::string& path);
// A finding about the pair of `set`, whose index entries are `entries`: for a source, its place
// in the source first (the header of the entry's section, or of the group's first section).
std::string FormatSetFinding(const helpset::HelpSet& set,
                             std::span<const format::HelpIndexEntry> entries,
                             const Finding& finding);

// A message line on `stream`, every name in it shown escaped.
void Say(std::ostream& stream, const std::string& line);

// The comment that kvhc dump writes as the first line of a source: how it knows its own files.
inline constexpr std::string_view kDumpComment = "help source written by kvhc dump";

// Which files already at the -o path a command replaces.
enum class Replaces : std::uint8_t {
  kAny,
  kOnlyWithForce,   // none, unless --force is given
  kOwnOrWithForce,  // only what kvhc dump wrote, unless --force is given
};

// The files a command reads of `set`: its source, or its pair.
std::vector<std::filesystem::path> SetInputs(const helpset::HelpSet& set);

// Writes a command's output to the -o path (standard output without one) through the one writer
// for output paths, replacing a regular file there only as `replaces` allows, and never one of
// `inputs` (nothing written, FileError). What the writer says meanwhile (a FIFO waited on) goes
// to `err`.
void WriteCommandOutput(const Command& command, std::string_view contents, std::ostream& out,
                        std::ostream& err, Replaces replaces,
                        std::span<const std::filesystem::path> inputs = {});
// The same, the output written by `produce` as it is made (system::WriteOutput's streaming
// form).
void WriteCommandOutput(const Command& command, const std::function<void(std::ostream&)>& produce,
                        std::ostream& out, std::ostream& err, Replaces replaces,
                        std::span<const std::filesystem::path> inputs = {});
// What the output writer says while it writes, as a line of kvhc's on `err`.
system::OutputNotice NoticeTo(std::ostream& err);

}  // namespace kv::kvhc
