#include "tools/kvhc/kvhc_cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "data/drive_selector.h"
#include "data/group_table.h"
#include "platform/failure.h"
#include "platform/files_together.h"
#include "platform/handover_block.h"
#include "platform/io.h"
#include "platform/output_path.h"
#include "platform/printable.h"
#include "platform/whole_number.h"
#include "tools/kvhc/block_report.h"
#include "tools/kvhc/help_check.h"
#include "tools/kvhc/help_dump.h"
#include "tools/kvhc/help_export.h"
#include "tools/kvhc/help_files.h"
#include "tools/kvhc/help_find.h"
#include "tools/kvhc/help_skeleton.h"
#include "tools/kvhc/help_source.h"
#include "tools/kvhc/site_writer.h"

#ifndef KV_VERSION
#define KV_VERSION "0"
#endif

namespace kv::kvhc {

namespace {

constexpr std::uintmax_t kMaxSourceBytes = 16u << 20;

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Output : std::uint8_t {
  kNone,      // -o is refused
  kOptional,  // -o may be given
  kRequired,  // -o must be given
};

// An option of a command besides -o: a switch, or one that takes a value.
struct Flag {
  std::string_view name;   // "-i", "--group"
  std::string_view value;  // what the value is called ("N"); empty for a switch
  bool repeatable = false;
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

// One row of the command table: how the command line is read, what runs it, and its usage.
// A name of two words ("export html") is a command with a kind; an operand in brackets may be
// left out, and one ending in "..." may repeat.
struct CommandRow {
  std::string_view name;
  std::span<const std::string_view> operands;
  Output output;
  std::span<const Flag> flags;
  int (*run)(const Command& command, std::ostream& out, std::ostream& err);
  std::string_view usage;    // the line after "kvhc NAME "
  std::string_view summary;  // one line: what the command does
  std::string_view details;  // kvhc help NAME: everything else a user needs to know
};

int Build(const Command& command, std::ostream& out, std::ostream& err);
int Dump(const Command& command, std::ostream& out, std::ostream& err);
int Check(const Command& command, std::ostream& out, std::ostream& err);
int Find(const Command& command, std::ostream& out, std::ostream& err);
int ExportHtml(const Command& command, std::ostream& out, std::ostream& err);
int ExportText(const Command& command, std::ostream& out, std::ostream& err);
int New(const Command& command, std::ostream& out, std::ostream& err);
int Block(const Command& command, std::ostream& out, std::ostream& err);
int Help(const Command& command, std::ostream& out, std::ostream& err);

constexpr std::string_view kSource[] = {"SOURCE"};
constexpr std::string_view kDirectory[] = {"DIR"};
constexpr std::string_view kDirectoryPattern[] = {"DIR", "PATTERN"};
constexpr std::string_view kOptionalFile[] = {"[FILE]"};
constexpr std::string_view kCommands[] = {"[COMMAND...]"};
constexpr Flag kGroups[] = {{.name = "--group", .value = "N", .repeatable = true}};
constexpr Flag kFindFlags[] = {{.name = "-i", .value = {}, .repeatable = false},
                               {.name = "-E", .value = {}, .repeatable = false}};
constexpr Flag kForce[] = {{.name = "--force", .value = {}, .repeatable = false}};
constexpr Flag kBlockFlags[] = {{.name = "--group", .value = "N", .repeatable = false},
                                {.name = "--drive", .value = "1|2", .repeatable = false}};

constexpr CommandRow kCommandTable[] = {
    {.name = "build",
     .operands = kSource,
     .output = Output::kRequired,
     .flags = {},
     .run = Build,
     .usage = "SOURCE -o DIR",
     .summary = "compile a help source into DIR/KV.HLP and DIR/KV.IDX",
     .details = "Diagnostics go to standard error as FILE:LINE:COL: error: ...; on any error\n"
                "nothing is written. DIR is made if missing; both files are written beside\n"
                "their places and renamed in only when both are complete.\n"
                "Exit status: 0 built, 1 the source has errors, 2 unreadable or unwritable."},
    {.name = "dump",
     .operands = kDirectory,
     .output = Output::kRequired,
     .flags = kForce,
     .run = Dump,
     .usage = "DIR -o SOURCE [--force]",
     .summary = "write the help source of DIR/KV.HLP and DIR/KV.IDX",
     .details = "SOURCE - writes to standard output. Entries the viewer never shows are reported\n"
                "on standard error. A pair on which the viewer fails is refused and nothing is\n"
                "written. An existing SOURCE is replaced only when kvhc dump wrote it (its first\n"
                "line says so) or --force is given.\n"
                "Exit status: 0 written, 1 refused, 2 unreadable or unwritable."},
    {.name = "check",
     .operands = kDirectory,
     .output = Output::kNone,
     .flags = kGroups,
     .run = Check,
     .usage = "DIR [--group N]...",
     .summary = "report what the viewer would show wrong, empty or not at all from DIR",
     .details = "Findings go to standard output, one a line, naming the index entry or group.\n"
                "--group N (repeatable) limits the checks to those groups; what concerns the\n"
                "whole help file is always reported.\n"
                "Exit status: 0 clean, 1 problems found, 2 unreadable."},
    {.name = "find",
     .operands = kDirectoryPattern,
     .output = Output::kNone,
     .flags = kFindFlags,
     .run = Find,
     .usage = "DIR PATTERN [-i] [-E]",
     .summary = "search every text the viewer can show for PATTERN",
     .details = "One line a match: GROUP:OPTION:PAGE:LINE: text. OPTION is 0 for the overview\n"
                "and the option's menu number otherwise; PAGE is the page on which the line\n"
                "first appears as the viewer pages the text, LINE its line in the text. Each\n"
                "text is searched once; entries the viewer never shows are not searched.\n"
                "PATTERN is a fixed string matched against the UTF-8 form of each line; -E\n"
                "makes it a regular expression in RE2's syntax (as grep -E's, with \\d, \\pL,\n"
                "(?i) and the like; no backreferences), matched in time linear in the text.\n"
                "-i ignores letter case by Unicode simple case folding, the same with or\n"
                "without -E. Put -- before a PATTERN that starts with -.\n"
                "Exit status, as grep's: 0 found, 1 none found, 2 trouble (a bad or too large\n"
                "regular expression, unreadable files, texts the viewer fails on)."},
    {.name = "export html",
     .operands = kDirectory,
     .output = Output::kRequired,
     .flags = {},
     .run = ExportHtml,
     .usage = "DIR -o OUTDIR",
     .summary = "a static site of DIR's help, every page as the viewer shows it",
     .details = "OUTDIR/index.html lists every group with its command and options; each group's\n"
                "page shows its overview page by page and then its menu, each option linked to\n"
                "its own page. Every screen is 80 x 25 in the PC's colours. The site needs no\n"
                "script and no network, and works from file://. It is written into a new\n"
                "directory beside OUTDIR and put in place when complete; an existing OUTDIR is\n"
                "replaced only when it is empty or holds an earlier export, unchanged, and\n"
                "nothing else, as the export's list of its files (kvhc-export.manifest) shows.\n"
                "Exit status: 0 written, 1 the viewer fails on the help set, 2 unreadable or\n"
                "unwritable."},
    {.name = "export text",
     .operands = kDirectory,
     .output = Output::kOptional,
     .flags = {},
     .run = ExportText,
     .usage = "DIR [-o FILE]",
     .summary = "every text of DIR as the viewer pages it, as plain text",
     .details = "Texts in group and option order; each page is headed by its group, option and\n"
                "page number, and shows rows 1 to 23 of the screen. Standard output unless -o\n"
                "names a file (- for standard output).\n"
                "Exit status: 0 written, 1 the viewer fails on the help set, 2 unreadable or\n"
                "unwritable."},
    {.name = "new",
     .operands = {},
     .output = Output::kRequired,
     .flags = kForce,
     .run = New,
     .usage = "-o SOURCE [--force]",
     .summary = "write the skeleton of a help set: a placeholder for every text",
     .details = "A section for every group's overview and every option of its menu, named as\n"
                "the menus name them, each with a one-line placeholder; it builds and checks\n"
                "clean. An existing SOURCE is replaced only with --force; - writes to standard\n"
                "output.\n"
                "Exit status: 0 written, 2 SOURCE exists or cannot be written."},
    {.name = "block",
     .operands = kOptionalFile,
     .output = Output::kOptional,
     .flags = kBlockFlags,
     .run = Block,
     .usage = "-o FILE [--group N] [--drive 1|2]  |  kvhc block FILE",
     .summary = "write a handover block, or show one field by field",
     .details = "With -o: a block the viewer accepts, for command group N (default 1) and the\n"
                "help files on the current drive (--drive 1, the default) or drive B (2); every\n"
                "other word as a host leaves it at start.\n"
                "With FILE: every field the viewer reads or writes, by name, offset and value,\n"
                "and whether the viewer accepts the block, or why not.\n"
                "Exit status: 0 written or accepted, 1 refused, 2 unreadable or unwritable."},
    {.name = "help",
     .operands = kCommands,
     .output = Output::kNone,
     .flags = {},
     .run = Help,
     .usage = "[COMMAND]",
     .summary = "show the usage of every command, or of one",
     .details = "kvhc COMMAND --help does the same."},
};

std::string Usage() {
  std::string text;
  for (const CommandRow& row : kCommandTable) {
    text += std::string(text.empty() ? "usage: " : "       ") + "kvhc " + std::string(row.name) +
            " " + std::string(row.usage) + "\n";
  }
  text += "       kvhc --help | --version\n\n";
  for (const CommandRow& row : kCommandTable) {
    std::string name(row.name);
    name.resize(13, ' ');
    text += "  " + name + std::string(row.summary) + "\n";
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
  for (const CommandRow& row : kCommandTable) {
    if (row.name == words || row.name.starts_with(std::string(words) + " ")) found.push_back(&row);
  }
  return found;
}

// The row for the command line's first words, and how many words its name takes.
std::pair<const CommandRow*, std::size_t> FindCommand(std::span<const std::string> arguments) {
  if (arguments.size() >= 2) {
    std::vector<const CommandRow*> two = FindCommands(arguments[0] + " " + arguments[1]);
    if (two.size() == 1 && two[0]->name == arguments[0] + " " + arguments[1]) return {two[0], 2};
  }
  for (const CommandRow& row : kCommandTable) {
    if (row.name == arguments[0]) return {&row, 1};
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

// A whole number from `lowest` to `highest`, for an option's value.
std::int16_t NumberOption(const std::string& text, const std::string& option, int lowest,
                          int highest) {
  std::optional<int> value = platform::ParseWholeNumber(text, lowest, highest);
  if (!value) {
    throw UsageError(option + " takes a whole number from " + std::to_string(lowest) + " to " +
                     std::to_string(highest) + ", not '" + text + "'");
  }
  return static_cast<std::int16_t>(*value);
}

std::string ReadSourceFile(const std::string& path) {
  int fd = platform::OpenRegularFileForReading(path);
  std::string text;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    text.reserve(
        std::min<std::uintmax_t>(static_cast<std::uintmax_t>(info.st_size), kMaxSourceBytes) + 1);
  }
  bool read = platform::ReadToEnd(fd, text, kMaxSourceBytes);
  int error = errno;
  ::close(fd);
  if (!read) throw FileError("reading " + path + ": " + std::strerror(error));
  if (text.size() > kMaxSourceBytes) {
    throw FileError(path + " is larger than 16 MiB; that is no help source");
  }
  return text;
}

std::uintmax_t HelpFileSize(const std::filesystem::path& path) {
  int fd = platform::OpenRegularFileForReading(path);
  struct stat info {};
  int status = ::fstat(fd, &info);
  int error = errno;
  ::close(fd);
  if (status != 0) throw FileError("examining " + path.string() + ": " + std::strerror(error));
  return static_cast<std::uintmax_t>(info.st_size);
}

// A message line on `stream`, every name in it shown escaped.
void Say(std::ostream& stream, const std::string& line) {
  stream << platform::Printable(line) << "\n";
}

// The comment that kvhc dump writes as the first line of a source: how it knows its own files.
constexpr std::string_view kDumpComment = "help source written by kvhc dump";

// Whether the file at `path` begins with the line that kvhc dump writes first.
bool WrittenByDump(const std::filesystem::path& path) {
  const std::string first_line = "@# " + std::string(kDumpComment) + "\n";
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return false;
  std::string head(first_line.size(), '\0');
  return platform::ReadFully(fd.get(), head.data(), head.size()) ==
             static_cast<ssize_t>(head.size()) &&
         head == first_line;
}

// Which files already at the -o path a command replaces.
enum class Replaces : std::uint8_t {
  kAny,
  kOnlyWithForce,   // none, unless --force is given
  kOwnOrWithForce,  // only what kvhc dump wrote, unless --force is given
};

// Writes a command's output to the -o path through the one writer for output paths.
void WriteCommandOutput(const Command& command, std::string_view contents, std::ostream& out,
                        Replaces replaces) {
  const platform::OutputPlace place = platform::LocateOutput(command.output.value_or("-"));
  const bool forced = command.Has("--force");
  if (place.kind == platform::OutputKind::kRegularFile && !forced) {
    const std::string name = place.given.string();
    if (replaces == Replaces::kOnlyWithForce) {
      throw FileError(name + " exists; kvhc " + std::string(command.row->name) +
                      " replaces it only with --force; nothing written");
    }
    if (replaces == Replaces::kOwnOrWithForce && !WrittenByDump(place.file)) {
      throw FileError(name +
                      " was not written by kvhc dump (its first line does not say so); "
                      "nothing written: give --force to replace it, or another name");
    }
  }
  platform::WriteOutput(place, contents, out);
}

int Build(const Command& command, std::ostream&, std::ostream& err) {
  const std::string& source = command.operands[0];
  std::string text = ReadSourceFile(source);
  ParsedSource parsed = ParseHelpSource(text);
  for (const Diagnostic& diagnostic : parsed.diagnostics) {
    Say(err, FormatDiagnostic(source, diagnostic));
  }
  if (parsed.HasErrors()) {
    Say(err, "kvhc: " + source + " has errors; nothing written");
    return exit_status::kProblems;
  }
  HelpFiles files = LayOutHelpFiles(parsed.sections);
  std::filesystem::path directory = *command.output;
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error)
    throw FileError("cannot make directory " + directory.string() + ": " + error.message());
  HelpPairPaths paths = FindHelpPair(directory);
  // KV.HLP goes first: a viewer that is running holds KV.HLP open and reads KV.IDX afresh at
  // each lookup, so it sees the old pair whole until the second rename. A build stopped
  // between the two leaves the new KV.HLP, the old KV.IDX and the new index in a temporary,
  // which `check` reports.
  const platform::FileToWrite outputs[] = {
      {.path = paths.help, .contents = files.help_bytes, .only_if_new = false},
      {.path = paths.index, .contents = files.index_text, .only_if_new = false}};
  platform::WriteFilesTogether(outputs);
  return exit_status::kClean;
}

int Dump(const Command& command, std::ostream& out, std::ostream& err) {
  const std::string& directory = command.operands[0];
  HelpPairPaths paths = FindHelpPair(directory);
  HelpIndex index = ReadHelpIndexFile(paths.index);
  platform::RecordFile records(paths.help, format::kRecordLength);
  DumpResult dump = DumpHelpPair(index, records);
  for (const Finding& note : dump.notes) Say(err, FormatFinding(paths, note));
  for (const Finding& error : dump.errors) Say(err, FormatFinding(paths, error));
  if (!dump.errors.empty()) {
    Say(err, "kvhc: the viewer fails on texts of " + directory + "; nothing written");
    return exit_status::kProblems;
  }
  WriteCommandOutput(command, WriteHelpSource(dump.sections, kDumpComment), out,
                     Replaces::kOwnOrWithForce);
  return exit_status::kClean;
}

// The groups of --group N, each one the viewer shows help for.
std::set<std::int16_t> ChosenGroups(const Command& command) {
  std::set<std::int16_t> groups;
  for (const std::string& value : command.Values("--group")) {
    std::int16_t group = NumberOption(value, "--group", data::kFirstGroup, data::kLastGroup);
    if (data::ReturnsToHostAtOnce(group)) {
      throw UsageError("--group " + value + ": the viewer shows no help for group " + value +
                       ", it returns to the host");
    }
    groups.insert(group);
  }
  return groups;
}

// Whether a finding concerns one of `groups`: an entry of one of them, or one of them. What
// concerns the help file as a whole, or an index the viewer cannot read on, always does.
bool Concerns(const Finding& finding, const HelpIndex& index,
              const std::set<std::int16_t>& groups) {
  switch (finding.about) {
    case Finding::About::kGroup:
      return groups.contains(finding.group);
    case Finding::About::kIndexEntry: {
      auto at = static_cast<std::size_t>(finding.entry_number - 1);
      return at >= index.entries.size() || groups.contains(index.entries[at].group);
    }
    case Finding::About::kHelpFile:
      break;
  }
  return true;
}

int Check(const Command& command, std::ostream& out, std::ostream& err) {
  const std::string& directory = command.operands[0];
  std::set<std::int16_t> groups = ChosenGroups(command);
  HelpPairPaths paths = FindHelpPair(directory);
  HelpIndex index = ReadHelpIndexFile(paths.index);
  std::uintmax_t help_size = HelpFileSize(paths.help);
  std::vector<Finding> findings = CheckHelpPair(index, help_size);
  const std::string names[] = {paths.help.filename().string(), paths.index.filename().string()};
  for (const std::string& leftover : platform::LeftoverTemporaries(directory, names)) {
    findings.push_back(HelpFileFinding("a build of this directory did not finish (it left " +
                                       leftover +
                                       "): KV.HLP and KV.IDX may come from different builds; "
                                       "build again"));
  }
  if (!groups.empty()) {
    std::erase_if(findings,
                  [&](const Finding& finding) { return !Concerns(finding, index, groups); });
  }
  for (const Finding& finding : findings) Say(out, FormatFinding(paths, finding));
  if (findings.empty()) return exit_status::kClean;
  out.flush();  // findings that did not arrive fail the command before its summary
  Say(err, "kvhc: " + std::to_string(findings.size()) +
               (findings.size() == 1 ? " problem" : " problems") + " in " + directory);
  return exit_status::kProblems;
}

int Find(const Command& command, std::ostream& out, std::ostream& err) {
  const std::string& directory = command.operands[0];
  LineMatcher matcher(command.operands[1],
                      {.ignore_case = command.Has("-i"), .extended = command.Has("-E")});
  HelpPairPaths paths = FindHelpPair(directory);
  HelpIndex index = ReadHelpIndexFile(paths.index);
  platform::RecordFile records(paths.help, format::kRecordLength);
  FindResult found = FindInHelp(index, records, matcher);
  for (const FindMatch& match : found.matches) out << FormatMatch(match) << "\n";
  out.flush();
  for (const Finding& trouble : found.troubles) Say(err, FormatFinding(paths, trouble));
  if (!found.troubles.empty()) return exit_status::kUsageOrFiles;
  return found.matches.empty() ? exit_status::kProblems : exit_status::kClean;
}

// Every text of the help set in `directory` as the viewer shows it; nothing when the viewer
// fails on the set, which is then reported on `err`.
std::optional<std::vector<ShownGroup>> ShowHelpSet(const std::string& directory,
                                                   std::ostream& err) {
  HelpPairPaths paths = FindHelpPair(directory);
  HelpIndex index = ReadHelpIndexFile(paths.index);
  platform::RecordFile records(paths.help, format::kRecordLength);
  DumpResult dump = DumpHelpPair(index, records);
  for (const Finding& error : dump.errors) Say(err, FormatFinding(paths, error));
  if (!dump.errors.empty()) {
    Say(err, "kvhc: the viewer fails on texts of " + directory + "; nothing written");
    return std::nullopt;
  }
  try {
    return ShowEveryText(directory, index);
  } catch (const ExportError& error) {
    Say(err, "kvhc: " + std::string(error.what()) + "; nothing written");
    return std::nullopt;
  }
}

int ExportHtml(const Command& command, std::ostream&, std::ostream& err) {
  const std::string& directory = command.operands[0];
  std::optional<std::vector<ShownGroup>> groups = ShowHelpSet(directory, err);
  if (!groups) return exit_status::kProblems;
  WriteSite(*command.output, HtmlSite(*groups, directory));
  return exit_status::kClean;
}

int ExportText(const Command& command, std::ostream& out, std::ostream& err) {
  const std::string& directory = command.operands[0];
  std::optional<std::vector<ShownGroup>> groups = ShowHelpSet(directory, err);
  if (!groups) return exit_status::kProblems;
  WriteCommandOutput(command, TextExport(*groups), out, Replaces::kAny);
  return exit_status::kClean;
}

int New(const Command& command, std::ostream& out, std::ostream&) {
  WriteCommandOutput(command, SkeletonSource(), out, Replaces::kOnlyWithForce);
  return exit_status::kClean;
}

int ShowBlock(const std::string& path, std::ostream& out, std::ostream& err) {
  platform::HandoverBlock::FileBytes read;
  try {
    read = platform::HandoverBlock::ReadOnly(path);
  } catch (const platform::HandoverError& error) {
    throw FileError(error.what());
  }
  BlockReport report = ReportBlock(read.bytes, read.file_size);
  out << report.text;
  if (report.fault) {
    Say(out, path + ": the viewer refuses this block: " + *report.fault);
    Say(err, "kvhc: " + path + " is not a handover block the viewer accepts");
    return exit_status::kProblems;
  }
  Say(out, path + ": the viewer accepts this block");
  return exit_status::kClean;
}

int Block(const Command& command, std::ostream& out, std::ostream& err) {
  if (command.operands.empty() == !command.output) {
    throw UsageError("block takes either -o FILE (to write a block) or FILE (to show one)");
  }
  if (!command.output) {
    if (command.Has("--group") || command.Has("--drive")) {
      throw UsageError("--group and --drive go with -o FILE");
    }
    return ShowBlock(command.operands[0], out, err);
  }
  std::int16_t group = 1;
  std::int16_t drive = data::kCurrentDrive;
  if (command.Has("--group")) {
    group = NumberOption(command.Values("--group")[0], "--group", -32768, 32767);
  }
  if (command.Has("--drive"))
    drive =
        NumberOption(command.Values("--drive")[0], "--drive", data::kCurrentDrive, data::kDriveB);
  std::vector<std::uint8_t> bytes = platform::HandoverBlock::Compose(group, drive);
  WriteCommandOutput(command, std::string(bytes.begin(), bytes.end()), out, Replaces::kAny);
  return exit_status::kClean;
}

int Help(const Command& command, std::ostream& out, std::ostream&) {
  if (command.operands.empty()) {
    out << Usage();
    return exit_status::kClean;
  }
  std::string words;
  for (const std::string& operand : command.operands) words += (words.empty() ? "" : " ") + operand;
  std::vector<const CommandRow*> specs = FindCommands(words);
  if (specs.empty()) throw UsageError("no command " + words);
  for (std::size_t i = 0; i < specs.size(); ++i)
    out << (i > 0 ? "\n" : "") << CommandUsage(*specs[i]);
  return exit_status::kClean;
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
