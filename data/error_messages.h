// The ErrorMessageTable: the message printed on row 24 for each error code, tested in table
// order, and whether the failure ends the run (a missing help file) or starts it over.
// Also the texts of the two error prompts on row 25. Constant data only.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kv::data {

enum class OpeningMatch : std::uint8_t {
  kAny,
  kHelpTextFile,  // OpeningFile 1
  kIndexFile,     // OpeningFile 2
  kNeither,       // OpeningFile neither 1 nor 2
};

enum class ErrorPath : std::uint8_t {
  kGeneric,      // message, "DOS Error # ", pause, key, start over
  kMissingFile,  // file-and-drive sentence, "Press any key", pause, key, return to the host
};

struct ErrorMessage {
  std::int16_t code;
  OpeningMatch opening;
  ErrorPath path;
  std::string_view message;  // for the missing-file path: the text before the drive
};

inline constexpr std::array<ErrorMessage, 14> kErrorMessageTable = {{
    {.code = 2,
     .opening = OpeningMatch::kAny,
     .path = ErrorPath::kGeneric,
     .message = "SYNTAX ERROR"},
    {.code = 6,
     .opening = OpeningMatch::kAny,
     .path = ErrorPath::kGeneric,
     .message = "OUT OF BOUNDS"},
    {.code = 7,
     .opening = OpeningMatch::kAny,
     .path = ErrorPath::kGeneric,
     .message = "MEMORY OVERFLOW"},
    {.code = 9,
     .opening = OpeningMatch::kAny,
     .path = ErrorPath::kGeneric,
     .message = "LAYER OVERFLOW"},
    {.code = 11,
     .opening = OpeningMatch::kAny,
     .path = ErrorPath::kGeneric,
     .message = "DIVISION BY ZERO"},
    {.code = 25,
     .opening = OpeningMatch::kAny,
     .path = ErrorPath::kGeneric,
     .message = "INTERFACE FAULT"},
    {.code = 27,
     .opening = OpeningMatch::kAny,
     .path = ErrorPath::kGeneric,
     .message = "PRINTER NOT READY"},
    {.code = 52,
     .opening = OpeningMatch::kAny,
     .path = ErrorPath::kGeneric,
     .message = "BAD FILE NAME"},
    {.code = 53,
     .opening = OpeningMatch::kHelpTextFile,
     .path = ErrorPath::kMissingFile,
     .message = "File KV.HLP not found on drive "},
    {.code = 53,
     .opening = OpeningMatch::kIndexFile,
     .path = ErrorPath::kMissingFile,
     .message = "File KV.IDX not found on drive "},
    {.code = 53,
     .opening = OpeningMatch::kNeither,
     .path = ErrorPath::kGeneric,
     .message = "FILE NOT FOUND"},
    {.code = 57,
     .opening = OpeningMatch::kAny,
     .path = ErrorPath::kGeneric,
     .message = "DEVICE I/O ERROR"},
    {.code = 70,
     .opening = OpeningMatch::kAny,
     .path = ErrorPath::kGeneric,
     .message = "DISK IS WRITE PROTECTED"},
    {.code = 71,
     .opening = OpeningMatch::kAny,
     .path = ErrorPath::kGeneric,
     .message = "DISK IS NOT READY"},
}};

inline constexpr std::string_view kMissingFileSuffix = " - can not proceed with HELP";
inline constexpr std::string_view kMissingFilePrompt = "Press any key";
inline constexpr std::string_view kDosErrorPrefix = "DOS Error # ";
inline constexpr std::string_view kDosErrorSuffix = "  Hit any key ";

// How the drives are written in the missing-file sentence.
inline constexpr std::string_view kCurrentDriveName = "A";
inline constexpr std::string_view kDriveBName = "B";

}  // namespace kv::data
