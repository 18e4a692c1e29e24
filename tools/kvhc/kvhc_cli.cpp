#include "tools/kvhc/kvhc_cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/failure.h"
#include "platform/io.h"
#include "tools/kvhc/help_check.h"
#include "tools/kvhc/help_dump.h"
#include "tools/kvhc/help_files.h"
#include "tools/kvhc/help_source.h"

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

// A command line as given: the command, its operands and its -o name.
struct Command {
  std::string name;
  std::vector<std::string> operands;
  std::optional<std::string> output;
};

enum class Output : std::uint8_t {
  kNone,      // -o is refused
  kRequired,  // -o must be given
};

// One row of the command table: how the command line is read and what runs it.
struct CommandSpec {
  std::string_view name;
  std::string_view operand;  // the one operand, as the usage names it
  Output output;
  int (*run)(const Command& command, std::ostream& out, std::ostream& err);
  std::string_view usage;  // the line after "kvhc NAME "
};

int Build(const Command& command, std::ostream& out, std::ostream& err);
int Dump(const Command& command, std::ostream& out, std::ostream& err);
int Check(const Command& command, std::ostream& out, std::ostream& err);

constexpr CommandSpec kCommands[] = {
    {.name = "build",
     .operand = "SOURCE",
     .output = Output::kRequired,
     .run = Build,
     .usage = "SOURCE -o DIR   compile a help source into DIR/KV.HLP and DIR/KV.IDX"},
    {.name = "dump",
     .operand = "DIR",
     .output = Output::kRequired,
     .run = Dump,
     .usage = "DIR -o SOURCE    write the help source of DIR/KV.HLP and DIR/KV.IDX\n"
              "                                  (SOURCE - writes to standard output)"},
    {.name = "check",
     .operand = "DIR",
     .output = Output::kNone,
     .run = Check,
     .usage = "DIR             report what the viewer would show wrong, empty or not\n"
              "                                  at all from DIR/KV.HLP and DIR/KV.IDX"},
};

std::string Usage() {
  std::string text;
  for (const CommandSpec& spec : kCommands) {
    text += std::string(text.empty() ? "usage: " : "       ") + "kvhc " + std::string(spec.name) +
            " " + std::string(spec.usage) + "\n";
  }
  return text +
         "       kvhc --help | --version\n"
         "exit status: 0 clean, 1 problems found or input refused, 2 bad usage or unreadable "
         "files\n";
}

const CommandSpec* FindCommand(std::string_view name) {
  for (const CommandSpec& spec : kCommands) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

Command ParseCommand(const CommandSpec& spec, std::span<const std::string> arguments) {
  Command command{.name = arguments[0], .operands = {}, .output = {}};
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-o" || argument == "--output") {
      if (i + 1 == arguments.size()) throw UsageError(argument + " needs a name after it");
      if (command.output) throw UsageError("more than one " + argument);
      command.output = arguments[++i];
    } else if (argument.size() > 1 && argument.starts_with('-')) {
      throw UsageError("unknown option " + argument);
    } else {
      command.operands.push_back(argument);
    }
  }
  if (command.operands.size() != 1) {
    throw UsageError(command.name + " takes one " + std::string(spec.operand));
  }
  if (spec.output == Output::kRequired && !command.output) {
    throw UsageError(command.name + " needs -o");
  }
  if (spec.output == Output::kNone && command.output) {
    throw UsageError(command.name + " takes no -o");
  }
  return command;
}

std::string ReadSourceFile(const std::string& path) {
  int fd = platform::OpenRegularFileForReading(path);
  std::string text;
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

int Build(const Command& command, std::ostream&, std::ostream& err) {
  const std::string& source = command.operands[0];
  std::string text = ReadSourceFile(source);
  ParsedSource parsed = ParseHelpSource(text);
  for (const Diagnostic& diagnostic : parsed.diagnostics) {
    err << FormatDiagnostic(source, diagnostic) << "\n";
  }
  if (parsed.HasErrors()) {
    err << "kvhc: " << source << " has errors; nothing written\n";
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
  const OutputFile outputs[] = {{.path = paths.help, .contents = files.help_bytes},
                                {.path = paths.index, .contents = files.index_text}};
  WriteFilesTogether(outputs);
  return exit_status::kClean;
}

int Dump(const Command& command, std::ostream& out, std::ostream& err) {
  const std::string& directory = command.operands[0];
  HelpPairPaths paths = FindHelpPair(directory);
  HelpIndex index = ReadHelpIndexFile(paths.index);
  platform::RecordFile records(paths.help, format::kRecordLength);
  DumpResult dump = DumpHelpPair(index, records);
  for (const Finding& note : dump.notes) err << FormatFinding(paths, note) << "\n";
  for (const Finding& error : dump.errors) err << FormatFinding(paths, error) << "\n";
  if (!dump.errors.empty()) {
    err << "kvhc: the viewer fails on texts of " << directory << "; nothing written\n";
    return exit_status::kProblems;
  }
  std::string source = WriteHelpSource(dump.sections, "help source written by kvhc dump");
  if (*command.output == "-") {
    out << source;
  } else {
    const OutputFile outputs[] = {{.path = *command.output, .contents = source}};
    WriteFilesTogether(outputs);
  }
  return exit_status::kClean;
}

int Check(const Command& command, std::ostream& out, std::ostream& err) {
  const std::string& directory = command.operands[0];
  HelpPairPaths paths = FindHelpPair(directory);
  HelpIndex index = ReadHelpIndexFile(paths.index);
  std::uintmax_t help_size = HelpFileSize(paths.help);
  std::vector<Finding> findings = CheckHelpPair(index, help_size);
  const std::string names[] = {paths.help.filename().string(), paths.index.filename().string()};
  for (const std::string& leftover : LeftoverTemporaries(directory, names)) {
    findings.push_back(HelpFileFinding("a build of this directory did not finish (it left " +
                                       leftover +
                                       "): KV.HLP and KV.IDX may come from different builds; "
                                       "build again"));
  }
  for (const Finding& finding : findings) out << FormatFinding(paths, finding) << "\n";
  if (findings.empty()) return exit_status::kClean;
  err << "kvhc: " << findings.size() << (findings.size() == 1 ? " problem" : " problems") << " in "
      << directory << "\n";
  return exit_status::kProblems;
}

}  // namespace

int RunKvhc(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
  try {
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
    const CommandSpec* spec = FindCommand(first);
    if (spec == nullptr) throw UsageError("unknown command " + first);
    return spec->run(ParseCommand(*spec, arguments), out, err);
  } catch (const UsageError& error) {
    err << "kvhc: " << error.what() << "\n" << Usage();
    return exit_status::kUsageOrFiles;
  } catch (const FileError& error) {
    err << "kvhc: " << error.what() << "\n";
    return exit_status::kUsageOrFiles;
  } catch (const platform::RunFailure& failure) {
    err << "kvhc: " << failure.what() << "\n";
    return exit_status::kUsageOrFiles;
  } catch (const std::bad_alloc&) {
    err << "kvhc: out of memory\n";
    return exit_status::kUsageOrFiles;
  }
}

}  // namespace kv::kvhc
