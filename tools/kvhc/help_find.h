// kvhc find: a pattern searched for in every text the viewer can show, line by line, each
// match placed as the viewer shows it: the group, the option (0 for the overview), the page
// on which the line first appears as the viewer pages the text, and the line's number in the
// text. Texts are searched in group and option order, each entry once, under the first lookup
// that reaches it; entries no lookup reaches are not searched. The pattern is matched against
// the UTF-8 form of each line (as a help source writes it, trailing blanks dropped).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "helpset/help_set.h"
#include "helpset/pair.h"
#include "pc/files.h"
#include "tools/kvhc/exit_status.h"
#include "tools/kvhc/help_check.h"

namespace kv::kvhc {

struct FindOptions {
  // -i: letter case does not count, of every letter (Unicode simple case folding, the same for
  // a plain pattern and for -E)
  bool ignore_case = false;
  bool extended = false;  // -E: the pattern is a regular expression in RE2's syntax
};

// A compiled pattern, matched in time linear in the line and in bounded memory, whatever the
// pattern: no backtracking. Throws PatternError for a regular expression that does not compile
// (a backreference among them), one too large for the memory budget, or a pattern that is not
// UTF-8.
class LineMatcher {
 public:
  LineMatcher(std::string_view pattern, FindOptions options);
  ~LineMatcher();
  LineMatcher(const LineMatcher&) = delete;
  LineMatcher& operator=(const LineMatcher&) = delete;

  // Whether a line (code page 437 bytes, trailing blanks dropped) holds a match. The matcher
  // converts the line into a buffer of its own: one line at a time, from one thread.
  bool Matches(std::string_view line) const { return MatchColumn(line) > 0; }
  // The column (from 1, in characters) where the line's first match begins; 0 for none.
  int MatchColumn(std::string_view line) const;
  // Every line of `lines` (each as MatchColumn takes it) that holds a match, in order:
  // `found(index, column)`. The same answers as MatchColumn line by line; a plain pattern,
  // which cannot reach from one line into the next, is searched for in all of them at once.
  void MatchLines(std::span<const std::string_view> lines,
                  const std::function<void(std::size_t, int)>& found) const;

 private:
  struct Compiled;
  std::unique_ptr<Compiled> compiled_;
};

/// A pattern kvhc does not search for: trouble, as grep's.
class PatternError : public Failure {
 public:
  explicit PatternError(const std::string& message) : Failure(Ending::kTrouble, message) {}
};

struct FindMatch {
  std::int16_t group = 0;
  std::int16_t option_number = 0;  // 0: the overview
  int page = 0;                    // from 1
  int line = 0;                    // the line of the text, from 1
  std::string text;                // the line in UTF-8, trailing blanks dropped
  std::int64_t record = 0;         // the line's record in KV.HLP
  int column = 0;                  // where the match begins in the line, from 1
};

// Every match, handed to `found` as it is found, text by text in group and option order and
// line by line; each text is read a few records at a time, so that neither a text nor its
// matches are held whole. Gives back the texts that could not be searched: the viewer fails on
// them.
std::vector<Finding> FindInHelp(const helpset::HelpIndex& index, const pc::RecordFile& records,
                                const LineMatcher& matcher,
                                const std::function<void(const FindMatch&)>& found);

// "GROUP:OPTION:PAGE:LINE: text"
std::string FormatMatch(const FindMatch& match);
// For a set from a source, "SOURCE:LINE:COL: GROUP:OPTION:PAGE:LINE: text", as grep -n and
// compilers place what they find; for a directory, FormatMatch's form.
std::string FormatMatch(const FindMatch& match, const helpset::HelpSet& set);

}  // namespace kv::kvhc
