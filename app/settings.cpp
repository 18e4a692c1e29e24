#include "app/settings.h"

#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <span>
#include <system_error>

#include "app/key_script.h"
#include "data/group_table.h"
#include "helpset/format.h"
#include "pc/drives.h"
#include "system/command_line.h"
#include "system/whole_number.h"

#ifndef KV_INSTALLED_HELP_DIR
// Taken from the program's own directory by FindSampleHelp. A build may define an absolute path
// instead, which then replaces that directory when the two are joined.
#define KV_INSTALLED_HELP_DIR "../share/kvhelp"
#endif

namespace kv::app {

namespace {

namespace fs = std::filesystem;

// With the error code overload, a path that is missing or cannot be examined gives false and not
// an exception. Symbolic links are followed.
bool IsRegularFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

int ParseNumber(std::string_view text, int lowest, int highest, const std::string& what) {
  std::optional<int> value = system::ParseWholeNumber(text, lowest, highest);
  if (!value) {
    throw UsageError(what + " must be a whole number from " + std::to_string(lowest) + " to " +
                     std::to_string(highest) + ", not '" + std::string(text) + "'");
  }
  return *value;
}

// KV_LINEAR and the like: 1 turns the switch on; 0 or empty leaves it off.
bool ReadSwitch(const std::optional<std::string>& value, const std::string& what) {
  // Unset, empty and 0 all mean off, while a word such as "yes" is refused and not guessed at.
  if (!value || value->empty() || *value == "0") return false;
  if (*value == "1") return true;
  throw UsageError(what + " must be 1 or 0, not '" + *value + "'");
}

// An empty part of PATH stands for the current directory: "/a::/b" gives /a, "." and /b. An unset
// variable gives no directories at all, whereas one that is set but empty gives ".".
std::vector<fs::path> SearchPath(const std::optional<std::string>& path_variable) {
  std::vector<fs::path> directories;
  std::string_view rest = path_variable ? std::string_view(*path_variable) : std::string_view();
  while (path_variable) {
    std::size_t colon = rest.find(':');
    std::string_view part = rest.substr(0, colon);
    directories.emplace_back(part.empty() ? fs::path(".") : fs::path(part));
    // The loop's condition does not change, so this is the way out. It comes after the part is
    // stored, which keeps the last directory, the one with no colon behind it.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return directories;
}

// X_OK on a directory means it may be searched, so this alone does not tell a program from a
// directory; callers test IsRegularFile as well. access() goes by the real user and group, not the
// effective ones.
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
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) throw UsageError(what + ": no such program: " + program);
    if (!fs::is_regular_file(status)) throw UsageError(what + ": not a program: " + program);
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
    // A relative PATH entry is taken from `current_directory` as passed in, not from wherever the
    // process happens to be.
    fs::path where = directory.is_relative() ? current_directory / directory : directory;
    if (auto found = FindCaseBlind(where, viewer::kHostProgram)) return found;
  }
  return std::nullopt;
}

// A directory of help files, or a help source that the preview compiles in memory. A path
// relative to the current directory stays as given, so that messages name it as kvhc does.
fs::path PreviewPath(const std::string& given, const fs::path& current_directory) {
  if (given.empty()) throw UsageError("--preview must name a directory or a help source");
  if (given == kStandardInput) return given;  // a help source read from standard input
  const bool as_given = fs::path(given).is_absolute() || current_directory == ".";
  fs::path path = as_given ? fs::path(given) : current_directory / given;
  std::error_code error;
  if (!fs::is_directory(path, error) && !fs::is_regular_file(path, error))
    throw UsageError("--preview: no such directory or help source: " + given);
  return path;
}

