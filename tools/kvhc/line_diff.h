// The changes between two sequences of lines, as kvhc diff shows them: Myers' O(ND) difference
// algorithm with its linear-space refinement (the middle snake, divide and conquer), so that
// time grows with the lines times the changes and memory with the lines alone. Past a cost
// bound a part is split where the searches got furthest instead of where they meet, so that
// even two texts with nothing in common finish in time linear in their lines: the changes
// are then still exact, but perhaps not the fewest. Each change is then slid as late as lines
// equal to its own allow, so that the same edit is always shown in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kv::kvhc {

/// Old lines [old_first, old_first + old_count) become new lines [new_first, new_first +
/// new_count).
struct LineChange {
  std::size_t old_first = 0;
  std::size_t old_count = 0;
  std::size_t new_first = 0;
  std::size_t new_count = 0;
  bool operator==(const LineChange&) const = default;
};

/// The changes that turn `old_lines` into `new_lines` (each line a number, equal numbers equal
/// lines), in order, none touching the next; the lines between them are kept. The fewest
/// lines removed and added for any pair whose changes stay within the cost bound; a run only
/// removed or only added placed as late as lines equal to its own allow, as diff -u places it.
/// Each side has fewer than 2^30 lines (std::length_error otherwise).
std::vector<LineChange> LineChanges(std::span<const std::uint32_t> old_lines,
                                    std::span<const std::uint32_t> new_lines);

}  // namespace kv::kvhc
