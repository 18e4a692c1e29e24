#include "app/settings.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "app/key_script.h"
#include "data/group_table.h"
#include "format/help_format.h"
#include "platform/drives.h"
#include "platform/whole_number.h"

#ifndef KV_INSTALLED_HELP_DIR
#define KV_INSTALLED_HELP_DIR "../share/kvhelp"
#endif

namespace kv::app {

namespace {

namespace fs = std::filesystem;

bool IsRegularFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

int ParseNumber(std::string_view text, int lowest, int highest, const std::string& what) {
  std::optional<int> value = platform::ParseWholeNumber(text, lowest, highest);
  if (!value) {
    throw UsageError(what + " must be a whole number from " + std::to_string(lowest) + " to " +
                     std::to_string(highest) + ", not '" + std::string(text) + "'");
  }
  return *value;
}

// --colors, KV_COLORS: the name of a colour scheme.
terminal::ColourScheme ParseColourScheme(std::string_view text, const std::string& what) {
  struct NamedScheme {
    std::string_view name;
    terminal::ColourScheme scheme;
  };
  constexpr NamedScheme kSchemes[] = {
      {.name = "legible", .scheme = terminal::ColourScheme::kLegible},
      {.name = "pc", .scheme = terminal::ColourScheme::kPc},
  };
  for (const NamedScheme& named : kSchemes) {
    if (named.name == text) return named.scheme;
  }
  throw UsageError(what + " must be 'legible' or 'pc', not '" + std::string(text) + "'");
}

// KV_LINEAR and the like: 1 turns the switch on; 0 or empty leaves it off.
bool ReadSwitch(const std::optional<std::string>& value, const std::string& what) {
  if (!value || value->empty() || *value == "0") return false;
  if (*value == "1") return true;
  throw UsageError(what + " must be 1 or 0, not '" + *value + "'");
}

std::vector<fs::path> SearchPath(const std::optional<std::string>& path_variable) {
  std::vector<fs::path> directories;
  std::string_view rest = path_variable ? std::string_view(*path_variable) : std::string_view();
  while (path_variable) {
    std::size_t colon = rest.find(':');
    std::string_view part = rest.substr(0, colon);
    directories.emplace_back(part.empty() ? fs::path(".") : fs::path(part));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return directories;
}

bool IsExecutable(const fs::path& path) {
  return ::access(path.c_str(), X_OK) == 0;
}

// --host, KV_HOST: a path must name a program that can be started, so that the user does not
// learn otherwise only on leaving help; a bare name is looked for on PATH.
fs::path ResolveGivenHost(const std::string& program, const std::string& what,
                          const std::optional<std::string>& path_variable,
                          const fs::path& current_directory) {
  if (program.empty()) throw UsageError(what + " must name a program");
  if (program.find('/') != std::string::npos) {
    fs::path path =
        fs::path(program).is_absolute() ? fs::path(program) : current_directory / program;
    std::error_code error;
    if (!fs::exists(path, error)) throw UsageError(what + ": no such program: " + program);
    if (!IsRegularFile(path)) throw UsageError(what + ": not a program: " + program);
    if (!IsExecutable(path)) throw UsageError(what + ": not executable: " + program);
    return path;
  }
  for (const fs::path& directory : SearchPath(path_variable)) {
    fs::path candidate = directory / program;
    if (candidate.is_relative()) candidate = current_directory / candidate;
    if (IsRegularFile(candidate) && IsExecutable(candidate)) return candidate;
  }
  throw UsageError(what + ": no program " + program + " found on PATH");
}

// KV3.EXE in any letter case, in the current directory and then on PATH.
std::optional<fs::path> FindDefaultHost(const std::optional<std::string>& path_variable,
                                        const fs::path& current_directory) {
  if (auto found = FindCaseBlind(current_directory, viewer::kHostProgram)) return found;
  for (const fs::path& directory : SearchPath(path_variable)) {
    fs::path where = directory.is_relative() ? current_directory / directory : directory;
    if (auto found = FindCaseBlind(where, viewer::kHostProgram)) return found;
  }
  return std::nullopt;
}

// A directory of help files, or a help source that the preview compiles in memory.
fs::path PreviewDirectory(const std::string& given, const fs::path& current_directory) {
  if (given.empty()) throw UsageError("--preview must name a directory or a help source");
  fs::path directory = fs::path(given).is_absolute() ? fs::path(given) : current_directory / given;
  std::error_code error;
  if (!fs::is_directory(directory, error) && !fs::is_regular_file(directory, error))
    throw UsageError("--preview: no such directory or help source: " + given);
  return directory;
}

struct ScreenFormatName {
  std::string_view name;
  render::ScreenFormat format;
};
constexpr ScreenFormatName kScreenFormats[] = {
    {.name = "text", .format = render::ScreenFormat::kText},
    {.name = "ansi", .format = render::ScreenFormat::kAnsi},
    {.name = "html", .format = render::ScreenFormat::kHtml},
};

struct Given {
  std::optional<std::string> handover;
  std::optional<std::string> host;
  std::optional<std::string> drive_b;
  std::optional<std::string> pause_ms;
  std::optional<std::string> group;
  std::optional<std::string> colours;
  std::optional<std::string> preview;
  std::optional<std::string> screens;
  std::optional<std::string> keys;
  bool demo = false;
  bool last = false;
  bool linear = false;
  bool help = false;
  bool version = false;
};

Given ReadArguments(const std::vector<std::string_view>& arguments) {
  Given given;
  struct ValueOption {
    std::string_view name;
    std::optional<std::string> Given::*value;
  };
  const ValueOption value_options[] = {
      {.name = "--handover", .value = &Given::handover},
      {.name = "--host", .value = &Given::host},
      {.name = "--drive-b", .value = &Given::drive_b},
      {.name = "--pause-ms", .value = &Given::pause_ms},
      {.name = "--group", .value = &Given::group},
      {.name = "--colors", .value = &Given::colours},
      {.name = "--preview", .value = &Given::preview},
      {.name = "--screens", .value = &Given::screens},
      {.name = "--keys", .value = &Given::keys},
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    if (argument == "--demo") {
      given.demo = true;
      continue;
    }
    if (argument == "--last") {
      given.last = true;
      continue;
    }
    if (argument == "--linear") {
      given.linear = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      given.help = true;
      continue;
    }
    if (argument == "--version") {
      given.version = true;
      continue;
    }
    std::string_view name = argument.substr(0, argument.find('='));
    const ValueOption* option = nullptr;
    for (const ValueOption& candidate : value_options) {
      if (candidate.name == name) option = &candidate;
    }
    if (option == nullptr) {
      if (argument.starts_with("-"))
        throw UsageError("unknown option '" + std::string(argument) + "'");
      throw UsageError("unexpected argument '" + std::string(argument) + "'");
    }
    std::string value;
    if (name.size() < argument.size()) {
      value = std::string(argument.substr(name.size() + 1));
    } else {
      if (i + 1 >= arguments.size()) throw UsageError(std::string(name) + " needs a value");
      value = std::string(arguments[++i]);
    }
    if (given.*(option->value)) throw UsageError(std::string(name) + " is given twice");
    given.*(option->value) = value;
  }
  return given;
}

std::optional<ScreensSettings> ReadScreens(const Given& given) {
  if (!given.screens) {
    if (given.keys) throw UsageError("--keys goes with --screens");
    if (given.last) throw UsageError("--last goes with --screens");
    return std::nullopt;
  }
  ScreensSettings screens;
  const ScreenFormatName* format = nullptr;
  for (const ScreenFormatName& candidate : kScreenFormats) {
    if (candidate.name == *given.screens) format = &candidate;
  }
  if (format == nullptr) {
    throw UsageError("--screens takes text, ansi or html, not '" + *given.screens + "'");
  }
  screens.format = format->format;
  ParsedKeys keys = ParseKeys(given.keys.value_or(""));
  if (keys.fault) {
    throw UsageError("--keys: at character " + std::to_string(keys.fault->position) + ": " +
                     keys.fault->message);
  }
  screens.keys = std::move(keys.keys);
  screens.last_only = given.last;
  return screens;
}

}  // namespace

std::optional<fs::path> FindCaseBlind(const fs::path& directory, std::string_view name) {
  std::optional<fs::path> found = platform::FindIgnoringCase(directory, name);
  if (!found || !IsRegularFile(*found)) return std::nullopt;
  return found;
}

Settings ReadSettings(const std::vector<std::string_view>& arguments,
                      const EnvironmentLookup& environment, const fs::path& current_directory) {
  Given given = ReadArguments(arguments);
  Settings settings;
  if (given.help) {
    settings.mode = Mode::kHelp;
    return settings;
  }
  if (given.version) {
    settings.mode = Mode::kVersion;
    return settings;
  }
  auto option_or_variable =
      [&](const std::optional<std::string>& option, const char* variable,
          const char* option_name) -> std::optional<std::pair<std::string, std::string>> {
    if (option) return std::make_pair(*option, std::string(option_name));
    if (auto value = environment(variable)) return std::make_pair(*value, std::string(variable));
    return std::nullopt;
  };

  if (given.demo && given.preview) throw UsageError("--demo and --preview: give one of them");
  if (given.demo || given.preview) {
    settings.mode = given.demo ? Mode::kDemo : Mode::kPreview;
    const std::string what = given.demo ? "--demo" : "--preview";
    if (given.handover)
      throw UsageError(what + " runs on a handover block of its own: leave out --handover");
    if (given.host) throw UsageError(what + " starts no host: leave out --host");
    if (given.preview)
      settings.preview_directory = PreviewDirectory(*given.preview, current_directory);
    if (given.group) {
      // Only the groups that have a command group: a preview's block is made here, not
      // given by a host.
      settings.demo_group = static_cast<std::int16_t>(
          ParseNumber(*given.group, data::kFirstGroup, data::kLastGroup, "--group"));
    }
  } else {
    if (given.group) throw UsageError("--group goes with --demo or --preview");
    auto handover = option_or_variable(given.handover, "KV_HANDOVER", "--handover");
    if (!handover || handover->first.empty()) {
      throw UsageError(
          "no handover block: give --handover FILE or set KV_HANDOVER (or try --demo)");
    }
    settings.handover_path = handover->first;
    std::optional<std::string> path_variable = environment("PATH");
    if (auto host = option_or_variable(given.host, "KV_HOST", "--host")) {
      settings.host_path =
          ResolveGivenHost(host->first, host->second, path_variable, current_directory);
      settings.host_name = host->first;
    } else {
      settings.host_path = FindDefaultHost(path_variable, current_directory);
      if (settings.host_path) settings.host_name = settings.host_path->string();
    }
  }
  settings.screens = ReadScreens(given);
  if (settings.screens && given.linear) {
    throw UsageError("--screens takes no terminal: leave out --linear");
  }
  settings.linear = given.linear || ReadSwitch(environment("KV_LINEAR"), "KV_LINEAR");

  // Drive B is like a floppy drive: a directory that is missing when it is used is a drive
  // that is not ready, which the viewer reports, so only an empty name is refused here.
  if (auto drive_b = option_or_variable(given.drive_b, "KV_DRIVE_B", "--drive-b")) {
    if (drive_b->first.empty()) throw UsageError(drive_b->second + " must name a directory");
    settings.drive_b = fs::path(drive_b->first);
  }
  if (auto pause = option_or_variable(given.pause_ms, "KV_PAUSE_MS", "--pause-ms")) {
    settings.pause_ms = ParseNumber(pause->first, 0, kLongestPauseMs, pause->second);
  }
  if (auto colours = option_or_variable(given.colours, "KV_COLORS", "--colors")) {
    settings.colour_scheme = ParseColourScheme(colours->first, colours->second);
  }
  std::optional<std::string> no_colour = environment("NO_COLOR");
  settings.no_colour = no_colour && !no_colour->empty();
  settings.terminal_type = environment("TERM").value_or("");
  return settings;
}

std::optional<fs::path> FindSampleHelp(const fs::path& program_path) {
  fs::path directory = program_path.parent_path();
  for (const fs::path& candidate : {directory / ".." / "help", directory / KV_INSTALLED_HELP_DIR}) {
    if (FindCaseBlind(candidate, format::kHelpFileName) &&
        FindCaseBlind(candidate, format::kIndexFileName)) {
      return candidate.lexically_normal();
    }
  }
  return std::nullopt;
}

std::string UsageText() {
  std::string text =
      R"(Usage: kvhelp --handover FILE [--host PROGRAM] [--drive-b DIR] [--pause-ms N]
                     [--colors SCHEME] [--linear]
       kvhelp --preview DIR|SOURCE [--group N] [--drive-b DIR] [--pause-ms N] [--colors SCHEME]
                     [--linear]
       kvhelp --demo [--group N] [--drive-b DIR] [--pause-ms N] [--colors SCHEME] [--linear]
       kvhelp --screens FORMAT [--keys KEYS] [--last] (--handover FILE | --preview DIR|SOURCE |
              --demo) [--group N] [--host PROGRAM] [--drive-b DIR] [--pause-ms N]
       kvhelp --help | --version

KORVELIN's context help, in a terminal of 80 x 25. The host starts kvhelp on its handover
block; kvhelp shows the help of the host's command group, and on leaving sets ReturnFlag in
the block and starts the host program again.

Options (each may instead come from the environment variable named after it):
  --handover FILE   the host's handover block (KV_HANDOVER), a file kvhelp can read and
                    write
  --host PROGRAM    the program started on leaving (KV_HOST): a path to an executable file,
                    or a name looked for on PATH; by default KV3.EXE, looked for in any
                    letter case in the current directory, then on PATH
  --drive-b DIR     the directory that stands for drive B (KV_DRIVE_B)
  --pause-ms N      the pause after an error message, 0 to 60000 (KV_PAUSE_MS; @PAUSE@)
  --colors SCHEME   legible (the default): key names black on the PC's grey, explanations
                    in the PC's blue, legible in 256, 16 or 8 colours and through tmux;
                    pc: the PC's palette as it is, explanations white on grey (KV_COLORS)
  --linear          plain lines instead of a screen, for screen readers, braille displays,
                    terminals without cursor addressing and logs: at each key wait the
                    rows that changed, then the keys that answer, named plainly; no escape
                    sequence is written (KV_LINEAR=1). Chosen by itself, and said so, when
                    TERM is unset, empty or a terminal that cannot move its cursor (dumb)
  --preview DIR     show the help set in DIR (KV.HLP and KV.IDX, any letter case), or a help
  --preview SOURCE  source compiled in memory (nothing written), on a handover block of its
                    own; leaving ends kvhelp instead of starting a host
  --demo            the same for the sample help set installed with kvhelp
  --group N         with --preview or --demo, the command group shown, 1 to 18 (default 1)
  --help            show this text
  --version         show the version

Screens, for reviewing help without a terminal:
  --screens FORMAT  run the viewer headless and print the screen at every key wait, in the
                    order of the waits: text (25 lines of 80 columns, screens separated by a
                    line holding only a form feed), ansi (the same with colours, for less -R)
                    or html (one self-contained page)
  --keys KEYS       the keys typed, one at each wait: characters stand for themselves;
                    <esc> <enter> <space> <tab> <bs> <f1>...<f10> <up> <down> <left> <right>,
                    and <lt> for '<'. The run ends when the keys are used up or help is left
  --last            print only the final screen
  A screens run on --handover FILE writes nothing into the block and starts no host: it
  says on standard error which host leaving help would start. The pause takes no time.

NO_COLOR set to anything but empty draws without colour, whatever the scheme. Keys: Escape
returns to the host, the space bar goes on to the options, Enter pages, 1 to 9 pick an option
(letters pick options 10 and up, in a menu that has them); at an error prompt any key goes on.
Ctrl-C leaves help from every prompt, the error prompts too, and starts the host as Escape
does. SIGTERM, SIGHUP and SIGQUIT end kvhelp without starting the host and without writing
ReturnFlag. A terminal smaller than 80 x 25 shows a notice until it is larger; meanwhile Escape
returns to the host and other keys do nothing.

Exit status: 0 done (a preview or screens run included); 1 a failure during the run; 2 bad
usage or a refused handover block; 127 the host program could not be started.
)";
  text.replace(text.find("@PAUSE@"), 7, std::to_string(viewer::kDefaultPauseMs));
  return text;
}

}  // namespace kv::app
