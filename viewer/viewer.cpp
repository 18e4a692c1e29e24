// The viewer's run, its steps top to bottom in the order a run takes them: start-up, the
// restart point, the group dispatch, the help display with its index lookup, the option menus,
// option selection, the error handler, leaving help and the return to the host. Paging, the
// key-to-option mapping and the choice of error message are pure parts of their own
// (help_pages, option_select, error_trap); the steps here do the drawing, the waiting and the
// files around them.
#include "viewer/viewer.h"

#include <cstdint>
#include <optional>
#include <string>

#include "data/drive_selector.h"
#include "data/group_table.h"
#include "data/key_legends.h"
#include "data/menu_table.h"
#include "helpset/format.h"
#include "helpset/index_search.h"
#include "pc/files.h"
#include "pc/pc_palette.h"
#include "screen/prompt_line.h"
#include "system/failure.h"
#include "viewer/error_trap.h"
#include "viewer/help_pages.h"
#include "viewer/option_select.h"

namespace kv::viewer {

namespace {

// The file numbers of the run: the index is read afresh for every lookup, the help text file
// stays open from the restart point to the end.
constexpr int kIndexFileNumber = 2;
constexpr int kHelpFileNumber = 3;

// Help text lines are drawn from column 1, the whole 79-character line.
constexpr std::int16_t kHelpTextColumn = 1;

constexpr std::string_view kDriveBPrefix = "B:";

// Help texts and menus are drawn white on black, and the console's foreground is set to white
// before a help text is shown.
constexpr std::int16_t kTextForeground = pc::pc_colour::kWhite;
constexpr std::int16_t kTextBackground = pc::pc_colour::kBlack;

// Where the run goes next. Each step returns one of these instead of calling the next step,
// so a run of any length keeps the stack where its first pass had it.
enum class Next : std::uint8_t {
  kRestartPoint,
  kGroupDispatch,
  kErrorHandler,
  kLeaveHelp,
  kReturnToHost,
};

enum class ShowHelpExit : std::uint8_t { kSpaceBar, kEscape };

// The run's values: the file names chosen from the DriveSelector, OpeningFile, OptionBase,
// the option count and the option number, and the steps that use them.
class Viewer {
 public:
  explicit Viewer(const ViewerPorts& ports)
      : ports_(ports), prompt_(ports.console, ports.pause_ms), files_(ports.drives) {}

  RunResult Run();

 private:
  void StartUp();
  Next RestartPoint();
  Next GroupDispatch();
  ShowHelpExit ShowHelp(std::int16_t group, std::int16_t option_number, std::int16_t option_base);
  format::HelpIndexEntry FindHelpEntry(std::int16_t group, std::int16_t option_number,
                                       std::int16_t option_base);
  void DrawHelpPage(std::int16_t first_record, const PageView& view);
  // One line of a help page or menu, in the text colours, on the viewer's page.
  void PrintOnPage(std::string_view text, std::int16_t row, std::int16_t column);
  Next ShowOptionMenu(std::int16_t group);
  Next ShowNoOptions();
  Next SelectOption();
  Next ErrorHandler(std::int16_t code);
  Next LeaveHelp();
  RunResult ReturnToHost();

  // Opens a help file with OpeningFile saying which one it is, so that the error handler can
  // tell a missing help file from other failures; back to none once the open has succeeded.
  template <typename Open>
  void OpenNoting(OpeningFile which, Open open) {
    opening_file_ = which;
    open();
    opening_file_ = OpeningFile::kNone;
  }

  std::int16_t CommandGroup() const { return ports_.block.Word(pc::handover::kCommandGroup); }
  screen::HostEntry FixedEntry(std::uint16_t offset) const {
    return {.segment = host_screen_segment_, .offset = offset};
  }
  // The host screen entry at the offset that the handover block's word `offset_word` holds.
  screen::HostEntry Entry(std::size_t offset_word) const {
    return FixedEntry(ports_.block.UnsignedWord(offset_word));
  }

