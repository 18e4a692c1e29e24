// kvhc check: what the viewer would show wrong, empty or not at all from a help pair.
#include "tools/kvhc/command.h"

#include <algorithm>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "data/group_table.h"
#include "helpset/alternatives.h"
#include "helpset/pair.h"
#include "system/files_together.h"
#include "system/output_path.h"
#include "tools/kvhc/help_check.h"
#include "tools/kvhc/source_fix.h"

#ifndef KV_VERSION
#define KV_VERSION "0"
#endif

namespace kv::kvhc {

namespace {

constexpr std::string_view kHelpSet[] = {"SOURCE|DIR"};
constexpr Flag kGroups[] = {{.name = "--group",
                             .value = "N",
                             .repeatable = true,
                             .lowest = data::kFirstGroup,
                             .highest = data::kLastGroup},
                            kPoFlag,
                            kColorFlag,
                            {.name = "--diagnostics-format",
                             .value = "FORMAT",
                             .repeatable = false,
                             .default_value = "text"},
                            {.name = "--fix", .value = {}, .repeatable = false},
                            {.name = "--dry-run", .value = {}, .repeatable = false}};

enum class Format : std::uint8_t { kText, kJson, kSarif };

// --diagnostics-format: text (the lines of a compiler), json or sarif.
Format FormatOf(const Command& command) {
  if (!command.Has("--diagnostics-format")) return Format::kText;
  const std::string& format = command.Values("--diagnostics-format").front();
  if (format == "text") return Format::kText;
  if (format == "json") return Format::kJson;
  if (format == "sarif") return Format::kSarif;
  throw UsageError("--diagnostics-format takes text, json or sarif, not '" + format + "'");
}

// The findings in the machine format of --diagnostics-format, on `out`.
void WriteMachineFindings(Format format, std::span<const MachineFinding> findings,
                          std::ostream& out) {
  out << (format == Format::kJson ? FindingsAsJson(findings)
                                  : FindingsAsSarif(findings, KV_VERSION));
}

// The groups of --group N, each one the viewer shows help for.
std::set<std::int16_t> ChosenGroups(const Command& command) {
  std::set<std::int16_t> groups;
  for (const std::string& value : command.Values("--group")) {
    std::int16_t group = FlagNumber(command, "--group", value);
    if (data::ReturnsToHostAtOnce(group)) {
      throw UsageError("--group " + value + ": the viewer shows no help for group " + value +
                       ", it returns to the host");
    }
    groups.insert(group);
  }
  return groups;
}

// Whether a finding concerns one of `groups`: an entry of one of them, or one of them. What
// concerns the help file as a whole, or an index the viewer cannot read on, always does.
bool Concerns(const Finding& finding, const helpset::HelpIndex& index,
              const std::set<std::int16_t>& groups) {
  switch (finding.about) {
    case Finding::About::kGroup:
      return groups.contains(finding.group);
    case Finding::About::kIndexEntry: {
      auto at = static_cast<std::size_t>(finding.entry_number - 1);
      return at >= index.entries.size() || groups.contains(index.entries[at].group);
    }
    case Finding::About::kHelpFile:
    case Finding::About::kAlternativesFile:
      break;
  }
  return true;
}

// How many problems were found in `given`, said on `err` after the findings have arrived.
Ending Summary(std::size_t problems, const std::string& given, std::ostream& out,
               std::ostream& err) {
  if (problems == 0) return Ending::kClean;
  out.flush();  // findings that did not arrive fail the command before its summary
  Say(err, "kvhc: " + std::to_string(problems) + (problems == 1 ? " problem" : " problems") +
               " in " + given);
  return Ending::kProblemsFound;
}

// A source: what compiling it says, each diagnostic at its place in the source. Every warning
// is a finding here: it is what the viewer would show wrong or empty.
Ending CheckSource(const Invocation& invocation, const std::set<std::int16_t>& groups,
                   std::span<const helpset::Diagnostic> diagnostics) {
  const helpset::HelpSet& set = invocation.sets[0].set;
  const Format format = FormatOf(invocation.command);
  const DiagnosticStyle style = StyleFor(invocation.display, invocation.display.out_is_terminal,
                                         ColourOf(invocation.command));
  std::vector<MachineFinding> findings;
  std::size_t shown = 0;
  for (const helpset::Diagnostic& diagnostic : diagnostics) {
    if (!groups.empty() && diagnostic.group != 0 && !groups.contains(diagnostic.group)) continue;
    if (format == Format::kText) {
      invocation.out << ShowDiagnostic(set.given(), diagnostic, style);
    } else {
      findings.push_back(MachineFindingOf(set.given(), diagnostic));
    }
    ++shown;
  }
  if (format != Format::kText) WriteMachineFindings(format, findings, invocation.out);
  return Summary(shown, set.given(), invocation.out, invocation.err);
}

// --fix: every hint of the source that names one replacement applied to it (written through
// the one writer, as a whole new file or not at all), what changed shown as a unified diff on
// standard output, and what is left then reported as check reports it. --dry-run: only shown.
Ending FixAndCheck(const Invocation& invocation, const std::set<std::int16_t>& groups) {
  const helpset::HelpSet& set = invocation.sets[0].set;
  if (!set.from_source()) {
    throw UsageError("--fix mends a help source: " + set.given() +
                     " holds a built pair; fix its source");
  }
  const bool dry_run = invocation.command.Has("--dry-run");
  const system::OutputPlace place = system::LocateOutput(set.operand());
  if (place.kind != system::OutputKind::kRegularFile) {
    throw system::FileError(set.given() + " is no regular file: --fix rewrites the source file");
  }
  const std::string before = helpset::ReadWholeFile(set.operand());
  const FixedSource fixed = FixSource(before);
  if (fixed.fixes > 0 && !dry_run) system::WriteOutput(place, fixed.text, invocation.out);
  invocation.out << UnifiedDiff(set.given(), before, fixed.text);
  invocation.out.flush();
  const std::string count = std::to_string(fixed.fixes) + (fixed.fixes == 1 ? " fix" : " fixes");
  Say(invocation.err, "kvhc: " + (fixed.fixes == 0 ? "nothing to fix in " + set.given()
                                  : dry_run        ? count + " to apply to " + set.given() +
                                                  " (--dry-run: nothing written)"
                                            : count + " applied to " + set.given()));
  const helpset::CompiledSource after = helpset::CompileSource(fixed.text);
  return CheckSource(invocation, groups, after.parsed.diagnostics);
}

void CheckUsage(const Command& command) {
  ChosenGroups(command);
  ColourOf(command);
  const Format format = FormatOf(command);
  if (command.Has("--dry-run") && !command.Has("--fix")) {
    throw UsageError("--dry-run goes with --fix: it shows the fixes without applying them");
  }
  if (!command.Has("--fix")) return;
  if (command.operands[0] == kStandardInput) {
    throw UsageError("--fix rewrites the source file: standard input (-) cannot be rewritten");
  }
  if (command.Has(kPoFlag.name)) {
    throw UsageError("--fix mends the source, not its translation: leave out --po");
  }
  if (format != Format::kText) {
    throw UsageError("--fix shows its changes as a diff: leave out --diagnostics-format");
  }
}

Ending Check(const Invocation& invocation) {
  const helpset::HelpSet& set = invocation.sets[0].set;
  const helpset::HelpIndex& index = invocation.sets[0].index;
  std::ostream& out = invocation.out;
  std::set<std::int16_t> groups = ChosenGroups(invocation.command);
  if (invocation.command.Has("--fix")) return FixAndCheck(invocation, groups);
  if (set.from_source()) return CheckSource(invocation, groups, set.source()->parsed.diagnostics);
  const helpset::HelpPairPaths& paths = set.paths();
  std::uintmax_t help_size = set.HelpSize();
  std::vector<Finding> findings = CheckHelpPair(index, help_size);
  const std::string names[] = {paths.help.filename().string(), paths.index.filename().string()};
  // A leftover without its mark is never removed by a build (it may be a user's file, or a copy
  // of the directory lost the mark): the finding says so, lest build again be advised for ever.
  for (const system::Leftover& leftover : system::LeftoverTemporaries(set.given(), names)) {
    findings.push_back(
        HelpFileFinding("a build of this directory did not finish (it left " + leftover.name +
                        "): KV.HLP and KV.IDX may come from different builds; build again" +
                        (leftover.marked ? std::string()
                                         : ", then remove " + leftover.name +
                                               " (it lacks kvhc's mark, so no build removes it)")));
  }
  // KV.ALT is read by the viewer's linear mode and by export html: one they refuse, or whose
  // drawings KV.HLP no longer holds, is a finding too.
  if (const helpset::ReadAlternativesResult alternatives =
          helpset::ReadAlternatives(*set.Drives(), "");
      !alternatives.fault.empty()) {
    findings.push_back(AlternativesFinding(alternatives.fault));
  }
  if (!groups.empty()) {
    std::erase_if(findings,
                  [&](const Finding& finding) { return !Concerns(finding, index, groups); });
  }
  const Format format = FormatOf(invocation.command);
  std::vector<MachineFinding> machine;
  for (const Finding& finding : findings) {
    const std::string line = FormatFinding(paths, finding, index.entries);
    if (format == Format::kText) {
      Say(out, line);
      continue;
    }
    // The file it is about, and the rest of the line (the entry or group, and what is wrong).
    const std::string file = FindingFile(paths, finding).string();
    machine.push_back({.file = file,
                       .line = 0,
                       .column = 0,
                       .length = 0,
                       .error = true,
                       .message = line.substr(std::min(line.size(), file.size() + 2)),
                       .replacement = std::nullopt});
  }
  if (format != Format::kText) WriteMachineFindings(format, machine, out);
  return Summary(findings.size(), set.given(), out, invocation.err);
}

}  // namespace

const CommandRow kCheckCommand = {
    .name = "check",
    .operands = kHelpSet,
    .output = Output::kNone,
    .flags = kGroups,
    .help_sets = {.count = 1, .loads = Loads::kFindings},
    .check_usage = CheckUsage,
    .run = Check,
    .usage =
        "SOURCE|DIR [--group N]... [--po FILE] [--fix [--dry-run]] [--color WHEN] "
        "[--diagnostics-format FORMAT]",
    .summary = "report what the viewer would show wrong, empty or not at all",
    .details =
        "Checks a help source (compiled in memory, nothing written) or the pair in DIR.\n"
        "Findings go to standard output, one a line, all at once in line order. For a\n"
        "source each begins with its place, SOURCE:LINE:COL: (the column counts\n"
        "characters), as a compiler's do; one about something missing points where the\n"
        "text is to be added and says what. On a terminal the source line follows, with\n"
        "a caret under the column (~ under the rest of the bad run) and the replacement\n"
        "the hint names. For DIR each names the index entry (with its group, option and\n"
        "menu name) or the group.\n"
        "--color WHEN: auto (colour on a terminal, unless NO_COLOR is set), always or\n"
        "never; auto by default.\n"
        "--diagnostics-format FORMAT: text (by default), json (a list of the findings)\n"
        "or sarif (a SARIF 2.1.0 log, as CI code scanning reads it).\n"
        "--fix applies every hint that names one replacement (a straight quote for a\n"
        "curly one, a dash for an em dash, ...) to SOURCE, replacing it whole or not at\n"
        "all, prints what it changed as a unified diff, then checks what is left.\n"
        "--dry-run with --fix only prints the diff.\n"
        "--group N (1 to 18, repeatable) limits the checks to those groups; what concerns\n"
        "the whole help file is always reported.\n"
        "--po FILE checks the source as the PO file FILE translates it: every check of\n"
        "the source, each finding in the translation at FILE:LINE:COL (a character with\n"
        "no code page 437 form, a laid-out line over 79 columns, a text too large for\n"
        "the index), and each message untranslated, fuzzy, missing or unused.\n"
        "Exit status: 0 clean, 1 problems found, 2 unreadable."};

}  // namespace kv::kvhc
