// The step over an index's plainest groups of numbers, many bytes at a time, for
// NumberReader::SkipGroupsNotStartingWith: one routine every x86-64 processor runs, one for
// those with AVX2, and the choice of the widest this processor runs, made once.
#pragma once

#include <cstdint>
#include <span>

namespace kv::pc::index_steps {

/// From `group`, the first digit of a group whose first number is not `first`, steps over the
/// plainest groups after it: bytes that are digits, blanks, tabs, line ends and commas right
/// after a digit, in numbers of at most four digits, each group's first number not `first`, as
/// the reader's machine of states would a byte at a time. Returns the first digit of the last
/// group it reached (`group` where it reached none); `skipped` grows by the groups wholly
/// before it. Reads at most up to `end`, the window's end.
using StepOver = const char* (*)(const char* group, const char* end, std::int32_t first,
                                 int& skipped);

/// The widest routine this processor runs (one that steps over nothing where the build has none).
StepOver Widest();

/// Every routine of this build this processor runs, the one of every processor first.
std::span<const StepOver> Runnable();

}  // namespace kv::pc::index_steps
