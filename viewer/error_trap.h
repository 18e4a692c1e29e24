// The error trap's policy: which ErrorMessageTable entry answers a failure, given its code and
// what was being opened, and how the drive is named in the missing-file sentence.
#pragma once

#include <cstdint>
#include <string_view>

#include "data/error_messages.h"

namespace kv::viewer {

// What OpeningFile says is being opened.
namespace opening_file {
inline constexpr std::int16_t kNone = 0;
inline constexpr std::int16_t kHelpTextFile = 1;
inline constexpr std::int16_t kIndexFile = 2;
}  // namespace opening_file

// The first entry of the table whose code and OpeningFile match; nullptr for a code without
// an entry (row 24 then stays blank, and the generic path is taken).
const data::ErrorMessage* FindErrorMessage(std::int16_t code, std::int16_t opening);

// "B" when the DriveSelector chose drive B, the current drive "A" otherwise.
std::string_view DriveName(std::int16_t drive_selector);

}  // namespace kv::viewer
