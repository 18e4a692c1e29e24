// kvhc new: the skeleton of a help set, a placeholder for every text.
#include "tools/kvhc/command.h"

#include "tools/kvhc/help_skeleton.h"

namespace kv::kvhc {

namespace {

// Writes the skeleton help source to standard output or to the -o file: kNewCommand is the table
// row that names New as its handler, and New passes the text on to the shared output writer.
constexpr Flag kForce[] = {{.name = "--force", .value = {}, .repeatable = false}};

Ending New(const Invocation& invocation) {
  // New never looks at --force itself: it passes the parsed command along with the rule. Nothing
  // is caught here, so kClean is returned only when the write did not throw.
  WriteCommandOutput(invocation.command, SkeletonSource(), invocation.out, invocation.err,
                     Replaces::kOnlyWithForce);
  return Ending::kClean;
}

}  // namespace

const CommandRow kNewCommand = {
    .name = "new",
    .operands = {},
    .output = Output::kOptional,
    .flags = kForce,
    .help_sets = {},
    .check_usage = nullptr,
    .run = New,
    .usage = "[-o SOURCE] [--force]",
    .summary = "write the skeleton of a help set: a placeholder for every text",
    .details =
        "A section for every group's overview and every option of its menu, named as\n"
        "the menus name them, each with a one-line placeholder; it builds and checks\n"
        "clean. Standard output without -o SOURCE, or with -o -; an existing SOURCE is\n"
        "replaced only with --force.\n"
        "Exit status: 0 written, 2 SOURCE exists or cannot be written."};

}  // namespace kv::kvhc
