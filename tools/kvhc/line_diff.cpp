#include "tools/kvhc/line_diff.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace kv::kvhc {

namespace {

// Lines and diagonals, in the range LineChanges takes (each side under 2^30 lines), so that the
// searches' two tables take four bytes a diagonal.
using Offset = std::int32_t;

constexpr Offset kFar = std::numeric_limits<Offset>::max();

// The search over the edit graph of two sequences: x along the old lines, y along the new, a
// diagonal k the points where x - y = k. The two searches keep, for each diagonal, the furthest
// point a path of the changes tried so far reaches on it from the start (forward) and from the
// end (backward).
class Differ {
 public:
  Differ(std::span<const std::uint32_t> old_lines, std::span<const std::uint32_t> new_lines)
      : old_(old_lines),
        new_(new_lines),
        first_diagonal_(static_cast<Offset>(new_lines.size()) + 1),
        forward_(old_lines.size() + new_lines.size() + 3),
        backward_(forward_.size()) {
    // The number of changes tried before a part is split where its searches got furthest: about
    // the square root of the lines, and at least 4096, so that the bound holds only for large
    // texts that share little.
    for (std::size_t diagonals = forward_.size(); diagonals != 0; diagonals >>= 2) {
      too_expensive_ <<= 1;
    }
    too_expensive_ = std::max<Offset>(too_expensive_, 4096);
  }

  // Adds the changes of old lines [xoff, xlim) against new lines [yoff, ylim) to `changes`.
  void Compare(Offset xoff, Offset xlim, Offset yoff, Offset ylim) {
    // The second part of each split is taken in this loop, the first by recursion: each split
    // halves the changes of an exact search, so that the recursion is only as deep as the
    // logarithm of the changes.
    for (;;) {
      while (xoff < xlim && yoff < ylim && Same(xoff, yoff)) ++xoff, ++yoff;
      while (xoff < xlim && yoff < ylim && Same(xlim - 1, ylim - 1)) --xlim, --ylim;
      if (xoff == xlim || yoff == ylim) {
        Add(xoff, xlim, yoff, ylim);
        return;
      }
      const auto [xmid, ymid] = Split(xoff, xlim, yoff, ylim);
      Compare(xoff, xmid, yoff, ymid);
      xoff = xmid;
      yoff = ymid;
    }
  }

  std::vector<LineChange> changes;

 private:
  bool Same(Offset x, Offset y) const {
    return old_[static_cast<std::size_t>(x)] == new_[static_cast<std::size_t>(y)];
  }
  Offset& Forward(Offset diagonal) {
    return forward_[static_cast<std::size_t>(diagonal + first_diagonal_)];
  }
  Offset& Backward(Offset diagonal) {
    return backward_[static_cast<std::size_t>(diagonal + first_diagonal_)];
  }

  // Old lines [xoff, xlim) replaced by new lines [yoff, ylim), joined to the change before when
  // they touch it.
  void Add(Offset xoff, Offset xlim, Offset yoff, Offset ylim) {
    if (xoff == xlim && yoff == ylim) return;
    const auto old_first = static_cast<std::size_t>(xoff);
    const auto new_first = static_cast<std::size_t>(yoff);
    if (!changes.empty() && changes.back().old_first + changes.back().old_count == old_first &&
        changes.back().new_first + changes.back().new_count == new_first) {
      changes.back().old_count += static_cast<std::size_t>(xlim - xoff);
      changes.back().new_count += static_cast<std::size_t>(ylim - yoff);
      return;
    }
    changes.push_back({.old_first = old_first,
                       .old_count = static_cast<std::size_t>(xlim - xoff),
                       .new_first = new_first,
                       .new_count = static_cast<std::size_t>(ylim - yoff)});
  }

  // Where to split old lines [xoff, xlim) against new lines [yoff, ylim), which differ at both
  // ends: a point of a path of the fewest changes (the middle snake, where the forward and the
  // backward search meet), or past the cost bound the point one of them got furthest to.
  std::pair<Offset, Offset> Split(Offset xoff, Offset xlim, Offset yoff, Offset ylim) {
    const Offset dmin = xoff - ylim;
    const Offset dmax = xlim - yoff;
    const Offset fmid = xoff - yoff;
    const Offset bmid = xlim - ylim;
    Offset fmin = fmid;
    Offset fmax = fmid;
    Offset bmin = bmid;
    Offset bmax = bmid;
    // Whether the searches meet after a forward step (an odd number of changes) or a backward.
    const bool odd = ((fmid - bmid) & 1) != 0;
    Forward(fmid) = xoff;
    Backward(bmid) = xlim;
    for (Offset cost = 1;; ++cost) {
      // One change more forward: the diagonals reached grow by one at each side, within the part.
      if (fmin > dmin) {
        Forward(--fmin - 1) = -1;
      } else {
        ++fmin;
      }
      if (fmax < dmax) {
        Forward(++fmax + 1) = -1;
      } else {
        --fmax;
      }
      for (Offset d = fmax; d >= fmin; d -= 2) {
        const Offset below = Forward(d - 1);
        const Offset above = Forward(d + 1);
        Offset x = below >= above ? below + 1 : above;
        Offset y = x - d;
        while (x < xlim && y < ylim && Same(x, y)) ++x, ++y;
        Forward(d) = x;
        if (odd && bmin <= d && d <= bmax && Backward(d) <= x) return {x, y};
      }
      if (bmin > dmin) {
        Backward(--bmin - 1) = kFar;
      } else {
        ++bmin;
      }
      if (bmax < dmax) {
        Backward(++bmax + 1) = kFar;
      } else {
        --bmax;
      }
      for (Offset d = bmax; d >= bmin; d -= 2) {
        const Offset below = Backward(d - 1);
        const Offset above = Backward(d + 1);
        Offset x = below < above ? below : above - 1;
        Offset y = x - d;
        while (x > xoff && y > yoff && Same(x - 1, y - 1)) --x, --y;
        Backward(d) = x;
        if (!odd && fmin <= d && d <= fmax && x <= Forward(d)) return {x, y};
      }
      if (cost >= too_expensive_) return Furthest(xoff, xlim, yoff, ylim, fmin, fmax, bmin, bmax);
    }
  }

