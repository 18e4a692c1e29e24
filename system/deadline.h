// Waiting until a moment on the steady clock: how many milliseconds poll() is to wait for it.
#pragma once

#include <chrono>

namespace kv::system {

using SteadyClock = std::chrono::steady_clock;

/// The milliseconds from now until `deadline`, rounded up: 0 once it has passed, at most a
/// thousand seconds (poll() takes an int; a longer wait is taken again).
inline int MillisecondsUntil(SteadyClock::time_point deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  if (left <= 0) return 0;
  return left > 1'000'000 ? 1'000'000 : static_cast<int>(left);
}

}  // namespace kv::system
