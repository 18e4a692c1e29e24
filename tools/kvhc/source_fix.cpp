#include "tools/kvhc/source_fix.h"

#include <algorithm>
#include <map>
#include <vector>

#include "helpset/source.h"
#include "system/printable.h"

namespace kv::kvhc {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kContext = 3;

// The lines of `text`, each without its line end.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  helpset::ForEachSourceLine(text, [&](std::string_view line) { lines.push_back(line); });
  return lines;
}

std::string Range(std::size_t first, std::size_t count) {
  // As diff -u writes it: the line before an empty range, ",COUNT" left out for one line.
  return std::to_string(count == 0 ? first : first + 1) +
         (count == 1 ? std::string() : "," + std::to_string(count));
}

}  // namespace

FixedSource FixSource(std::string_view text) {
  std::map<int, std::vector<helpset::Fix>> fixes;  // by line, in the order the reader found them
  helpset::HelpSourceReader reader(
      [](std::size_t, std::string_view, int) {},
      [&](int line, const helpset::Fix& fix) { fixes[line].push_back(fix); });
  helpset::ForEachSourceLine(text, [&](std::string_view line) { reader.ReadLine(line); });
  reader.Finish();
  FixedSource fixed;
  int number = 0;
  helpset::ForEachSourceLine(text, [&](std::string_view line) {
    ++number;
    std::string out(line);
    auto found = fixes.find(number);
    if (found != fixes.end()) {
      // The reader's offsets leave out a byte order mark; the last fix first, so that each
      // offset still holds.
      const std::size_t shift = number == 1 && line.starts_with(kByteOrderMark) ? 3 : 0;
      std::vector<helpset::Fix>& line_fixes = found->second;
      std::sort(line_fixes.begin(), line_fixes.end(),
                [](const auto& a, const auto& b) { return a.byte_offset > b.byte_offset; });
      for (const helpset::Fix& fix : line_fixes) {
        out.replace(shift + fix.byte_offset, fix.byte_length, fix.text);
        ++fixed.fixes;
      }
    }
    fixed.text += out;
    fixed.text += '\n';
  });
  // The text's own end: without a line end after its last line where it had none.
  if (!text.empty() && !text.ends_with('\n')) fixed.text.pop_back();
  return fixed;
}

std::string UnifiedDiff(std::string_view name, std::string_view before, std::string_view after) {
  const std::vector<std::string_view> old_lines = Lines(before);
  const std::vector<std::string_view> new_lines = Lines(after);
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < std::min(old_lines.size(), new_lines.size()); ++i) {
    if (old_lines[i] != new_lines[i]) changed.push_back(i);
  }
  if (changed.empty()) return {};
  const std::string shown = system::Printable(name);
  std::string out = "--- " + shown + "\n+++ " + shown + "\n";
  for (std::size_t at = 0; at < changed.size();) {
    // A hunk: the changes no more than twice the context apart, and the context around them.
    std::size_t last = at;
    while (last + 1 < changed.size() && changed[last + 1] - changed[last] <= 2 * kContext) ++last;
    const std::size_t first_line = changed[at] >= kContext ? changed[at] - kContext : 0;
    const std::size_t end_line = std::min(old_lines.size(), changed[last] + kContext + 1);
    const std::size_t count = end_line - first_line;
    out += "@@ -" + Range(first_line, count) + " +" + Range(first_line, count) + " @@\n";
    for (std::size_t line = first_line; line < end_line;) {
      if (old_lines[line] == new_lines[line]) {
        out += " " + system::Printable(old_lines[line]) + "\n";
        ++line;
        continue;
      }
      std::size_t run = line;  // the changed lines together: all removed, then all added
      while (run < end_line && old_lines[run] != new_lines[run]) ++run;
      for (std::size_t i = line; i < run; ++i) out += "-" + system::Printable(old_lines[i]) + "\n";
      for (std::size_t i = line; i < run; ++i) out += "+" + system::Printable(new_lines[i]) + "\n";
      line = run;
    }
    at = last + 1;
  }
  return out;
}

}  // namespace kv::kvhc
