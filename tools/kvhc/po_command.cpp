// kvhc po: a help source's texts as the messages of a PO template for translators, or a
// pseudo-translation of them that shows what would overflow or wrap badly before any
// translator starts.
#include <sys/stat.h>

#include "helpset/help_set.h"
#include "helpset/po.h"
#include "system/failure.h"
#include "system/output_path.h"
#include "tools/kvhc/command.h"

namespace kv::kvhc {

namespace {

// Turns one help source into a PO template, or into a pseudo-translation with --pseudo. Po first
// rules out an -o path that is the source itself, then reads and parses the source, and only
// without parse errors hands the result to WriteCommandOutput. A source with errors gets its
// diagnostics printed and produces no output.
constexpr std::string_view kSource[] = {"SOURCE"};
constexpr Flag kPoFlags[] = {{.name = "--pseudo", .value = {}, .repeatable = false}};

// Whether the -o path is the file `input` (through any link): no input is ever an output.
bool WritesOver(const Command& command, const std::string& input) {
  // These cases leave no pair of paths to compare: the text goes to standard output, or the source
  // is read from standard input.
  if (!command.output || *command.output == "-" || input == kStandardInput) return false;
  const system::OutputPlace place = system::LocateOutput(*command.output);
  struct stat output_info {};
  struct stat input_info {};
  // Device and inode together identify a file, so another spelling of the path or a hard link is
  // caught where comparing strings would miss it: if b is a hard link to a, "a -o b" gives true.
  // An output that does not exist yet fails the first stat, which gives false.
  return ::stat(place.file.c_str(), &output_info) == 0 && ::stat(input.c_str(), &input_info) == 0 &&
         output_info.st_dev == input_info.st_dev && output_info.st_ino == input_info.st_ino;
}

Ending Po(const Invocation& invocation) {
  const Command& command = invocation.command;
  // Indexed without a check: Po relies on the single operand declared in kPoCommand having been
  // given.
  const std::string& operand = command.operands[0];
  const std::string source = InputName(operand);
  if (WritesOver(command, operand)) {
    throw system::FileError(*command.output + " is the help source " + source +
                            "; nothing written: give the template a name of its own");
  }
  const helpset::SourceMessages read = helpset::ReadSourceMessages(helpset::ReadWholeFile(operand));
  // One error is enough to stop, but the loop prints the whole list of diagnostics. Without
  // errors, none of them is printed.
  if (read.parsed.HasErrors()) {
    for (const helpset::Diagnostic& diagnostic : read.parsed.diagnostics) {
      Say(invocation.err, helpset::FormatDiagnostic(source, diagnostic));
    }
    Say(invocation.err, "kvhc: " + source + " has errors; nothing written");
    return Ending::kSourceErrors;
  }
  // The references name the source as given; standard input by gettext's own name for it.
  const std::string name = operand == kStandardInput ? "<stdin>" : operand;
  const std::filesystem::path inputs[] = {operand};
  // Both forms are built from the same messages and the same source name. Replaces::kAny asks for
  // no --force, unlike kvhc new.
  WriteCommandOutput(command,
                     command.Has("--pseudo") ? helpset::PseudoTranslation(read.messages, name)
                                             : helpset::PoTemplate(read.messages, name),
                     invocation.out, invocation.err, Replaces::kAny, inputs);
  return Ending::kClean;
}

}  // namespace

const CommandRow kPoCommand = {
    .name = "po",
    .operands = kSource,
    .output = Output::kOptional,
    .flags = kPoFlags,
    .help_sets = {},
    .check_usage = nullptr,
    .run = Po,
    .usage = "SOURCE [-o FILE.pot] [--pseudo]",
    .summary = "the PO template of a help source, for translators",
    .details =
        "One message for each paragraph of prose (its lines joined by single blanks),\n"
        "and one for each laid-out block (indented lines, tables, menus, box drawing,\n"
        "letter-spaced headings, lists), kept as laid out and flagged no-wrap, and one\n"
        "for the words of each drawing (@alt). msgctxt names the text (\"group 1 option\n"
        "3 RECT\"), #: gives SOURCE:LINE, and #. the author's @# comments right before\n"
        "or inside the block. The template is UTF-8; start a translation with msginit,\n"
        "bring it up to date with msgmerge, and build it with kvhc build SOURCE --po\n"
        "FILE.po -o DIR.\n"
        "--pseudo writes a pseudo-translation instead (a PO file, every message\n"
        "translated): prose a third longer and its letters accented (a e i o u c n y\n"
        "as the accented letters of code page 437), laid-out blocks accented as wide\n"
        "as they are, so that what would overflow or wrap badly shows before any\n"
        "translator starts.\n"
        "Standard output without -o FILE, or with -o -.\n"
        "Exit status: 0 written, 2 the source has errors, unreadable or unwritable."};

}  // namespace kv::kvhc
