// Any bytes as an index: every lookup the viewer can make either chooses an entry that the
// index holds or fails with a run-time failure; nothing else may happen. The search that steps
// over whole entries of other groups at once, with every routine for it this processor runs,
// ends as the search entry by entry does: the same entry, or the same failure, and the reader
// left at the same place.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "data/group_table.h"
#include "helpset/index_search.h"
#include "pc/files.h"
#include "pc/index_steps.h"
#include "system/failure.h"

namespace {

// A NumberReader's numbers without its step over whole entries.
class EntryByEntry {
 public:
  explicit EntryByEntry(kv::pc::NumberReader& reader) : reader_(reader) {}
  bool AtEnd() { return reader_.AtEnd(); }
  std::int16_t ReadNumber() { return reader_.ReadNumber(); }

 private:
  kv::pc::NumberReader& reader_;
};

// The entry chosen or the failure's code, then the next number, the end or a failure's code.
struct Outcome {
  int entry_number = -1;
  kv::helpset::HelpIndexEntry entry;
  int failure = 0;
  int next = -1;
  bool operator==(const Outcome&) const = default;
};

Outcome Search(const std::string& index, std::int16_t group, std::int16_t key, bool by_entry,
               kv::pc::index_steps::StepOver steps = nullptr) {
  kv::pc::NumberReader reader(
      std::make_unique<kv::pc::SourceByteStream>(std::make_unique<kv::pc::MemorySource>(
          std::make_shared<const std::string>(index), "KV.IDX")));
  if (steps != nullptr) reader.UseSteps(steps);
  Outcome outcome;
  try {
    EntryByEntry plain(reader);
    const kv::helpset::HelpIndexLookup lookup =
        by_entry ? kv::helpset::SearchHelpIndex(plain, group, key)
                 : kv::helpset::SearchHelpIndex(reader, group, key);
    if (lookup.entry_number > 0 && lookup.entry.group != group) __builtin_trap();
    outcome.entry_number = lookup.entry_number;
    outcome.entry = lookup.entry;
  } catch (const kv::system::RunFailure& failure) {
    outcome.failure = failure.code();
    return outcome;
  }
  try {
    outcome.next = reader.AtEnd() ? 100000 : reader.ReadNumber();
  } catch (const kv::system::RunFailure& failure) {
    outcome.next = 200000 + failure.code();
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string index(reinterpret_cast<const char*>(data), size);
  for (const kv::data::GroupRow& row : kv::data::kGroupTable) {
    for (int option = 0; option <= row.option_count; ++option) {
      const std::int16_t key = kv::data::OptionKeyOf(row, static_cast<std::int16_t>(option));
      const Outcome by_entry = Search(index, row.group, key, true);
      for (const kv::pc::index_steps::StepOver steps : kv::pc::index_steps::Runnable()) {
        if (!(Search(index, row.group, key, false, steps) == by_entry)) __builtin_trap();
      }
    }
  }
  return 0;
}
