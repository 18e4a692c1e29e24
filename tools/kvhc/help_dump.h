// The decompiler: from a KV.HLP/KV.IDX pair back to help sections that, built again, show the
// same lines for every lookup the viewer can make; for a pair kvhc built, the very same
// sections. What the viewer can never show is reported, not silently dropped.
#pragma once

#include <vector>

#include "platform/files.h"
#include "tools/kvhc/help_check.h"
#include "tools/kvhc/help_files.h"
#include "tools/kvhc/help_source.h"

namespace kv::kvhc {

struct DumpResult {
  std::vector<HelpSection> sections;  // by group, overview first, then by option
  std::vector<Finding> notes;         // entries never shown, records no entry references
  std::vector<Finding> errors;        // texts the viewer fails on; nothing is written then
};

DumpResult DumpHelpPair(const HelpIndex& index, const platform::RecordFile& records);

// The errors of DumpHelpPair alone, every text read and none kept.
std::vector<Finding> DumpErrors(const HelpIndex& index, const platform::RecordFile& records);

}  // namespace kv::kvhc