// What the command line gave, each value as written; a switch given holds "".
struct Given {
  std::optional<std::string> handover;
  std::optional<std::string> host;
  std::optional<std::string> drive_b;
  std::optional<std::string> pause_ms;
  std::optional<std::string> colours;
  std::optional<std::string> linear;
  std::optional<std::string> glyphs;
  std::optional<std::string> preview;
  std::optional<std::string> po;
  std::optional<std::string> watch;
  std::optional<std::string> watch_log;
  std::optional<std::string> demo;
  std::optional<std::string> lang;
  std::optional<std::string> group;
  std::optional<std::string> screens;
  std::optional<std::string> keys;
  std::optional<std::string> last;
  std::optional<std::string> help;
  std::optional<std::string> version;
  std::optional<std::string> option_table;
};

constexpr std::string_view kSchemeNames[] = {"legible", "pc"};
constexpr std::string_view kFormatNames[] = {"text", "ansi", "html"};
constexpr std::string_view kGlyphNames[] = {"ascii", "utf8"};

// One of kvhelp's options: how it is written, where its value is kept, the variable that
// stands in for it, what its value may be, what it is without either, and its line of --help.
// The reading of the command line, the checks of the values, the defaults and the usage text
// are all made from these rows.
struct OptionRow {
  std::string_view option;  // "--pause-ms"
  // Doubles as the row's key: Row finds a row by this member pointer, so each field belongs to one
  // row.
  std::optional<std::string> Given::*given;
  char short_option = 0;                           // 'h'; 0: none
  std::string_view variable = {};                  // "KV_PAUSE_MS"; empty: none
  std::string_view value = {};                     // what the value is called; empty: a switch
  // Equal bounds mean that the value is no number, so a range needs at least two values.
  int lowest = 0;                                  // a whole number from `lowest` to
  int highest = 0;                                 //   `highest`, where lowest < highest
  // A row with neither range nor choices takes free text, such as a path. Its value must not go to
  // CheckedValue, which would find no match and throw.
  std::span<const std::string_view> choices = {};  // else one of these names, if any
  // Kept as text so that it passes the same check as a typed value and can be printed unchanged.
  std::string_view default_value = {};             // as written; empty: none
  std::string_view help = {};                      // one line of --help
  // Affects the printed texts only: a hidden option is still declared to the parser and accepted.
  bool hidden = false;                             // left out of --help
};

// clang-format off
constexpr OptionRow kOptionTable[] = {
    {.option = "--handover", .given = &Given::handover, .variable = "KV_HANDOVER",
     .value = "FILE", .help = "the host's handover block, a file kvhelp reads and writes"},
    {.option = "--host", .given = &Given::host, .variable = "KV_HOST", .value = "PROGRAM",
     .default_value = viewer::kHostProgram,
     .help = "the program started on leaving: a path, or a name on PATH"},
    {.option = "--drive-b", .given = &Given::drive_b, .variable = "KV_DRIVE_B", .value = "DIR",
     .help = "the directory that stands for drive B (else not ready)"},
    {.option = "--pause-ms", .given = &Given::pause_ms, .variable = "KV_PAUSE_MS", .value = "N",
     .lowest = 0, .highest = kLongestPauseMs, .default_value = "1500",
     .help = "the pause after an error message, in milliseconds"},
    {.option = "--colors", .given = &Given::colours, .variable = "KV_COLORS", .value = "SCHEME",
     .choices = kSchemeNames, .default_value = "legible",
     .help = "how the key legends look (see Colours below)"},
    {.option = "--linear", .given = &Given::linear, .variable = "KV_LINEAR",
     .help = "plain lines instead of a screen (see Linear mode below)"},
    {.option = "--glyphs", .given = &Given::glyphs, .variable = "KV_GLYPHS", .value = "SET",
     .choices = kGlyphNames, .help = "ascii or utf8 glyphs, whatever the locale says"},
    {.option = "--preview", .given = &Given::preview, .value = "DIR|SOURCE",
     .help = "the help set in DIR, or a SOURCE built in memory; no host"},
    {.option = "--po", .given = &Given::po, .value = "FILE",
     .help = "with a previewed source: as the PO file FILE translates it"},
    {.option = "--watch", .given = &Given::watch,
     .help = "with --preview: shown anew at every save, on the same page"},
    {.option = "--watch-log", .given = &Given::watch_log, .value = "FILE",
     .help = "with --watch: add what every save brought to FILE"},
    {.option = "--demo", .given = &Given::demo,
     .help = "the same for the sample help set installed with kvhelp"},
    {.option = "--lang", .given = &Given::lang, .variable = "KV_LANG", .value = "LANG",
     .help = "with --demo: the sample set's language (en, de)"},
    {.option = "--group", .given = &Given::group, .value = "N", .lowest = data::kFirstGroup,
     .highest = data::kLastGroup, .default_value = "1",
     .help = "with --preview or --demo: the command group shown"},
    {.option = "--screens", .given = &Given::screens, .value = "FORMAT", .choices = kFormatNames,
     .help = "no terminal: print the screen at every key wait"},
    {.option = "--keys", .given = &Given::keys, .value = "KEYS",
     .help = "with --screens: the keys typed, one at each wait"},
    {.option = "--last", .given = &Given::last,
     .help = "with --screens: print only the final screen"},
    {.option = "--help", .given = &Given::help, .short_option = 'h', .help = "show this text"},
    {.option = "--version", .given = &Given::version, .help = "show the version"},
    {.option = "--option-table", .given = &Given::option_table,
     .help = "the rows of this table, for the tests of the docs", .hidden = true},
};
// clang-format on

