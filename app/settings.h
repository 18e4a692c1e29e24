// kvhelp's settings: everything a user or a host can set, gathered in one place. Each comes
// from its command-line option first, then from its KV_* environment variable, then from its
// default, and every value is checked here so that what is handed down is always usable.
// Finding the host program and the sample help set belongs here too, and so does reading the
// KEYS and FORMAT of a screens run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/rendering.h"
#include "render/screen_render.h"
#include "viewer/viewer.h"

namespace kv::app {

// Bad usage: an unknown option, a missing or malformed value. The message says which.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// kRun: on the host's handover block. kDemo: a preview of the installed sample help set.
// kPreview: the help set of a directory on a handover block of its own, starting no host.
// kOptionTable: the rows of the option table, for the tests that hold the docs against them.
enum class Mode : std::uint8_t { kRun, kDemo, kPreview, kHelp, kVersion, kOptionTable };

// A screens run: the viewer headless, typed at with `keys`, its screens printed.
struct ScreensSettings {
  render::ScreenFormat format = render::ScreenFormat::kText;
  std::vector<std::string> keys;  // key values, one typed at each key wait
  bool last_only = false;         // --last: only the final screen
};

struct Settings {
  Mode mode = Mode::kRun;
  std::filesystem::path handover_path;             // kRun
  std::optional<std::filesystem::path> host_path;  // found at start; unset: no KV3.EXE found
  std::string host_name;                           // named so in messages: as given, or as found
  std::optional<std::filesystem::path> drive_b;    // unset: drive B is not ready
  int pause_ms = viewer::kDefaultPauseMs;
  std::filesystem::path preview_path;               // kPreview: a directory, or a help source
  std::optional<std::filesystem::path> preview_po;  // kPreview of a source: --po, its translation
  // kDemo: the languages to show the sample set in, the first installed one taken (English,
  // the set itself, for "en" and where none is); given with --lang or KV_LANG, the one language
  // that must be installed.
  std::vector<std::string> languages;
  bool language_given = false;
  std::int16_t group = 1;                          // kDemo and kPreview: the group shown
  bool watch = false;                              // kPreview: shown anew at every save of the set
  std::optional<std::filesystem::path> watch_log;  // with watch: --watch-log, the log named
  std::optional<ScreensSettings> screens;          // --screens
  bool no_colour = false;
  bool linear = false;  // --linear, KV_LINEAR=1: the screen said as plain lines
  // --glyphs, KV_GLYPHS: utf8 (true) or ascii (false) whatever the locale; unset: by the locale.
  std::optional<bool> unicode_glyphs;
  // COLUMNS: the width linear mode wraps prose to when its output is not a terminal; 0: none.
  int columns = 0;
  terminal::ColourScheme colour_scheme = terminal::ColourScheme::kLegible;
  std::string terminal_type;
};

inline constexpr int kLongestPauseMs = 60000;
// --handover -: the block on standard input, which only a screens run can take (it writes
// nothing back); --preview -: a help source on standard input.
inline constexpr std::string_view kStandardInput = "-";

// Reads the environment variable `name`; unset gives nothing.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The settings from the arguments (without the program name) and the environment. Throws
// UsageError. The host program is looked for here, relative to `current_directory`.
Settings ReadSettings(const std::vector<std::string_view>& arguments,
                      const EnvironmentLookup& environment,
                      const std::filesystem::path& current_directory);

// The file in `directory` whose name is `name` in any letter case (an exact match first).
std::optional<std::filesystem::path> FindCaseBlind(const std::filesystem::path& directory,
                                                   std::string_view name);

// The sample help set's directory for a program at `program_path`: ../help next to it in the
// build tree, or the installed data directory. Nothing when neither holds KV.HLP and KV.IDX.
std::optional<std::filesystem::path> FindSampleHelp(const std::filesystem::path& program_path);

// --help, made from the option table.
std::string UsageText();
// One line a row of the option table: "kvhelp", option, value, range, default, variable,
// separated by tabs.
std::string OptionTableText();

}  // namespace kv::app
