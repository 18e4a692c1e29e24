// For platform tests: the code of the run-time failure an action raises, 0 when it raises none.
#pragma once

#include <cstdint>
#include <functional>

#include "system/failure.h"

namespace kv::testing {

inline std::int16_t FailureCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const system::RunFailure& failure) {
    return failure.code();
  }
  return 0;
}

}  // namespace kv::testing