constexpr const OptionRow& Row(std::optional<std::string> Given::*given) {
  // Found by comparing member pointers. In a constant expression, as in the static_assert below, a
  // field without a row stops the build, since the throw cannot be evaluated there; at run time it
  // throws.
  for (const OptionRow& row : kOptionTable) {
    if (row.given == given) return row;
  }
  throw std::logic_error("an option without a row");
}

// The digits of a default, read at compile time.
constexpr int Digits(std::string_view text) {
  // The text must hold digits only, as there is no sign or range handling: "1500" builds up as 1,
  // 15, 150, 1500.
  int value = 0;
  for (char digit : text) value = value * 10 + (digit - '0');
  return value;
}
// The viewer's own default pause (a headless run's, a test's) is the table's.
static_assert(Digits(Row(&Given::pause_ms).default_value) == viewer::kDefaultPauseMs);

// "a, b or c", each name between `quote`s.
std::string Listed(std::span<const std::string_view> names, std::string_view quote) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The separator goes before each name but the first, and the last one gets " or ": text, ansi
    // and html come out as "text, ansi or html", and two names as "legible or pc".
    text += i == 0 ? "" : i + 1 == names.size() ? " or " : ", ";
    text += std::string(quote) + std::string(names[i]) + std::string(quote);
  }
  return text;
}

// What a row's value may be, as --help and the docs say it: "0 to 60000", "legible or pc".
std::string RangeText(const OptionRow& row) {
  // A row with neither range nor choices ends in an empty string, which UsageText takes as nothing
  // to say.
  if (row.lowest < row.highest) {
    return std::to_string(row.lowest) + " to " + std::to_string(row.highest);
  }
  return Listed(row.choices, "");
}

// The value of a row's option or variable (`what` names where it came from), checked against
// the row's range or choices: a number, or the index of the choice.
int CheckedValue(const OptionRow& row, std::string_view text, const std::string& what) {
  if (row.lowest < row.highest) return ParseNumber(text, row.lowest, row.highest, what);
  // The match is exact, letter case included: "pc" gives 1, "PC" is refused.
  for (std::size_t i = 0; i < row.choices.size(); ++i) {
    if (row.choices[i] == text) return static_cast<int>(i);
  }
  throw UsageError(what + " must be " + Listed(row.choices, "'") + ", not '" + std::string(text) +
                   "'");
}

// A row's default, as the row writes it and checks it.
int DefaultValue(const OptionRow& row) {
  // For rows that have a default only: an empty one, as --screens has, would match no choice and
  // throw.
  return CheckedValue(row, row.default_value, std::string(row.option));
}

