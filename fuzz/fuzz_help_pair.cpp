// Any bytes as a KV.IDX and a KV.HLP, as `kvhc check` and `kvhc dump` take them. Neither may
// fail on any pair. What dump accepts must come back as a source that builds without errors,
// to a pair that shows the same lines as the original for every lookup the viewer can make.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "helpset/format.h"
#include "helpset/pair.h"
#include "helpset/source.h"
#include "pc/files.h"
#include "system/failure.h"
#include "tools/kvhc/help_check.h"
#include "tools/kvhc/help_dump.h"

namespace {

constexpr std::size_t kMostIndexBytes = 1 << 14;

kv::helpset::HelpIndex ReadIndex(const std::string& text) {
  kv::pc::NumberReader numbers(std::make_unique<kv::pc::StringByteStream>(text));
  return kv::helpset::ReadHelpIndex(numbers);
}

kv::pc::RecordFile Records(const std::string& bytes) {
  return kv::pc::RecordFile(
      std::make_unique<kv::pc::MemorySource>(std::make_shared<const std::string>(bytes), "KV.HLP"),
      kv::format::kRecordLength);
}

// What the viewer shows for each of its lookups: the lines, or nothing where it fails.
std::vector<std::vector<std::string>> Shown(const kv::helpset::HelpIndex& index,
                                            const kv::pc::RecordFile& records) {
  std::vector<std::vector<std::string>> shown;
  for (const kv::helpset::ViewerLookup& lookup : kv::helpset::AllViewerLookups(index.entries)) {
    try {
      shown.push_back(kv::helpset::ShownLines(lookup.found.entry, records));
    } catch (const kv::system::RunFailure&) {
      shown.push_back({"(fails)"});
    }
  }
  return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string index_text = input.ConsumeRandomLengthString(kMostIndexBytes);
  const std::string help_bytes = input.ConsumeRemainingBytesAsString();

  const kv::helpset::HelpIndex index = ReadIndex(index_text);
  const std::vector<kv::kvhc::Finding> findings = kv::kvhc::CheckHelpPair(index, help_bytes.size());
  for (const kv::kvhc::Finding& finding : findings) {
    // Every finding explains itself: an entry never shown says why no lookup reaches it.
    if (finding.message.empty()) __builtin_trap();
    if (finding.message.ends_with("no lookup of the viewer reaches it")) __builtin_trap();
  }

  const kv::pc::RecordFile records = Records(help_bytes);
  const kv::kvhc::DumpResult dump = kv::kvhc::DumpHelpPair(index, records);
  if (!dump.errors.empty()) return 0;

  const std::string source = kv::helpset::WriteHelpSource(dump.sections, "dumped");
  const kv::helpset::ParsedSource parsed = kv::helpset::ParseHelpSource(source);
  if (parsed.HasErrors()) __builtin_trap();
  const kv::helpset::HelpFiles rebuilt = kv::helpset::LayOutHelpFiles(parsed.sections);
  const kv::helpset::HelpIndex rebuilt_index = ReadIndex(rebuilt.index_text);
  if (rebuilt_index.failure) __builtin_trap();
  if (Shown(index, records) != Shown(rebuilt_index, Records(rebuilt.help_bytes))) {
    __builtin_trap();
  }
  return 0;
}
