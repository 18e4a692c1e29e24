// kvhc build: a help source compiled into KV.HLP and KV.IDX, both replaced together.
#include "tools/kvhc/command.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/failure.h"
#include "platform/files_together.h"
#include "platform/io.h"
#include "tools/kvhc/help_files.h"
#include "tools/kvhc/help_source.h"

namespace kv::kvhc {

namespace {

constexpr std::string_view kSource[] = {"SOURCE"};
constexpr Flag kWatch[] = {{.name = "--watch", .value = {}, .repeatable = false}};

// One build of the source `operand` (- for standard input) into `directory`: the diagnostics on
// `err`, the pair written only when the source has no errors. Its exit status.
int BuildOnce(const std::string& operand, const std::filesystem::path& directory,
              std::ostream& err) {
  const std::string source = InputName(operand);
  std::string text = ReadSourceFile(operand);
  ParsedSource parsed = ParseHelpSource(text);
  for (const Diagnostic& diagnostic : parsed.diagnostics) {
    Say(err, FormatDiagnostic(source, diagnostic));
  }
  if (parsed.HasErrors()) {
    Say(err, "kvhc: " + source + " has errors; nothing written");
    return exit_status::kProblems;
  }
  HelpFiles files = LayOutHelpFiles(parsed.sections);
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
      {.path = paths.help, .contents = files.help_bytes, .produce = {}, .only_if_new = false},
      {.path = paths.index, .contents = files.index_text, .produce = {}, .only_if_new = false}};
  platform::WriteFilesTogether(outputs);
  return exit_status::kClean;
}

// Builds, then builds again each time the source is saved (written and closed, or renamed
// into place, as editors save), until a signal ends kvhc. The kernel's file change notification
// wakes it; between saves it waits without using the processor.
[[noreturn]] void Watch(const std::string& source, const std::filesystem::path& directory,
                        std::ostream& err) {
  const std::filesystem::path path(source);
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  const std::string name = path.filename().string();
  platform::UniqueFd watch(::inotify_init1(IN_CLOEXEC));
  if (!watch || ::inotify_add_watch(watch.get(), folder.c_str(),
                                    IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR) < 0) {
    throw FileError("cannot watch " + folder.string() + " for " + source + ": " +
                    std::strerror(errno));
  }
  for (;;) {
    try {
      if (BuildOnce(source, directory, err) == exit_status::kClean) {
        Say(err, "kvhc: built " + source + " into " + directory.string());
      }
    } catch (const FileError& error) {
      Say(err, "kvhc: " + std::string(error.what()));
    } catch (const platform::RunFailure& failure) {
      Say(err, "kvhc: " + std::string(failure.what()));
    }
    Say(err, "kvhc: watching " + source + " (interrupt to end)");
    err.flush();
    // Waits for a save of the source; the events of one read are one save.
    for (bool saved = false; !saved;) {
      alignas(inotify_event) char events[4096];
      const ssize_t got = ::read(watch.get(), events, sizeof events);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) throw FileError("cannot watch " + source + ": " + std::strerror(errno));
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && name == event->name) saved = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }
}

int Build(const Command& command, std::ostream&, std::ostream& err) {
  const std::string& source = command.operands[0];
  if (*command.output == "-") {
    throw UsageError(
        "build writes two files into a directory: -o - (standard output) cannot "
        "take them");
  }
  if (command.Has("--watch")) {
    if (source == kStandardInput) {
      throw UsageError("--watch watches a source file for saves: standard input has none");
    }
    Watch(source, *command.output, err);
  }
  return BuildOnce(source, *command.output, err);
}

}  // namespace

const CommandRow kBuildCommand = {
    .name = "build",
    .operands = kSource,
    .output = Output::kRequired,
    .flags = kWatch,
    .run = Build,
    .usage = "SOURCE -o DIR [--watch]",
    .summary = "compile a help source into DIR/KV.HLP and DIR/KV.IDX",
    .details =
        "SOURCE - reads the source from standard input. Diagnostics go to standard error\n"
        "as FILE:LINE:COL: error: ...; on any error nothing is written. DIR is made if\n"
        "missing; both files are written beside their places and renamed in only when\n"
        "both are complete.\n"
        "--watch builds again every time SOURCE is saved, printing the diagnostics each\n"
        "time, until interrupted; a save with errors leaves DIR as it was.\n"
        "Exit status: 0 built, 1 the source has errors, 2 unreadable or unwritable."};

}  // namespace kv::kvhc