Given ReadArguments(const std::vector<std::string_view>& arguments) {
  std::vector<system::OptionDeclaration> declarations;
  declarations.reserve(std::size(kOptionTable));
  for (const OptionRow& row : kOptionTable) {
    declarations.push_back({.long_name = row.option,
                            .short_name = row.short_option,
                            .takes_value = !row.value.empty(),
                            .repeatable = row.value.empty()});
  }
  system::CommandLine line;
  try {
    line = system::ReadCommandLine(std::span<const std::string_view>(arguments), declarations);
  } catch (const system::CommandLineError& error) {
    throw UsageError(error.what());
  }
  if (!line.operands.empty()) throw UsageError("extra operand '" + line.operands[0] + "'");
  Given given;
  for (const system::GivenOption& option : line.options) {
    given.*(kOptionTable[option.option].given) = option.value;
  }
  return given;
}

std::optional<ScreensSettings> ReadScreens(const Given& given) {
  // Without --screens, its companions are refused and not silently ignored.
  if (!given.screens) {
    if (given.keys) throw UsageError("--keys goes with --screens");
    if (given.last) throw UsageError("--last goes with --screens");
    return std::nullopt;
  }
  // In the order of kFormatNames: "html" is at position 2 there and so picks kHtml here.
  constexpr render::ScreenFormat kFormats[] = {
      render::ScreenFormat::kText, render::ScreenFormat::kAnsi, render::ScreenFormat::kHtml};
  static_assert(std::size(kFormats) == std::size(kFormatNames));
  ScreensSettings screens;
  screens.format = kFormats[CheckedValue(Row(&Given::screens), *given.screens, "--screens")];
  // Without --keys the script is empty, which is valid. A fault carries the position of the
  // character at which parsing stopped making sense, and the message passes it on.
  ParsedKeys keys = ParseKeys(given.keys.value_or(""));
  if (keys.fault) {
    throw UsageError("--keys: at character " + std::to_string(keys.fault->position) + ": " +
                     keys.fault->message);
  }
  screens.keys = std::move(keys.keys);
  screens.last_only = given.last.has_value();
  return screens;
}

}  // namespace

std::optional<fs::path> FindCaseBlind(const fs::path& directory, std::string_view name) {
  std::optional<fs::path> found = pc::FindIgnoringCase(directory, name);
  if (!found || !IsRegularFile(*found)) return std::nullopt;
  return found;
}

namespace {

// Where a setting comes from: its option, else its variable.
class SettingSources {
 public:
  SettingSources(const Given& given, const EnvironmentLookup& environment)
      : given_(given), environment_(environment) {}
  const Given& given() const { return given_; }
  std::optional<std::string> Variable(std::string_view name) const {
    return environment_(std::string(name).c_str());
  }
  // The value of a row's option, else of its variable, and the name of where it came from.
  std::optional<std::pair<std::string, std::string>> Of(
      std::optional<std::string> Given::*field) const {
    const OptionRow& row = Row(field);
    if (const std::optional<std::string>& option = given_.*field) {
      return std::make_pair(*option, std::string(row.option));
    }
    if (row.variable.empty()) return std::nullopt;
    if (auto value = Variable(row.variable))
      return std::make_pair(*value, std::string(row.variable));
    return std::nullopt;
  }

 private:
  const Given& given_;
  const EnvironmentLookup& environment_;
};

// A language as a translation's directory is named: two or three letters, perhaps a country
// ("de", "pt_BR"); nothing for anything else, which names no translation.
std::optional<std::string> LanguageName(std::string_view text) {
  const std::size_t letters = std::min(text.find('_'), text.size());
  auto all_letters = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
  };
  if (letters < 2 || letters > 3 || !all_letters(text.substr(0, letters))) return std::nullopt;
  if (letters < text.size() &&
      (text.size() != letters + 3 || !all_letters(text.substr(letters + 1))))
    return std::nullopt;
  return std::string(text);
}

