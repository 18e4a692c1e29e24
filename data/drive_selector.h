// The DriveSelector values of the handover block: where the help files lie. The viewer chooses
// its file names from them; any other value leaves it without names. Constant data only.
#pragma once

#include <cstdint>

namespace kv::data {

inline constexpr std::int16_t kCurrentDrive = 1;  // KV.HLP and KV.IDX on the current drive
inline constexpr std::int16_t kDriveB = 2;        // B:KV.HLP and B:KV.IDX

}  // namespace kv::data
