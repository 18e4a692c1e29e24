#include "tools/kvhc/kvhc_cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/failure.h"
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

constexpr std::string_view kUsage =
    "usage: kvhc build SOURCE -o DIR   compile a help source into DIR/KV.HLP and DIR/KV.IDX\n"
    "       kvhc dump DIR -o SOURCE    write the help source of DIR/KV.HLP and DIR/KV.IDX\n"
    "                                  (SOURCE - writes to standard output)\n"
    "       kvhc check DIR             report what the viewer would show wrong, empty or not\n"
    "                                  at all from DIR/KV.HLP and DIR/KV.IDX\n"
    "       kvhc --help | --version\n"
    "exit status: 0 clean, 1 problems found or input refused, 2 bad usage or unreadable "
    "files\n";

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Command {
  std::string name;
  std::string input;
  std::optional<std::string> output;
};

Command ParseCommand(std::span<const std::string> arguments) {
  Command command{.name = arguments[0], .input = {}, .output = {}};
  std::vector<std::string> inputs;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-o" || argument == "--output") {
      if (i + 1 == arguments.size()) throw UsageError(argument + " needs a name after it");
      if (command.output) throw UsageError("more than one " + argument);
      command.output = arguments[++i];
    } else if (argument.size() > 1 && argument.starts_with('-')) {
      throw UsageError("unknown option " + argument);
    } else {
      inputs.push_back(argument);
    }
  }
  if (inputs.size() != 1)
    throw UsageError(command.name + " takes one " + (command.name == "build" ? "SOURCE" : "DIR"));
  command.input = inputs[0];
  bool wants_output = command.name != "check";
  if (wants_output && !command.output) throw UsageError(command.name + " needs -o");
  if (!wants_output && command.output) throw UsageError("check takes no -o");
  return command;
}

std::string ReadSourceFile(const std::string& path) {
  int fd = -1;
  try {
    fd = platform::OpenRegularFileForReading(path);
  } catch (const platform::RunFailure& failure) {
    throw FileError(failure.what());
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int error = errno;
      ::close(fd);
      throw FileError("reading " + path + ": " + std::strerror(error));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > kMaxSourceBytes) {
      ::close(fd);
      throw FileError(path + " is larger than 16 MiB; that is no help source");
    }
  }
  ::close(fd);
  return text;
}

std::uintmax_t HelpFileSize(const std::filesystem::path& path) {
  try {
    int fd = platform::OpenRegularFileForReading(path);
    struct stat info {};
    int status = ::fstat(fd, &info);
    int error = errno;
    ::close(fd);
    if (status != 0) throw FileError("examining " + path.string() + ": " + std::strerror(error));
    return static_cast<std::uintmax_t>(info.st_size);
  } catch (const platform::RunFailure& failure) {
    throw FileError(failure.what());
  }
}

int Build(const Command& command, std::ostream& err) {
  std::string text = ReadSourceFile(command.input);
  ParsedSource parsed = ParseHelpSource(text);
  for (const Diagnostic& diagnostic : parsed.diagnostics) {
    err << FormatDiagnostic(command.input, diagnostic) << "\n";
  }
  if (parsed.HasErrors()) {
    err << "kvhc: " << command.input << " has errors; nothing written\n";
    return exit_status::kProblems;
  }
  HelpFiles files = LayOutHelpFiles(parsed.sections);
  std::filesystem::path directory = *command.output;
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error)
    throw FileError("cannot make directory " + directory.string() + ": " + error.message());
  HelpPairPaths paths = FindHelpPair(directory);
  const OutputFile outputs[] = {{.path = paths.help, .contents = files.help_bytes},
                                {.path = paths.index, .contents = files.index_text}};
  WriteFilesTogether(outputs);
  return exit_status::kClean;
}

int Dump(const Command& command, std::ostream& out, std::ostream& err) {
  HelpPairPaths paths = FindHelpPair(command.input);
  HelpIndex index = ReadHelpIndexFile(paths.index);
  std::optional<platform::RecordFile> records;
  try {
    records.emplace(paths.help, format::kRecordLength);
  } catch (const platform::RunFailure& failure) {
    throw FileError(failure.what());
  }
  DumpResult dump;
  try {
    dump = DumpHelpPair(index, *records);
  } catch (const platform::RunFailure& failure) {
    throw FileError(failure.what());
  }
  for (const Finding& note : dump.notes) err << FormatFinding(paths, note) << "\n";
  for (const Finding& error : dump.errors) err << FormatFinding(paths, error) << "\n";
  if (!dump.errors.empty()) {
    err << "kvhc: the viewer fails on texts of " << command.input << "; nothing written\n";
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
  HelpPairPaths paths = FindHelpPair(command.input);
  HelpIndex index = ReadHelpIndexFile(paths.index);
  std::uintmax_t help_size = HelpFileSize(paths.help);
  std::vector<Finding> findings = CheckHelpPair(index, help_size);
  for (const Finding& finding : findings) out << FormatFinding(paths, finding) << "\n";
  if (findings.empty()) return exit_status::kClean;
  err << "kvhc: " << findings.size() << (findings.size() == 1 ? " problem" : " problems") << " in "
      << command.input << "\n";
  return exit_status::kProblems;
}

}  // namespace

int RunKvhc(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
  try {
    if (arguments.empty()) throw UsageError("no command given");
    const std::string& first = arguments[0];
    if (first == "--help" || first == "-h") {
      out << kUsage;
      return exit_status::kClean;
    }
    if (first == "--version") {
      out << "kvhc " KV_VERSION "\n";
      return exit_status::kClean;
    }
    if (first != "build" && first != "dump" && first != "check") {
      throw UsageError("unknown command " + first);
    }
    Command command = ParseCommand(arguments);
    if (command.name == "build") return Build(command, err);
    if (command.name == "dump") return Dump(command, out, err);
    return Check(command, out, err);
  } catch (const UsageError& error) {
    err << "kvhc: " << error.what() << "\n" << kUsage;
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