// The languages the user reads, in gettext's order: the locale of messages is LC_ALL, else
// LC_MESSAGES, else LANG (the first set and not empty); in the C locale (C, C.UTF-8, POSIX, or
// none) it is English alone and LANGUAGE is not read; otherwise LANGUAGE, a list separated by
// colons, comes first where it is set and not empty. Each is tried as language_COUNTRY, then as
// the language alone; ".codeset" and "@modifier" are dropped.
std::vector<std::string> LocaleLanguages(const SettingSources& sources) {
  std::string locale;
  for (std::string_view name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (std::optional<std::string> value = sources.Variable(name); value && !value->empty()) {
      locale = *value;
      break;
    }
  }
  if (locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.")) return {};
  std::string list = locale;
  if (std::optional<std::string> language = sources.Variable("LANGUAGE");
      language && !language->empty()) {
    list = *language;
  }
  std::vector<std::string> languages;
  for (std::size_t at = 0; at <= list.size();) {
    const std::size_t end = std::min(list.find(':', at), list.size());
    std::string_view entry = std::string_view(list).substr(at, end - at);
    at = end + 1;
    entry = entry.substr(0, std::min(entry.find_first_of(".@"), entry.size()));
    const std::optional<std::string> whole = LanguageName(entry);
    if (!whole) continue;
    languages.push_back(*whole);
    if (const std::size_t country = whole->find('_'); country != std::string::npos) {
      languages.push_back(whole->substr(0, country));
    }
  }
  return languages;
}

// --po FILE: the translation a preview of a help source is shown in.
void ReadTranslation(const Given& given, const fs::path& current_directory, Settings& settings) {
  if (!given.po) return;
  if (!given.preview) throw UsageError("--po goes with --preview SOURCE");
  std::error_code error;
  if (fs::is_directory(settings.preview_path, error)) {
    throw UsageError("--po translates a help source; --preview " + *given.preview +
                     " is a directory of built help files");
  }
  if (given.po->empty()) throw UsageError("--po must name a PO file");
  if (*given.po == "-" && settings.preview_path == kStandardInput) {
    throw UsageError("standard input (-) can be the source or its PO file, not both");
  }
  if (*given.po == "-" && given.watch) {
    throw UsageError("--watch follows files for saves: --po - (standard input) has none");
  }
  const bool as_given =
      *given.po == "-" || fs::path(*given.po).is_absolute() || current_directory == ".";
  settings.preview_po = as_given ? fs::path(*given.po) : current_directory / *given.po;
}

// --demo's language: --lang, else KV_LANG, else the locale's languages.
void ReadDemoLanguage(const SettingSources& sources, Settings& settings) {
  if (auto lang = sources.Of(&Given::lang); lang && !lang->first.empty()) {
    const std::optional<std::string> name = LanguageName(lang->first);
    if (!name) {
      throw UsageError(lang->second + " must name a language (en, de, pt_BR ...), not '" +
                       lang->first + "'");
    }
    settings.languages = {*name};
    settings.language_given = true;
    return;
  }
  settings.languages = LocaleLanguages(sources);
}

// --demo or --preview: the set shown and its group, on a block of the preview's own.
void ReadPreview(const SettingSources& sources, const fs::path& current_directory,
                 Settings& settings) {
  const Given& given = sources.given();
  settings.mode = given.demo ? Mode::kDemo : Mode::kPreview;
  const std::string what = given.demo ? "--demo" : "--preview";
  if (given.handover)
    throw UsageError(what + " runs on a handover block of its own: leave out --handover");
  if (given.host) throw UsageError(what + " starts no host: leave out --host");
  if (given.preview) settings.preview_path = PreviewPath(*given.preview, current_directory);
  ReadTranslation(given, current_directory, settings);
  if (given.lang && !given.demo) {
    throw UsageError("--lang goes with --demo; a preview shows its own set (--po translates it)");
  }
  if (given.demo) ReadDemoLanguage(sources, settings);
  settings.watch = given.watch.has_value();
  if (settings.watch && settings.preview_path == kStandardInput) {
    throw UsageError("--watch follows the saves of a file: standard input (-) has none");
  }
  if (given.watch_log) {
    if (given.watch_log->empty() || *given.watch_log == "-") {
      throw UsageError("--watch-log must name a file (the screen takes standard output)");
    }
    const fs::path log(*given.watch_log);
    settings.watch_log =
        log.is_absolute() || current_directory == "." ? log : current_directory / log;
  }
  // Only the groups that have a command group: a preview's block is made here, not given
  // by a host.
  const OptionRow& group = Row(&Given::group);
  settings.group = static_cast<std::int16_t>(
      given.group ? CheckedValue(group, *given.group, "--group") : DefaultValue(group));
}

// A run for the host: its handover block and the host started on leaving.
void ReadHostRun(const SettingSources& sources, const fs::path& current_directory,
                 Settings& settings) {
  if (sources.given().group) throw UsageError("--group goes with --demo or --preview");
  auto handover = sources.Of(&Given::handover);
  if (!handover || handover->first.empty()) {
    throw UsageError("no handover block: give --handover FILE or set KV_HANDOVER (or try --demo)");
  }
  settings.handover_path = handover->first;
  std::optional<std::string> path_variable = sources.Variable("PATH");
  if (auto host = sources.Of(&Given::host)) {
    settings.host_path =
        ResolveGivenHost(host->first, host->second, path_variable, current_directory);
    settings.host_name = host->first;
  } else {
    settings.host_path = FindDefaultHost(path_variable, current_directory);
    if (settings.host_path) settings.host_name = settings.host_path->string();
  }
}

// How the screen is drawn and the run paced: drive B, the pause, the colours, the terminal.
void ReadLook(const SettingSources& sources, Settings& settings) {
  // Drive B is like a floppy drive: a directory that is missing when it is used is a drive
  // that is not ready, which the viewer reports, so only an empty name is refused here.
  if (auto drive_b = sources.Of(&Given::drive_b)) {
    if (drive_b->first.empty()) throw UsageError(drive_b->second + " must name a directory");
    if (drive_b->first == kStandardInput) {
      throw UsageError(drive_b->second +
                       " must name a directory: standard input (-) cannot stand "
                       "for drive B");
    }
    settings.drive_b = fs::path(drive_b->first);
  }
  const OptionRow& pause_row = Row(&Given::pause_ms);
  settings.pause_ms = DefaultValue(pause_row);
  if (auto pause = sources.Of(&Given::pause_ms)) {
    settings.pause_ms = CheckedValue(pause_row, pause->first, pause->second);
  }
  constexpr terminal::ColourScheme kSchemes[] = {terminal::ColourScheme::kLegible,
                                                 terminal::ColourScheme::kPc};
  static_assert(std::size(kSchemes) == std::size(kSchemeNames));
  const OptionRow& colours_row = Row(&Given::colours);
  settings.colour_scheme = kSchemes[DefaultValue(colours_row)];
  if (auto colours = sources.Of(&Given::colours)) {
    settings.colour_scheme = kSchemes[CheckedValue(colours_row, colours->first, colours->second)];
  }
  if (auto glyphs = sources.Of(&Given::glyphs)) {
    settings.unicode_glyphs = CheckedValue(Row(&Given::glyphs), glyphs->first, glyphs->second) == 1;
  }
  // COLUMNS as the shells set it; a value that is not a width is not one.
  if (std::optional<std::string> columns = sources.Variable("COLUMNS")) {
    settings.columns = system::ParseWholeNumber(*columns, 1, 10000).value_or(0);
  }
  std::optional<std::string> no_colour = sources.Variable("NO_COLOR");
  settings.no_colour = no_colour && !no_colour->empty();
  settings.terminal_type = sources.Variable("TERM").value_or("");
}

}  // namespace

