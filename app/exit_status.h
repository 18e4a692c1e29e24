// kvhelp's exit statuses: every way a run of kvhelp ends, and the one table that says what
// status each gives, for a run on the terminal (or a preview) and for a screens run. This is
// the one place that decides what a run means to the shell or host that started kvhelp; the
// rest of app/ names the way it ended and asks here. A run ended by a termination request, a
// hang-up or a quit has no status: it ends by that signal.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "viewer/viewer.h"

namespace kv::app {

namespace exit_status {
inline constexpr int kDone = 0;    // left help; the host was started, or nothing to do
inline constexpr int kFailed = 1;  // a failure during the run; the message says which
inline constexpr int kUsage = 2;   // bad usage, a refused handover block, a source with errors
inline constexpr int kHostNotStarted = 127;  // ReturnFlag is set, but the host could not start
}  // namespace exit_status

// Every way a run of kvhelp ends: the viewer's own ends (RunEnd), and those app/ meets before,
// around or after the viewer.
enum class Ending : std::uint8_t {
  kLeftHelp,          // the viewer left help: the host started, or a preview ended
  kInputEnded,        // the keys ran out at a prompt (the terminal's input, or --keys)
  kStartFailed,       // the viewer's start-up failed
  kReturnFlagFailed,  // ReturnFlag could not be written back
  kHostNotStarted,    // ReturnFlag is set, but the host program could not be started
  kInformed,          // --help, --version, or a preview of a group that shows no help
  kUsageRefused,      // the options or variables were refused
  kBlockRefused,      // the handover block could not be read or was refused
  kSampleMissing,     // the demo's sample help set is not installed
  kTerminalRefused,   // no terminal that can be drawn on
  kOutputFailed,      // what kvhelp prints (screens, usage, version) could not be written
  kSourceRefused,     // the help source of a preview cannot be read
  kSourceErrors,      // the previewed source has errors: shown as far as it can be read
  kRunFailed,         // anything else that stopped the run
};

struct EndingRow {
  Ending ending;
  std::optional<viewer::RunEnd> run_end;  // the viewer's end that is this way, if it is one
  int status;                             // a run on the terminal, or a preview
  int screens_status;                     // a screens run
};

// A screens run ends well both when the viewer left help and when the keys of --keys were used
// up first; the terminal's input ending at a prompt is a failure of the run.
inline constexpr std::array<EndingRow, 14> kEndingTable = {{
    {.ending = Ending::kLeftHelp,
     .run_end = viewer::RunEnd::kDone,
     .status = exit_status::kDone,
     .screens_status = exit_status::kDone},
    {.ending = Ending::kInputEnded,
     .run_end = viewer::RunEnd::kInputEnded,
     .status = exit_status::kFailed,
     .screens_status = exit_status::kDone},
    {.ending = Ending::kStartFailed,
     .run_end = viewer::RunEnd::kStartFailed,
     .status = exit_status::kFailed,
     .screens_status = exit_status::kFailed},
    {.ending = Ending::kReturnFlagFailed,
     .run_end = viewer::RunEnd::kReturnFlagFailed,
     .status = exit_status::kFailed,
     .screens_status = exit_status::kFailed},
    {.ending = Ending::kHostNotStarted,
     .run_end = viewer::RunEnd::kHostNotStarted,
     .status = exit_status::kHostNotStarted,
     .screens_status = exit_status::kHostNotStarted},
    {.ending = Ending::kInformed,
     .run_end = std::nullopt,
     .status = exit_status::kDone,
     .screens_status = exit_status::kDone},
    {.ending = Ending::kUsageRefused,
     .run_end = std::nullopt,
     .status = exit_status::kUsage,
     .screens_status = exit_status::kUsage},
    {.ending = Ending::kBlockRefused,
     .run_end = std::nullopt,
     .status = exit_status::kUsage,
     .screens_status = exit_status::kUsage},
    {.ending = Ending::kSampleMissing,
     .run_end = std::nullopt,
     .status = exit_status::kFailed,
     .screens_status = exit_status::kFailed},
    {.ending = Ending::kTerminalRefused,
     .run_end = std::nullopt,
     .status = exit_status::kFailed,
     .screens_status = exit_status::kFailed},
    {.ending = Ending::kOutputFailed,
     .run_end = std::nullopt,
     .status = exit_status::kFailed,
     .screens_status = exit_status::kFailed},
    {.ending = Ending::kSourceRefused,
     .run_end = std::nullopt,
     .status = exit_status::kFailed,
     .screens_status = exit_status::kFailed},
    {.ending = Ending::kSourceErrors,
     .run_end = std::nullopt,
     .status = exit_status::kUsage,
     .screens_status = exit_status::kUsage},
    {.ending = Ending::kRunFailed,
     .run_end = std::nullopt,
     .status = exit_status::kFailed,
     .screens_status = exit_status::kFailed},
}};

// One row for every way, in the order of Ending.
constexpr bool EveryEndingHasItsRow() {
  for (std::size_t i = 0; i < kEndingTable.size(); ++i) {
    if (kEndingTable[i].ending != static_cast<Ending>(i)) return false;
  }
  return kEndingTable.back().ending == Ending::kRunFailed;
}
static_assert(EveryEndingHasItsRow());

enum class RunKind : std::uint8_t { kTerminal, kScreens };

constexpr int ExitStatusFor(Ending ending, RunKind kind) {
  for (const EndingRow& row : kEndingTable) {
    if (row.ending == ending) return kind == RunKind::kScreens ? row.screens_status : row.status;
  }
  return exit_status::kFailed;
}

constexpr int ExitStatusFor(viewer::RunEnd end, RunKind kind) {
  for (const EndingRow& row : kEndingTable) {
    if (row.run_end == end) return ExitStatusFor(row.ending, kind);
  }
  return exit_status::kFailed;
}

}  // namespace kv::app
