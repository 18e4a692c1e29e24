// The decompiler: from a KV.HLP/KV.IDX pair back to help sections that, built again, show the
// same lines for every lookup the viewer can make; for a pair kvhc built, the very same
// sections. What the viewer can never show is reported, not silently dropped.
#pragma once

#include <ostream>
#include <string_view>
#include <vector>

#include "helpset/pair.h"
#include "helpset/source.h"
#include "pc/files.h"
#include "tools/kvhc/help_check.h"

namespace kv::kvhc {

struct DumpResult {
  std::vector<helpset::HelpSection> sections;  // by group, overview first, then by option
  std::vector<Finding> notes;                  // entries never shown, records no entry references
  std::vector<Finding> errors;                 // texts the viewer fails on; nothing is written then
};

DumpResult DumpHelpPair(const helpset::HelpIndex& index, const pc::RecordFile& records);

// A text of the dump, its lines still in KV.HLP: the section it is written as, and the entry
// that holds its lines.
struct DumpedText {
  std::int16_t group = 0;
  std::int16_t option_number = 0;
  format::HelpIndexEntry entry;
};

struct DumpPlan {
  std::vector<DumpedText> texts;  // in the order of DumpResult::sections
  std::vector<Finding> notes;
  std::vector<Finding> errors;
};

// What DumpHelpPair finds, no text read.
DumpPlan PlanDump(const helpset::HelpIndex& index, const pc::RecordFile& records);

// WriteHelpSource's text of DumpHelpPair's sections, written to `out` as each text's records
// are read, a few at a time, so that no text is held whole. Raises system::RunFailure when
// a record cannot be read.
void WriteDumpedSource(const DumpPlan& plan, const pc::RecordFile& records,
                       std::string_view comment, std::ostream& out);

}  // namespace kv::kvhc