  ViewerPorts ports_;
  screen::PromptLine prompt_;
  pc::FileTable files_;
  std::uint16_t host_screen_segment_ = 0;
  std::string help_file_name_;
  std::string index_file_name_;
  OpeningFile opening_file_ = OpeningFile::kNone;
  std::int16_t option_base_ = 0;
  std::int16_t option_count_ = 0;
  std::int16_t option_number_ = 0;
  std::int16_t pending_code_ = 0;
};

RunResult Viewer::Run() {
  try {
    StartUp();
  } catch (const system::RunFailure& failure) {
    return {.end = RunEnd::kStartFailed, .message = failure.what()};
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
    } catch (const system::RunFailure& failure) {
      pending_code_ = failure.code();
      next = Next::kErrorHandler;
    } catch (const pc::LeaveRequested&) {
      next = Next::kLeaveHelp;
    } catch (const pc::InputEnded& ended) {
      return {.end = RunEnd::kInputEnded, .message = ended.what()};
    }
  }
}

// ---- Start-up, the restart point and the group dispatch ----

void Viewer::StartUp() {
  host_screen_segment_ = ports_.block.UnsignedWord(pc::handover::kHostScreenSegment);
  ports_.console.SetCursor(1, 1);
  ports_.host_screen.ScreenReset(FixedEntry(screen::kScreenResetOffset));
  ports_.host_screen.ScreenSetup(FixedEntry(screen::kScreenSetupOffset), screen::kColourTextMode);
  ports_.console.HideCursor();
}

Next Viewer::RestartPoint() {
  const std::int16_t group = CommandGroup();
  if (data::ReturnsToHostAtOnce(group)) return Next::kReturnToHost;
  const std::int16_t drive = ports_.block.Word(pc::handover::kDriveSelector);
  if (drive == data::kCurrentDrive) {
    help_file_name_ = format::kHelpFileName;
    index_file_name_ = format::kIndexFileName;
  }
  if (drive == data::kDriveB) {
    help_file_name_ = std::string(kDriveBPrefix) + std::string(format::kHelpFileName);
    index_file_name_ = std::string(kDriveBPrefix) + std::string(format::kIndexFileName);
  }
  // Any other DriveSelector leaves both names empty: the presence test then fails as a missing
  // help text file, and the run goes back to the host.
  files_.Close(kHelpFileNumber);
  OpenNoting(OpeningFile::kHelpTextFile,
             [&] { files_.OpenSequential(kHelpFileNumber, help_file_name_); });
  files_.Close(kHelpFileNumber);
  files_.OpenRecords(kHelpFileNumber, help_file_name_, format::kRecordLength);
  option_base_ = 0;  // OptionKey 0: the group's overview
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

// ---- The help display and its index lookup ----

ShowHelpExit Viewer::ShowHelp(std::int16_t group, std::int16_t option_number,
                              std::int16_t option_base) {
  if (group == data::kNoHelpGroup) {
    files_.Close(kIndexFileNumber);
    return ShowHelpExit::kSpaceBar;
  }
  format::HelpIndexEntry entry = FindHelpEntry(group, option_number, option_base);
  ports_.console.SetForeground(kTextForeground);
  HelpPager pager(entry.line_count);
  for (;;) {
    DrawHelpPage(entry.first_record, pager.Current());
    if (ports_.showing != nullptr) {
      ports_.showing->HelpPage({.group = group,
                                .option_number = option_number,
                                .entry = entry,
                                .view = pager.Current()});
    }
    std::string key = prompt_.ShowKeyLegend(pager.Legend());
    if (key == data::kEscapeKey) return ShowHelpExit::kEscape;
    if (key == data::kSpaceKey) {
      files_.Close(kIndexFileNumber);
      return ShowHelpExit::kSpaceBar;
    }
    pager.Advance();
  }
}

format::HelpIndexEntry Viewer::FindHelpEntry(std::int16_t group, std::int16_t option_number,
                                             std::int16_t option_base) {
  files_.Close(kIndexFileNumber);
  OpenNoting(OpeningFile::kIndexFile,
             [&] { files_.OpenSequential(kIndexFileNumber, index_file_name_); });
  // The index stays open while it is read, so its reader is looked up once.
  pc::NumberReader& numbers = files_.Sequential(kIndexFileNumber);
  return helpset::SearchHelpIndex(numbers, group, data::OptionKey(option_base, option_number))
      .entry;
}

void Viewer::PrintOnPage(std::string_view text, std::int16_t row, std::int16_t column) {
  ports_.host_screen.PrintAt(Entry(pc::handover::kPrintAtOffset), text, row, column,
                             kTextBackground, kTextForeground, screen::kViewerPage);
}

void Viewer::DrawHelpPage(std::int16_t first_record, const PageView& view) {
  screen::HostScreen& host = ports_.host_screen;
  host.PageBegin(Entry(pc::handover::kPageBeginOffset), screen::kViewerPage);
  int row = view.first_row;
  for (std::int32_t line = view.first_line; line <= view.last_line; ++line) {
    std::int64_t record = static_cast<std::int64_t>(first_record) + line - 1;
    std::string text =
        files_.ReadRecord(kHelpFileNumber, record).substr(0, format::kTextFieldLength);
    PrintOnPage(text, static_cast<std::int16_t>(row++), kHelpTextColumn);
  }
  host.PageEnd(Entry(pc::handover::kPageEndOffset), screen::kViewerPage);
}

// ---- The option menus and option selection ----

Next Viewer::ShowOptionMenu(std::int16_t group) {
  const data::OptionMenu* menu = data::FindOptionMenu(group);
  if (menu == nullptr) return Next::kReturnToHost;  // the dispatch only comes here with a menu
  if (ports_.showing != nullptr) ports_.showing->NoHelpPage();
  screen::HostScreen& host = ports_.host_screen;
  host.PageBegin(Entry(pc::handover::kPageBeginOffset), screen::kViewerPage);
  PrintOnPage(menu->title, menu->title_row, data::kTitleColumn);
  PrintOnPage(data::kOptionsHeading,
              static_cast<std::int16_t>(menu->title_row + data::kOptionsHeadingBelowTitle),
              data::kTitleColumn);
  for (const data::OptionLine& line : menu->lines) {
    PrintOnPage(line.text, line.row, data::kOptionColumn);
  }
  host.PageEnd(Entry(pc::handover::kPageEndOffset), screen::kViewerPage);
  return SelectOption();
}

Next Viewer::ShowNoOptions() {
  prompt_.ShowKeyLegend(data::kNoOptionsLegend);  // answered by Escape alone
  return Next::kLeaveHelp;
}

Next Viewer::SelectOption() {
  prompt_.DrawKeyLegend(data::kSelectPrompt);
  std::optional<std::int16_t> option;
  while (!option) {
    std::string key = prompt_.WaitForAnyKey();
    if (key == data::kEscapeKey) return Next::kLeaveHelp;
    option = OptionForKey(key, option_count_);
  }
  option_number_ = *option;
  if (ShowHelp(CommandGroup(), option_number_, option_base_) == ShowHelpExit::kEscape) {
    return Next::kLeaveHelp;
  }
  return Next::kGroupDispatch;
}

// ---- The error handler ----

Next Viewer::ErrorHandler(std::int16_t code) {
  pc::TextConsole& console = ports_.console;
  if (ports_.showing != nullptr) ports_.showing->NoHelpPage();
  prompt_.ClearPromptRow(data::PromptRow::kError);
  const data::ErrorMessage* entry = FindErrorMessage(code, opening_file_);
  if (entry != nullptr && entry->path == data::ErrorPath::kMissingFile) {
    opening_file_ = OpeningFile::kNone;
    console.Print(entry->message);
    console.Print(DriveName(ports_.block.Word(pc::handover::kDriveSelector)));
    console.Print(data::kMissingFileSuffix);
    prompt_.ClearPromptRow(data::PromptRow::kLegend);
    console.Print(data::kMissingFilePrompt);
    prompt_.FixedPause();
    prompt_.WaitForAnyKey();
    return Next::kReturnToHost;
  }
  if (entry != nullptr) console.Print(entry->message);
  prompt_.ClearPromptRow(data::PromptRow::kLegend);
  console.Print(data::kDosErrorPrefix);
  console.PrintInteger(code);
  console.Print(data::kDosErrorSuffix);
  prompt_.FixedPause();
  prompt_.WaitForAnyKey();
  return Next::kRestartPoint;
}

// ---- Leaving help and the return to the host ----

Next Viewer::LeaveHelp() {
  files_.Close(kIndexFileNumber);
  return Next::kReturnToHost;
}

RunResult Viewer::ReturnToHost() {
  ports_.host_screen.ScreenReset(FixedEntry(screen::kScreenResetOffset));
  try {
    ports_.block.WriteReturnFlag(pc::HandoverBlock::kReturnFlagBack);
  } catch (const pc::HandoverError& error) {
    return {.end = RunEnd::kReturnFlagFailed, .message = error.what()};
  }
  try {
    ports_.chain.ChainTo(kHostProgram, ports_.block.path());
  } catch (const pc::ChainFailure& failure) {
    return {.end = RunEnd::kHostNotStarted, .message = failure.what()};
  }
  return {.end = RunEnd::kDone, .message = {}};
}

}  // namespace

RunResult RunViewer(const ViewerPorts& ports) {
  Viewer viewer(ports);
  return viewer.Run();
}

}  // namespace kv::viewer
