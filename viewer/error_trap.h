// The error trap's policy: which ErrorMessageTable entry answers a failure, given its code and
// the file being opened when it came, and how the drive is named in the missing-file sentence.
#pragma once

#include <cstdint>
#include <string_view>

#include "data/error_messages.h"

namespace kv::viewer {

// OpeningFile: which help file is being opened, if any, when a failure comes.
enum class OpeningFile : std::int16_t {
  kNone = 0,
  kHelpTextFile = 1,
  kIndexFile = 2,
};

// The first entry of the table whose code and OpeningFile match; nullptr for a code without
// an entry (row 24 then stays blank, and the generic path is taken).
const data::ErrorMessage* FindErrorMessage(std::int16_t code, OpeningFile opening);

// "B" when the DriveSelector chose drive B, the current drive "A" otherwise.
std::string_view DriveName(std::int16_t drive_selector);

}  // namespace kv::viewer