  // The point furthest from its own end that the forward or the backward search reached.
  std::pair<Offset, Offset> Furthest(Offset xoff, Offset xlim, Offset yoff, Offset ylim,
                                     Offset fmin, Offset fmax, Offset bmin, Offset bmax) {
    Offset forward_sum = -1;
    Offset forward_x = 0;
    for (Offset d = fmax; d >= fmin; d -= 2) {
      Offset x = std::min(Forward(d), xlim);
      Offset y = x - d;
      if (y > ylim) {
        x = ylim + d;
        y = ylim;
      }
      if (x + y > forward_sum) {
        forward_sum = x + y;
        forward_x = x;
      }
    }
    Offset backward_sum = kFar;
    Offset backward_x = 0;
    for (Offset d = bmax; d >= bmin; d -= 2) {
      Offset x = std::max(xoff, Backward(d));
      Offset y = x - d;
      if (y < yoff) {
        x = yoff + d;
        y = yoff;
      }
      if (x + y < backward_sum) {
        backward_sum = x + y;
        backward_x = x;
      }
    }
    if ((xlim + ylim) - backward_sum < forward_sum - (xoff + yoff)) {
      return {forward_x, forward_sum - forward_x};
    }
    return {backward_x, backward_sum - backward_x};
  }

  std::span<const std::uint32_t> old_;
  std::span<const std::uint32_t> new_;
  Offset first_diagonal_;  // the offset of diagonal 0 in forward_ and backward_
  std::vector<Offset> forward_;
  std::vector<Offset> backward_;
  Offset too_expensive_ = 1;
};

// Each change moved as late as its lines allow: a run of lines only removed (or only added)
// slides past a kept line equal to its first, which is then kept in its stead, as diff -u places
// them; a change that comes to touch the next is joined to it. The changes stay as few.
std::vector<LineChange> SlidLate(std::vector<LineChange> changes,
                                 std::span<const std::uint32_t> old_lines,
                                 std::span<const std::uint32_t> new_lines) {
  std::vector<LineChange> slid;
  for (std::size_t at = 0; at < changes.size(); ++at) {
    LineChange change = changes[at];
    const bool more = at + 1 < changes.size();
    // The kept lines after the change end where the next change begins.
    const std::size_t old_kept_end = more ? changes[at + 1].old_first : old_lines.size();
    if (change.new_count == 0) {
      while (change.old_first + change.old_count < old_kept_end &&
             old_lines[change.old_first] == old_lines[change.old_first + change.old_count]) {
        ++change.old_first;
        ++change.new_first;
      }
    } else if (change.old_count == 0) {
      while (change.old_first < old_kept_end &&
             new_lines[change.new_first] == new_lines[change.new_first + change.new_count]) {
        ++change.old_first;
        ++change.new_first;
      }
    }
    if (more && change.old_first + change.old_count == changes[at + 1].old_first) {
      // Touching the next change: the two become one, which may slide on.
      LineChange& next = changes[at + 1];
      next.old_count += next.old_first - change.old_first;
      next.new_count += next.new_first - change.new_first;
      next.old_first = change.old_first;
      next.new_first = change.new_first;
      continue;
    }
    slid.push_back(change);
  }
  return slid;
}

}  // namespace

std::vector<LineChange> LineChanges(std::span<const std::uint32_t> old_lines,
                                    std::span<const std::uint32_t> new_lines) {
  constexpr std::size_t kMostLines = std::size_t{1} << 30;
  if (old_lines.size() >= kMostLines || new_lines.size() >= kMostLines) {
    throw std::length_error("more lines than a text can have");
  }
  Differ differ(old_lines, new_lines);
  differ.Compare(0, static_cast<Offset>(old_lines.size()), 0,
                 static_cast<Offset>(new_lines.size()));
  return SlidLate(std::move(differ.changes), old_lines, new_lines);
}

}  // namespace kv::kvhc
