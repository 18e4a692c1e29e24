// The changes between two sequences of lines (kvhc diff's LineChanges): exact, the fewest, each
// placed as late as its lines allow, and within its cost bound for texts that share little.
#include "tools/kvhc/line_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace kv::kvhc {
namespace {

using Lines = std::vector<std::uint32_t>;

// What is wrong with `changes` as the way from `old_lines` to `new_lines`: changes out of order,
// empty or touching, or kept lines that differ; empty when they are right.
std::string Fault(const Lines& old_lines, const Lines& new_lines,
                  const std::vector<LineChange>& changes) {
  std::size_t old_at = 0;
  std::size_t new_at = 0;
  auto keep_to = [&](std::size_t old_end) -> std::string {
    for (; old_at < old_end; ++old_at, ++new_at) {
      if (new_at >= new_lines.size()) return "kept past the new lines' end";
      if (old_lines[old_at] != new_lines[new_at]) {
        return "kept old line " + std::to_string(old_at) + " differs from new line " +
               std::to_string(new_at);
      }
    }
    return "";
  };
  for (std::size_t at = 0; at < changes.size(); ++at) {
    const LineChange& change = changes[at];
    if (change.old_count == 0 && change.new_count == 0) return "an empty change";
    if (change.old_first < old_at || (at > 0 && change.old_first == old_at)) {
      return "a change out of order or touching the one before";
    }
    if (std::string fault = keep_to(change.old_first); !fault.empty()) return fault;
    if (change.new_first != new_at) return "a change's new lines do not follow the kept ones";
    old_at += change.old_count;
    new_at += change.new_count;
    if (old_at > old_lines.size() || new_at > new_lines.size()) return "a change past the end";
  }
  if (std::string fault = keep_to(old_lines.size()); !fault.empty()) return fault;
  if (new_at != new_lines.size()) return "new lines left over";
  return "";
}

std::size_t ChangedLines(const std::vector<LineChange>& changes) {
  std::size_t count = 0;
  for (const LineChange& change : changes) count += change.old_count + change.new_count;
  return count;
}

// The fewest lines removed and added, by the longest common subsequence.
std::size_t FewestChangedLines(const Lines& a, const Lines& b) {
  std::vector<std::vector<std::size_t>> lcs(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = a.size(); i-- > 0;) {
    for (std::size_t j = b.size(); j-- > 0;) {
      lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    }
  }
  return a.size() + b.size() - 2 * lcs[0][0];
}

// Whether a change only removing or only adding lines could still move later: its first line
// equal to the kept line after it.
bool CouldSlideLater(const Lines& old_lines, const Lines& new_lines,
                     const std::vector<LineChange>& changes) {
  for (std::size_t at = 0; at < changes.size(); ++at) {
    const LineChange& change = changes[at];
    const std::size_t kept_end =
        at + 1 < changes.size() ? changes[at + 1].old_first : old_lines.size();
    const std::size_t old_end = change.old_first + change.old_count;
    if (old_end >= kept_end) continue;
    if (change.new_count == 0 && old_lines[change.old_first] == old_lines[old_end]) return true;
    if (change.old_count == 0 &&
        new_lines[change.new_first] == new_lines[change.new_first + change.new_count]) {
      return true;
    }
  }
  return false;
}

TEST(LineChanges, ShowsEachKindOfChangeWhereItIs) {
  struct Case {
    const char* name;
    Lines old_lines;
    Lines new_lines;
    std::vector<LineChange> changes;
  };
  const Case cases[] = {
      {"both empty", {}, {}, {}},
      {"the same", {1, 2, 3}, {1, 2, 3}, {}},
      {"everything added", {}, {1, 2}, {{0, 0, 0, 2}}},
      {"everything removed", {1, 2}, {}, {{0, 2, 0, 0}}},
      {"one line replaced", {1, 2, 3}, {1, 9, 3}, {{1, 1, 1, 1}}},
      {"a first and a last line", {1, 2, 3}, {0, 1, 2, 3, 4}, {{0, 0, 0, 1}, {3, 0, 4, 1}}},
      // A line added beside lines equal to it is added after them, as diff -u adds it.
      {"a line added to a run of its equals", {1, 2, 2, 3}, {1, 2, 2, 2, 3}, {{3, 0, 3, 1}}},
      {"a line removed from a run of its equals", {1, 2, 2, 2, 3}, {1, 2, 2, 3}, {{3, 1, 3, 0}}},
      // A block that repeats the lines after it: the repeat is what is added, after them.
      {"a repeated block", {1, 2, 3, 9}, {1, 2, 3, 1, 2, 3, 9}, {{3, 0, 3, 3}}},
      {"changes apart", {1, 2, 3, 4, 5}, {1, 7, 3, 4, 8}, {{1, 1, 1, 1}, {4, 1, 4, 1}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::vector<LineChange> changes = LineChanges(test.old_lines, test.new_lines);
    EXPECT_EQ(changes, test.changes);
    EXPECT_EQ(Fault(test.old_lines, test.new_lines, changes), "");
  }
}

// Pairs of sequences of a few kinds of lines, many alike (as blank rows and repeated lines
// are): the changes are exact, the fewest, and none could move later.
TEST(LineChanges, AreExactTheFewestAndAsLateAsTheyCanBe) {
  std::mt19937 random(27);
  for (int round = 0; round < 3000; ++round) {
    const std::uint32_t kinds = 2 + static_cast<std::uint32_t>(round % 5);
    auto sequence = [&](std::size_t most) {
      Lines lines(std::uniform_int_distribution<std::size_t>(0, most)(random));
      for (std::uint32_t& line : lines) line = random() % kinds;
      return lines;
    };
    Lines old_lines = sequence(30);
    // Half the rounds a revision of the old lines, half two sequences of their own.
    Lines new_lines = old_lines;
    if (round % 2 == 0) {
      new_lines = sequence(30);
    } else {
      for (int edit = 0; edit < 3; ++edit) {
        const std::size_t at =
            std::uniform_int_distribution<std::size_t>(0, new_lines.size())(random);
        if (random() % 2 == 0 && at < new_lines.size()) {
          new_lines.erase(new_lines.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
          new_lines.insert(new_lines.begin() + static_cast<std::ptrdiff_t>(at), random() % kinds);
        }
      }
    }
    const std::vector<LineChange> changes = LineChanges(old_lines, new_lines);
    ASSERT_EQ(Fault(old_lines, new_lines, changes), "") << "round " << round;
    ASSERT_EQ(ChangedLines(changes), FewestChangedLines(old_lines, new_lines)) << "round " << round;
    ASSERT_FALSE(CouldSlideLater(old_lines, new_lines, changes)) << "round " << round;
  }
}

// Texts past the cost bound (thousands of lines, sharing little or nothing) are split
// where the searches got furthest: the changes are still exact, and a text with nothing in common
// is one change.
TEST(LineChanges, TextsThatShareLittleStayExactPastTheCostBound) {
  constexpr std::uint32_t kLines = 12000;
  Lines old_lines(kLines);
  Lines new_lines(kLines);
  for (std::uint32_t line = 0; line < kLines; ++line) {
    old_lines[line] = line;
    new_lines[line] = kLines + line;
  }
  EXPECT_EQ(LineChanges(old_lines, new_lines), (std::vector<LineChange>{{0, kLines, 0, kLines}}));

  // Every other line another, and lines shared in a shuffled order.
  std::mt19937 random(3);
  for (std::uint32_t line = 0; line < kLines; ++line) {
    new_lines[line] = line % 2 == 0 ? line : kLines + line;
  }
  std::shuffle(new_lines.begin() + kLines / 2, new_lines.end(), random);
  const std::vector<LineChange> changes = LineChanges(old_lines, new_lines);
  EXPECT_EQ(Fault(old_lines, new_lines, changes), "");
  EXPECT_LT(ChangedLines(changes), std::size_t{2} * kLines);
}

}  // namespace
}  // namespace kv::kvhc
