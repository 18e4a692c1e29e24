/*
 * Picks the table entry that answers a failure code, given which file was being opened, and names
 * the drive for the missing-file sentence.
 */
#include "viewer/error_trap.h"

#include "data/drive_selector.h"

namespace kv::viewer {

namespace {
bool Matches(data::OpeningMatch match, OpeningFile opening) {
  switch (match) {
    case data::OpeningMatch::kAny:
      return true;
    case data::OpeningMatch::kHelpTextFile:
      return opening == OpeningFile::kHelpTextFile;
    case data::OpeningMatch::kIndexFile:
      return opening == OpeningFile::kIndexFile;
    case data::OpeningMatch::kNeither:
      return opening != OpeningFile::kHelpTextFile && opening != OpeningFile::kIndexFile;
  }
  return false;
}
}  // namespace

const data::ErrorMessage* FindErrorMessage(std::int16_t code, OpeningFile opening) {
  // Table order decides: the first match is returned, so a kAny entry placed ahead of a narrower
  // one with the same code hides it.
  for (const data::ErrorMessage& entry : data::kErrorMessageTable) {
    if (entry.code == code && Matches(entry.opening, opening)) return &entry;
  }
  return nullptr;
}

std::string_view DriveName(std::int16_t drive_selector) {
  return drive_selector == data::kDriveB ? data::kDriveBName : data::kCurrentDriveName;
}

}  // namespace kv::viewer
