// kvhc check --fix: the hints of a help source that name exactly one replacement (a straight
// quote for a curly one, a dash for an em dash, ...) applied to its text, nothing else changed,
// and what changed shown as a unified diff.
#pragma once

#include <string>
#include <string_view>

namespace kv::kvhc {

struct FixedSource {
  std::string text;  // the source with every fix applied
  int fixes = 0;     // how many were applied
};

// `text` (a whole source, as read) with every fix its reader finds applied, each on its own line
// (a byte order mark and the line ends kept as they are).
FixedSource FixSource(std::string_view text);

// The lines of `before` that `after` changes, as `diff -u` shows them (three lines of context,
// "@@ -LINE,COUNT +LINE,COUNT @@" hunks) under the heads "--- NAME" and "+++ NAME"; every line
// escaped as a message is. `after` has the same lines as `before`, some of them changed.
std::string UnifiedDiff(std::string_view name, std::string_view before, std::string_view after);

}  // namespace kv::kvhc
