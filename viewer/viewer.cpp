#include "viewer/viewer.h"

#include "data/group_table.h"
#include "viewer/error_trap.h"
#include "viewer/viewer_state.h"

namespace kv::viewer {

namespace {
constexpr std::int16_t kCurrentDrive = 1;
constexpr std::int16_t kDriveB = 2;
}  // namespace

RunResult RunViewer(const ViewerPorts& ports) {
  Viewer viewer(ports);
  return viewer.Run();
}

RunResult Viewer::Run() {
  try {
    StartUp();
  } catch (const platform::RunFailure& failure) {
    return {.end = RunEnd::kStartFailed, .exit_status = 1, .message = failure.what()};
  }
  // From the restart point on, every failure reaches the error handler.
  Next next = Next::kRestartPoint;
  for (;;) {
    try {
      switch (next) {
        case Next::kRestartPoint:
          next = RestartPoint();
          break;
        case Next::kGroupDispatch:
          next = GroupDispatch();
          break;
        case Next::kErrorHandler:
          next = ErrorHandler(pending_code_);
          break;
        case Next::kLeaveHelp:
          next = LeaveHelp();
          break;
        case Next::kReturnToHost:
          return ReturnToHost();
      }
    } catch (const platform::RunFailure& failure) {
      pending_code_ = failure.code();
      next = Next::kErrorHandler;
    } catch (const platform::LeaveRequested&) {
      next = Next::kLeaveHelp;
    } catch (const platform::InputEnded& ended) {
      return {.end = RunEnd::kInputEnded, .exit_status = 1, .message = ended.what()};
    }
  }
}

void Viewer::StartUp() {
  host_screen_segment_ = ports_.block.UnsignedWord(platform::handover::kHostScreenSegment);
  ports_.console.SetCursor(1, 1);
  ports_.host_screen.ScreenReset(
      {.segment = host_screen_segment_, .offset = screen::kScreenResetOffset});
  ports_.host_screen.ScreenSetup(
      {.segment = host_screen_segment_, .offset = screen::kScreenSetupOffset}, 0, 3, 0, 0);
  ports_.console.HideCursor();
}

Next Viewer::RestartPoint() {
  std::int16_t group = CommandGroup();
  if (group == 11 || group == 12) return Next::kReturnToHost;
  std::int16_t drive = ports_.block.Word(platform::handover::kDriveSelector);
  if (drive == kCurrentDrive) {
    help_file_name_ = "KV.HLP";
    index_file_name_ = "KV.IDX";
  }
  if (drive == kDriveB) {
    help_file_name_ = "B:KV.HLP";
    index_file_name_ = "B:KV.IDX";
  }
  // Any other DriveSelector leaves both names empty: the presence test then fails as a missing
  // help text file, and the run goes back to the host.
  files_.Close(kHelpFileNumber);
  opening_file_ = opening_file::kHelpTextFile;
  files_.OpenSequential(kHelpFileNumber, help_file_name_);
  opening_file_ = opening_file::kNone;
  files_.Close(kHelpFileNumber);
  files_.OpenRecords(kHelpFileNumber, help_file_name_, kHelpRecordLength);
  option_base_ = 0;
  option_number_ = 0;
  if (ShowHelp(group, option_number_, option_base_) == ShowHelpExit::kEscape) {
    return Next::kLeaveHelp;
  }
  return Next::kGroupDispatch;
}

Next Viewer::GroupDispatch() {
  std::optional<data::GroupRow> row = data::FindGroupRow(CommandGroup());
  if (!row || row->shows == data::GroupShows::kReturnToHost) return Next::kReturnToHost;
  option_base_ = row->option_base;
  option_count_ = row->option_count;
  if (row->shows == data::GroupShows::kNoOptions) return ShowNoOptions();
  return ShowOptionMenu(row->group);
}

Next Viewer::LeaveHelp() {
  files_.Close(kIndexFileNumber);
  return Next::kReturnToHost;
}

RunResult Viewer::ReturnToHost() {
  ports_.host_screen.ScreenReset(
      {.segment = host_screen_segment_, .offset = screen::kScreenResetOffset});
  try {
    ports_.block.WriteReturnFlag(1);
  } catch (const platform::HandoverError& error) {
    return {.end = RunEnd::kReturnFailed, .exit_status = 1, .message = error.what()};
  }
  try {
    ports_.chain.ChainTo(kHostProgram, ports_.block.path());
  } catch (const platform::ChainFailure& failure) {
    return {.end = RunEnd::kReturnFailed, .exit_status = 127, .message = failure.what()};
  }
  return {.end = RunEnd::kChained, .exit_status = 0, .message = {}};
}

}  // namespace kv::viewer
