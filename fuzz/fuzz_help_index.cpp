// Any bytes as an index: every lookup the viewer can make either chooses an entry that the
// index holds or fails with a run-time failure; nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "data/group_table.h"
#include "helpset/index_search.h"
#include "pc/files.h"
#include "system/failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string index(reinterpret_cast<const char*>(data), size);
  for (const kv::data::GroupRow& row : kv::data::kGroupTable) {
    for (int option = 0; option <= row.option_count; ++option) {
      const std::int16_t key = kv::data::OptionKeyOf(row, static_cast<std::int16_t>(option));
      kv::pc::NumberReader reader(std::make_unique<kv::pc::StringByteStream>(index));
      try {
        kv::helpset::HelpIndexLookup lookup = kv::helpset::SearchHelpIndex(reader, row.group, key);
        if (lookup.entry_number > 0 && lookup.entry.group != row.group) __builtin_trap();
      } catch (const kv::system::RunFailure&) {
      }
    }
  }
  return 0;
}
