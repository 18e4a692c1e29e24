// kvhc find: a pattern searched for in every text the viewer can show.
#include "tools/kvhc/command.h"

#include "pc/files.h"
#include "tools/kvhc/help_find.h"

namespace kv::kvhc {

namespace {

// The positions matter: Find takes the pattern from operands[1], while the set named by the first
// operand arrives loaded as invocation.sets[0].
constexpr std::string_view kHelpSetPattern[] = {"SOURCE|DIR", "PATTERN"};
constexpr Flag kFindFlags[] = {{.name = "-i", .value = {}, .repeatable = false},
                               {.name = "-E", .value = {}, .repeatable = false},
                               kPoFlag,
                               kColorFlag};

// Matches go to standard output as FindInHelp reports them; texts it could not search come back as
// findings and are said afterwards. The ending weighs both: a run that printed ten matches and met
// one finding still ends as kTrouble, status 2.
Ending Find(const Invocation& invocation) {
  const Command& command = invocation.command;
  const helpset::HelpSet& set = invocation.sets[0].set;
  const helpset::HelpIndex& index = invocation.sets[0].index;
  LineMatcher matcher(command.operands[1],
                      {.ignore_case = command.Has("-i"), .extended = command.Has("-E")});
  std::ostream& out = invocation.out;
  pc::RecordFile records = set.Records();
  bool any = false;
  std::string line;
  const std::vector<Finding> troubles =
      FindInHelp(index, records, matcher, [&](const FindMatch& match) {
        any = true;
        // The newline joins the match before the write, so each match goes to the stream as a
        // single whole line.
        line.assign(FormatMatch(match, set)).push_back('\n');
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
      });
  // Flushed before the findings are said, so that where both streams share a terminal the matches
  // come first.
  out.flush();
  for (const Finding& trouble : troubles) {
    Say(invocation.err, FormatSetFinding(set, index.entries, trouble));
  }
  // Tested before `any`: an unsearched text means neither "found" nor "none found" is a full
  // answer.
  if (!troubles.empty()) return Ending::kTrouble;
  return any ? Ending::kClean : Ending::kNothingFound;
}

}  // namespace

// The statuses named at the end of the details follow from the endings Find returns through
// kEndingTable, so a change to either has to be made in both.
const CommandRow kFindCommand = {
    .name = "find",
    .operands = kHelpSetPattern,
    .output = Output::kNone,
    .flags = kFindFlags,
    .help_sets = {.count = 1, .loads = Loads::kWhatCanBeRead},
    .check_usage = nullptr,
    .run = Find,
    .usage = "SOURCE|DIR PATTERN [-i] [-E] [--po FILE] [--color WHEN]",
    .summary = "search every text the viewer can show for PATTERN",
    .details =
        "One line a match: GROUP:OPTION:PAGE:LINE: text. OPTION is 0 for the overview\n"
        "and the option's menu number otherwise; PAGE is the page on which the line\n"
        "first appears as the viewer pages the text, LINE its line in the text. With a\n"
        "help source (compiled in memory, nothing written) each match begins with its\n"
        "place in the source, SOURCE:LINE:COL:, as grep -n's do. Each\n"
        "text is searched once; entries the viewer never shows are not searched.\n"
        "PATTERN is a fixed string matched against the UTF-8 form of each line; -E\n"
        "makes it a regular expression in RE2's syntax (as grep -E's, with \\d, \\pL,\n"
        "(?i) and the like; no backreferences), matched in time linear in the text.\n"
        "-i ignores letter case by Unicode simple case folding, the same with or\n"
        "without -E. Put -- before a PATTERN that starts with -.\n"
        "--po FILE searches the source as the PO file FILE translates it; a match in a\n"
        "translated line begins with its place in FILE, FILE:LINE:COL:.\n"
        "--color WHEN (auto, always or never) colours a source's errors as check does.\n"
        "Exit status, as grep's: 0 found, 1 none found, 2 trouble (a bad or too large\n"
        "regular expression, unreadable files, texts the viewer fails on)."};

}  // namespace kv::kvhc
