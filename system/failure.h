// Run-time failures. Every failing platform operation raises RunFailure with the numeric error
// code that the error handler looks up; one table maps the system's errors to those codes.
// Writing a user's files fails with FileError, which carries only its message.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kv::system {

namespace error_code {
inline constexpr std::int16_t kOverflow = 6;          // a number outside the 16-bit range
inline constexpr std::int16_t kMalformedNumber = 13;  // index text that is not a number
inline constexpr std::int16_t kBadFileNumber = 52;
inline constexpr std::int16_t kFileNotFound = 53;
inline constexpr std::int16_t kDeviceIo = 57;
inline constexpr std::int16_t kInputPastEnd = 62;
inline constexpr std::int16_t kBadRecordNumber = 63;
inline constexpr std::int16_t kDiskWriteProtected = 70;
inline constexpr std::int16_t kDiskNotReady = 71;
inline constexpr std::int16_t kAccessDenied = 75;
inline constexpr std::int16_t kTooManyFiles = 67;
inline constexpr std::int16_t kOutOfMemory = 7;
}  // namespace error_code

class RunFailure : public std::runtime_error {
 public:
  RunFailure(std::int16_t code, const std::string& what) : std::runtime_error(what), code_(code) {}
  std::int16_t code() const { return code_; }

 private:
  std::int16_t code_;
};

// A file that could not be written (or read for writing it): the message names the file and
// the reason. Tools report it and exit with their status for unwritable files.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The code for an errno value of a failed file operation.
std::int16_t CodeForErrno(int error_number);

// Raises RunFailure for errno `error_number`, naming what failed.
[[noreturn]] void FailWithErrno(int error_number, const std::string& what);

}  // namespace kv::system
