// The viewer's run state and steps, shared by the files of viewer/ (not a public header).
// The values are those the product keeps for a run: the file names chosen from the
// DriveSelector, OpeningFile, OptionBase, the option count and the option number. Each step
// returns where the run goes next instead of calling it, so nothing nests.
#pragma once

#include <cstdint>
#include <string>

#include "platform/failure.h"
#include "platform/files.h"
#include "screen/prompt_line.h"
#include "viewer/help_index.h"
#include "viewer/help_pages.h"
#include "viewer/viewer.h"

namespace kv::viewer {

inline constexpr int kIndexFileNumber = 2;
inline constexpr int kHelpFileNumber = 3;
inline constexpr int kHelpRecordLength = 80;
inline constexpr std::size_t kHelpLineLength = 79;

enum class Next : std::uint8_t {
  kRestartPoint,
  kGroupDispatch,
  kErrorHandler,
  kLeaveHelp,
  kReturnToHost,
};

enum class ShowHelpExit : std::uint8_t { kSpaceBar, kEscape };

class Viewer {
 public:
  explicit Viewer(const ViewerPorts& ports)
      : ports_(ports), prompt_(ports.console, ports.pause_ms), files_(ports.drives) {}

  RunResult Run();

  // Steps of the run.
  void StartUp();
  Next RestartPoint();
  Next GroupDispatch();
  Next ShowOptionMenu(std::int16_t group);
  Next ShowNoOptions();
  Next SelectOption();
  Next ErrorHandler(std::int16_t code);
  Next LeaveHelp();
  RunResult ReturnToHost();

  // The help display and the index lookup.
  ShowHelpExit ShowHelp(std::int16_t group, std::int16_t option_number, std::int16_t option_base);
  HelpIndexEntry FindHelpEntry(std::int16_t group, std::int16_t option_number,
                               std::int16_t option_base);
  void DrawHelpPage(std::int16_t first_record, const PageView& view);

 private:
  std::int16_t CommandGroup() const { return ports_.block.Word(platform::handover::kCommandGroup); }
  // The host screen entry at the offset that the handover block's word `offset_word` holds.
  screen::HostEntry Entry(std::size_t offset_word) const {
    return {.segment = host_screen_segment_, .offset = ports_.block.UnsignedWord(offset_word)};
  }

  ViewerPorts ports_;
  screen::PromptLine prompt_;
  platform::FileTable files_;
  std::uint16_t host_screen_segment_ = 0;
  std::string help_file_name_;
  std::string index_file_name_;
  std::int16_t opening_file_ = 0;
  std::int16_t option_base_ = 0;
  std::int16_t option_count_ = 0;
  std::int16_t option_number_ = 0;
  std::int16_t pending_code_ = 0;
};

}  // namespace kv::viewer
