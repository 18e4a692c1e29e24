#include "viewer/error_trap.h"

#include "viewer/viewer_state.h"

namespace kv::viewer {

namespace {
bool Matches(data::OpeningMatch match, std::int16_t opening) {
  switch (match) {
    case data::OpeningMatch::kAny:
      return true;
    case data::OpeningMatch::kHelpTextFile:
      return opening == opening_file::kHelpTextFile;
    case data::OpeningMatch::kIndexFile:
      return opening == opening_file::kIndexFile;
    case data::OpeningMatch::kNeither:
      return opening != opening_file::kHelpTextFile && opening != opening_file::kIndexFile;
  }
  return false;
}
}  // namespace

const data::ErrorMessage* FindErrorMessage(std::int16_t code, std::int16_t opening) {
  for (const data::ErrorMessage& entry : data::kErrorMessageTable) {
    if (entry.code == code && Matches(entry.opening, opening)) return &entry;
  }
  return nullptr;
}

std::string_view DriveName(std::int16_t drive_selector) {
  return drive_selector == 2 ? data::kDriveBName : data::kCurrentDriveName;
}

Next Viewer::ErrorHandler(std::int16_t code) {
  platform::TextConsole& console = ports_.console;
  prompt_.ClearPromptRow(24);
  const data::ErrorMessage* entry = FindErrorMessage(code, opening_file_);
  if (entry != nullptr && entry->path == data::ErrorPath::kMissingFile) {
    opening_file_ = opening_file::kNone;
    console.Print(entry->message);
    console.Print(DriveName(ports_.block.Word(platform::handover::kDriveSelector)));
    console.Print(data::kMissingFileSuffix);
    prompt_.ClearPromptRow(25);
    console.Print(data::kMissingFilePrompt);
    prompt_.FixedPause();
    prompt_.WaitForAnyKey();
    return Next::kReturnToHost;
  }
  if (entry != nullptr) console.Print(entry->message);
  prompt_.ClearPromptRow(25);
  console.Print(data::kDosErrorPrefix);
  console.PrintInteger(code);
  console.Print(data::kDosErrorSuffix);
  prompt_.FixedPause();
  prompt_.WaitForAnyKey();
  return Next::kRestartPoint;
}

}  // namespace kv::viewer
