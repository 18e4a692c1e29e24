/*
 * Turns a parsed command line into checked values, and carries a command's messages and output to
 * their streams. Option values are checked against the command's row or a fixed list of words, and
 * a bad one ends in UsageError. Messages go through Say, which escapes them. Output given as a
 * finished text or as a producer function takes one path: locate the place, refuse the inputs,
 * apply the replacement rule, then write. A refusal in those checks throws before the producer has
 * run.
 */
#include "tools/kvhc/command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "helpset/pair.h"
#include "system/io.h"
#include "system/output_path.h"
#include "system/printable.h"
#include "system/whole_number.h"

namespace kv::kvhc {

namespace {

// Whether the file at `path` begins with the line that kvhc dump writes first.
bool WrittenByDump(const std::filesystem::path& path) {
  // The newline is part of the comparison, so a first line that merely starts with this comment
  // does not match.
  const std::string first_line = "@# " + std::string(kDumpComment) + "\n";
  // O_NONBLOCK keeps the open from waiting for a writer should the path be a FIFO.
  system::UniqueFd fd(system::Retrying(
      [&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
  // A file that cannot be opened counts as not written by dump, so the caller still demands
  // --force.
  if (!fd) return false;
  std::string head(first_line.size(), '\0');
  // A file shorter than the expected line, or a failed read, gives another count and so no match.
  return system::ReadFully(fd.get(), head.data(), head.size()) ==
             static_cast<ssize_t>(head.size()) &&
         head == first_line;
}

}  // namespace

// A whole number from `lowest` to `highest`, for an option's value.
std::int16_t NumberOption(const std::string& text, const std::string& option, int lowest,
                          int highest) {
  std::optional<int> value = system::ParseWholeNumber(text, lowest, highest);
  if (!value) {
    throw UsageError(option + " takes a whole number from " + std::to_string(lowest) + " to " +
                     std::to_string(highest) + ", not '" + text + "'");
  }
  // The cast keeps the value only if the caller's bounds fit in 16 bits.
  return static_cast<std::int16_t>(*value);
}

std::int16_t FlagNumber(const Command& command, std::string_view flag, const std::string& text) {
  for (const Flag& row_flag : command.row->flags) {
    if (row_flag.name == flag) {
      return NumberOption(text, std::string(flag), row_flag.lowest, row_flag.highest);
    }
  }
  throw UsageError(std::string(command.row->name) + " takes no " + std::string(flag));
}

ColourWhen ColourOf(const Command& command) {
  // Without this test, front() would be called on the empty list that Values returns for an absent
  // flag.
  if (!command.Has(kColorFlag.name)) return ColourWhen::kAuto;
  const std::string& when = command.Values(kColorFlag.name).front();
  if (when == "auto") return ColourWhen::kAuto;
  if (when == "always") return ColourWhen::kAlways;
  if (when == "never") return ColourWhen::kNever;
  throw UsageError("--color takes auto, always or never, not '" + when + "'");
}

// Looks at whether standard error is a terminal, so redirecting standard output alone does not
// change the style.
DiagnosticStyle ErrorStyle(const Invocation& invocation) {
  return StyleFor(invocation.display, invocation.display.err_is_terminal,
                  ColourOf(invocation.command));
}

std::optional<std::string> TranslationFor(const Command& command, std::size_t operand) {
  const std::vector<std::string>& po = command.Values(kPoFlag.name);
  // With two values, operand 0 takes the first and operand 1 the second; an operand beyond the
  // list throws std::out_of_range.
  if (po.size() > 1) return po.at(operand);
  if (po.empty()) return std::nullopt;
  if (command.row->help_sets.count > 1 && !helpset::IsHelpSource(command.operands[operand])) {
    return std::nullopt;
  }
  return po.front();
}

std::string InputName(const std::string& path) {
  return path == kStandardInput ? std::string(helpset::kStandardInputName) : path;
}

std::string FormatSetFinding(const helpset::HelpSet& set,
                             std::span<const format::HelpIndexEntry> entries,
                             const Finding& finding) {
  int line = 0;
  if (finding.about == Finding::About::kIndexEntry) line = set.EntryLine(finding.entry_number);
  if (finding.about == Finding::About::kGroup) {
    // Stops at the group's first entry that has a line. Entry numbers count from 1, so index 0 is
    // asked for as entry 1.
    for (std::size_t i = 0; i < entries.size() && line == 0; ++i) {
      if (entries[i].group == finding.group) line = set.EntryLine(static_cast<int>(i) + 1);
    }
  }
  return set.Place(line, line > 0 ? 1 : 0) + FormatFinding(set.paths(), finding, entries);
}

// A message line on `stream`, every name in it shown escaped.
void Say(std::ostream& stream, const std::string& line) {
  stream << system::Printable(line) << "\n";
}

std::vector<std::filesystem::path> SetInputs(const helpset::HelpSet& set) {
  if (set.from_source()) return {set.operand()};
  return {set.paths().help, set.paths().index};
}

system::OutputNotice NoticeTo(std::ostream& err) {
  // The notice holds a reference to the stream, which must outlive it. The flush shows the line
  // before the writer goes on, for example to wait on a FIFO.
  return [&err](const std::string& line) {
    Say(err, "kvhc: " + line);
    err.flush();
  };
}

// Writes a command's output to the -o path through the one writer for output paths.
void WriteCommandOutput(const Command& command, std::string_view contents, std::ostream& out,
                        std::ostream& err, Replaces replaces,
                        std::span<const std::filesystem::path> inputs) {
  WriteCommandOutput(
      command,
      [contents](std::ostream& output) {
        output.write(contents.data(), static_cast<std::streamsize>(contents.size()));
      },
      out, err, replaces, inputs);
}

void WriteCommandOutput(const Command& command, const std::function<void(std::ostream&)>& produce,
                        std::ostream& out, std::ostream& err, Replaces replaces,
                        std::span<const std::filesystem::path> inputs) {
  const system::OutputPlace place = system::LocateOutput(command.output.value_or("-"));
  // Comes before --force is looked at, so forcing never lets a command overwrite its own input.
  system::RefuseInputs(place, inputs);
  const bool forced = command.Has("--force");
  // Only a regular file is subject to the replacement rule; with kAny neither test below applies.
  if (place.kind == system::OutputKind::kRegularFile && !forced) {
    const std::string name = place.given.string();
    if (replaces == Replaces::kOnlyWithForce) {
      throw system::FileError(name + " exists; kvhc " + std::string(command.row->name) +
                              " replaces it only with --force; nothing written");
    }
    if (replaces == Replaces::kOwnOrWithForce && !WrittenByDump(place.file)) {
      throw system::FileError(name +
                              " was not written by kvhc dump (its first line does not say so); "
                              "nothing written: give --force to replace it, or another name");
    }
  }
  system::WriteOutput(place, produce, out, NoticeTo(err));
}

}  // namespace kv::kvhc