Settings ReadSettings(const std::vector<std::string_view>& arguments,
                      const EnvironmentLookup& environment, const fs::path& current_directory) {
  Given given = ReadArguments(arguments);
  Settings settings;
  if (given.help || given.version || given.option_table) {
    settings.mode = given.help ? Mode::kHelp : given.version ? Mode::kVersion : Mode::kOptionTable;
    return settings;
  }
  const SettingSources sources(given, environment);
  if (given.watch && !given.preview) throw UsageError("--watch goes with --preview");
  if (given.watch_log && !given.watch) throw UsageError("--watch-log goes with --watch");
  if (given.watch && given.screens) {
    throw UsageError("--watch follows the set on the terminal: leave out --screens");
  }
  if (given.demo && given.preview) throw UsageError("--demo and --preview: give one of them");
  if (given.demo || given.preview) {
    ReadPreview(sources, current_directory, settings);
  } else {
    if (given.po) throw UsageError("--po goes with --preview SOURCE");
    if (given.lang) throw UsageError("--lang goes with --demo");
    ReadHostRun(sources, current_directory, settings);
  }
  settings.screens = ReadScreens(given);
  if (settings.screens && given.linear) {
    throw UsageError("--screens takes no terminal: leave out --linear");
  }
  if (settings.mode == Mode::kRun && !settings.screens &&
      settings.handover_path == kStandardInput) {
    throw UsageError(
        "--handover -: kvhelp writes ReturnFlag back into the block, which standard input "
        "cannot take (a screens run can read it)");
  }
  const std::string_view linear_variable = Row(&Given::linear).variable;
  settings.linear =
      given.linear || ReadSwitch(sources.Variable(linear_variable), std::string(linear_variable));
  ReadLook(sources, settings);
  return settings;
}

