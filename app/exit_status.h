// kvhelp's exit statuses, and how a run's end maps to them. This is the one place that decides
// what a run means to the shell or host that started kvhelp.
#pragma once

#include "viewer/viewer.h"

namespace kv::app {

namespace exit_status {
inline constexpr int kDone =
    0;  // left help; the host was started (or a preview or screens run ended)
inline constexpr int kFailed = 1;            // a failure during the run; the message says which
inline constexpr int kUsage = 2;             // bad usage or a refused handover block
inline constexpr int kHostNotStarted = 127;  // ReturnFlag is set, but the host could not start
}  // namespace exit_status

constexpr int ExitStatusFor(viewer::RunEnd end) {
  switch (end) {
    case viewer::RunEnd::kDone:
      return exit_status::kDone;
    case viewer::RunEnd::kHostNotStarted:
      return exit_status::kHostNotStarted;
    case viewer::RunEnd::kInputEnded:
    case viewer::RunEnd::kStartFailed:
    case viewer::RunEnd::kReturnFlagFailed:
      return exit_status::kFailed;
  }
  return exit_status::kFailed;
}

// A screens run (the viewer headless, its screens printed) ends well both when the viewer left
// help and when the keys were used up first; it starts no host.
constexpr int ScreensExitStatusFor(viewer::RunEnd end) {
  switch (end) {
    case viewer::RunEnd::kDone:
    case viewer::RunEnd::kInputEnded:
      return exit_status::kDone;
    case viewer::RunEnd::kHostNotStarted:
      return exit_status::kHostNotStarted;
    case viewer::RunEnd::kStartFailed:
    case viewer::RunEnd::kReturnFlagFailed:
      return exit_status::kFailed;
  }
  return exit_status::kFailed;
}

}  // namespace kv::app
