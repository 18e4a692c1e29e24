/*
 * Turns errno values into the numeric codes a RunFailure carries, by searching one small table
 * from the top. FailWithErrno adds strerror's text to the caller's words and throws the result.
 */
#include "system/failure.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace kv::system {

namespace {
struct ErrnoCode {
  int error_number;
  std::int16_t code;
};

// Several errors may share a code: ENOENT, ENOTDIR and ELOOP all give 53. The array size must
// change with the entries; one set too large leaves zeroed entries, which would map errno 0 to
// code 0.
constexpr std::array<ErrnoCode, 14> kErrnoCodes = {{
    {.error_number = ENOENT, .code = error_code::kFileNotFound},
    {.error_number = ENOTDIR, .code = error_code::kFileNotFound},
    // A name too long to open says nothing about whether the file is there.
    {.error_number = ENAMETOOLONG, .code = error_code::kDeviceIo},
    {.error_number = ELOOP, .code = error_code::kFileNotFound},
    {.error_number = EIO, .code = error_code::kDeviceIo},
    {.error_number = ENXIO, .code = error_code::kDiskNotReady},
    {.error_number = ENODEV, .code = error_code::kDiskNotReady},
    {.error_number = ENOMEDIUM, .code = error_code::kDiskNotReady},
    {.error_number = EROFS, .code = error_code::kDiskWriteProtected},
    {.error_number = EACCES, .code = error_code::kAccessDenied},
    {.error_number = EPERM, .code = error_code::kAccessDenied},
    {.error_number = EISDIR, .code = error_code::kAccessDenied},
    {.error_number = EMFILE, .code = error_code::kTooManyFiles},
    {.error_number = ENOMEM, .code = error_code::kOutOfMemory},
}};
}  // namespace

std::int16_t CodeForErrno(int error_number) {
  for (const ErrnoCode& entry : kErrnoCodes) {
    if (entry.error_number == error_number) return entry.code;
  }
  // An error without an entry, EINVAL for example, is reported as 57.
  return error_code::kDeviceIo;
}

void FailWithErrno(int error_number, const std::string& what) {
  throw RunFailure(CodeForErrno(error_number), what + ": " + std::strerror(error_number));
}

}  // namespace kv::system