std::optional<fs::path> FindSampleHelp(const fs::path& program_path) {
  fs::path directory = program_path.parent_path();
  // The directory beside the program's own is tried before the installed one. Both files must lie
  // in the same directory, so one that holds only half a pair is passed over.
  for (const fs::path& candidate : {directory / ".." / "help", directory / KV_INSTALLED_HELP_DIR}) {
    if (FindCaseBlind(candidate, format::kHelpFileName) &&
        FindCaseBlind(candidate, format::kIndexFileName)) {
      // Tidies the text of the path without looking at the disk: /opt/bin/../help becomes
      // /opt/help.
      return candidate.lexically_normal();
    }
  }
  return std::nullopt;
}

std::string UsageText() {
  std::string text =
      "Usage: kvhelp --handover FILE [--host PROGRAM] [OPTION]...\n"
      "       kvhelp --preview DIR|SOURCE [--po FILE] [--group N] [--watch] [OPTION]...\n"
      "       kvhelp --demo [--lang LANG] [--group N] [OPTION]...\n"
      "       kvhelp --screens FORMAT [--keys KEYS] [--last] [--group N] [OPTION]...\n"
      "              (--handover FILE | --preview DIR|SOURCE | --demo)\n"
      "       kvhelp --help | --version\n"
      "\n"
      "KORVELIN's context help, in a terminal of 80 x 25. The host starts kvhelp on its\n"
      "handover block; kvhelp shows the help of the host's command group, and on\n"
      "leaving sets ReturnFlag in the block and starts the host program in its place.\n"
      "\n"
      "Options (an option beats its environment variable, which beats the default):\n";
  constexpr std::size_t kHelpColumn = 22;
  for (const OptionRow& row : kOptionTable) {
    if (row.hidden) continue;
    std::string line = "  " + std::string(row.option);
    if (row.short_option != 0)
      line = "  -" + std::string(1, row.short_option) + ", " + line.substr(2);
    if (!row.value.empty()) line += " " + std::string(row.value);
    // At least two blanks before the help, else the help starts the next line at its column.
    if (line.size() + 2 > kHelpColumn) {
      text += line + "\n";
      line.clear();
    }
    line.resize(kHelpColumn, ' ');
    text += line + std::string(row.help) + "\n";
    std::string facts = RangeText(row);
    if (!row.default_value.empty()) {
      facts +=
          (facts.empty() ? "" : "; ") + std::string("default ") + std::string(row.default_value);
    }
    if (!row.variable.empty()) {
      facts +=
          (facts.empty() ? "" : "; ") + std::string(row.variable) + (row.value.empty() ? "=1" : "");
    }
    if (!facts.empty()) text += std::string(kHelpColumn, ' ') + "(" + facts + ")\n";
  }
  return text +
         "Options may come in any order; a long one may be shortened while it stays\n"
         "unique; a value follows as the next word or after '=' (--group=3). -- ends the\n"
         "options.\n"
         "\n"
         "The host: a path must name an executable file; by default KV3.EXE, looked for in\n"
         "any letter case in the current directory, then on PATH.\n"
         "Colours: legible, key names black on the PC's grey, explanations in the PC's\n"
         "blue, legible in 256, 16 or 8 colours and through tmux; pc, the PC's palette as\n"
         "it is, explanations white on grey. NO_COLOR set to anything but empty draws\n"
         "without colour, whatever the scheme.\n"
         "Linear mode: at each key wait the rows that changed, then the keys that answer,\n"
         "named plainly; no escape sequence is written, for screen readers, braille\n"
         "displays, terminals without cursor addressing and logs. Chosen by itself, and\n"
         "said so, when TERM is unset, empty or a terminal that cannot move its cursor.\n"
         "Screens, for reviewing help without a terminal: FORMAT is text (25 lines of 80\n"
         "columns, screens separated by a line holding only a form feed), ansi (the same\n"
         "with colours, for less -R) or html (one self-contained page). KEYS: characters\n"
         "stand for themselves; <esc> <enter> <space> <tab> <bs> <f1>...<f10> <up> <down>\n"
         "<left> <right>, and <lt> for '<'. The run ends when the keys are used up or help\n"
         "is left; the pause takes no time. On --handover FILE it writes nothing into the\n"
         "block and starts no host: it says on standard error which host it would start.\n"
         "Languages: --demo shows the sample set in the user's language where a\n"
         "translation of it is installed (German is), read as gettext reads it: LC_ALL,\n"
         "else LC_MESSAGES, else LANG names the locale; in the C locale the set is English\n"
         "and LANGUAGE is not read, else LANGUAGE (languages between colons) comes first.\n"
         "The viewer's own words (legends, prompts, messages) are the host's and stay.\n"
         "\n"
         "Keys: Escape returns to the host, the space bar goes on to the options, Enter\n"
         "pages, 1 to 9 pick an option (letters pick options 10 and up, in a menu that has\n"
         "them); at an error prompt any key goes on. Ctrl-C leaves help from every prompt,\n"
         "the error prompts too, and starts the host as Escape does. SIGTERM, SIGHUP and\n"
         "SIGQUIT end kvhelp without starting the host and without writing ReturnFlag. A\n"
         "terminal smaller than 80 x 25 shows a notice until it is larger; meanwhile\n"
         "Escape returns to the host and other keys do nothing.\n"
         "\n"
         "Exit status: 0 done (a preview or screens run included); 1 a failure during the\n"
         "run; 2 bad usage or a refused handover block; 127 the host program could not be\n"
         "started.\n";
}

// One line for each row that is not hidden, with six fields between tabs. Empty fields keep their
// tabs, so the columns stay in place: --linear has three empty ones before KV_LINEAR.
std::string OptionTableText() {
  std::string text;
  for (const OptionRow& row : kOptionTable) {
    if (row.hidden) continue;
    text += "kvhelp\t" + std::string(row.option) + "\t" + std::string(row.value) + "\t" +
            RangeText(row) + "\t" + std::string(row.default_value) + "\t" +
            std::string(row.variable) + "\n";
  }
  return text;
}

}  // namespace kv::app
