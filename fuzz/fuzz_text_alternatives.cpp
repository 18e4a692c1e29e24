// Any bytes as KV.ALT, beside a small pair: the file is taken whole or refused whole, and what is
// taken is only printable words of code page 437 for drawings of at most a page.
#include <cstddef>
#include <cstdint>
#include <string>

#include "helpset/alternatives.h"
#include "helpset/help_set.h"
#include "helpset/pair.h"
#include "pc/drives.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const kv::helpset::HelpFiles pair =
      kv::helpset::CompileSource("@group 1 overview\nA\n\xE2\x94\x8C\xE2\x94\x90\n").files;
  const std::string text(reinterpret_cast<const char*>(data), size);
  kv::pc::MemoryDrives::Files files = kv::helpset::MemoryFiles(pair);
  files["KV.ALT"] = text;
  const kv::pc::MemoryDrives drives(files);
  for (const auto& read :
       {kv::helpset::ParseAlternatives(text), kv::helpset::ReadAlternatives(drives, "")}) {
    if (!read.fault.empty() && read.fault.find("no longer") == std::string::npos &&
        !read.alternatives.empty()) {
      __builtin_trap();
    }
    for (const kv::helpset::TextAlternative& alternative : read.alternatives) {
      if (alternative.words.empty() || alternative.last_record < alternative.first_record ||
          alternative.last_record - alternative.first_record >= kv::helpset::kMostDrawingRecords) {
        __builtin_trap();
      }
      for (char c : alternative.words) {
        if (static_cast<unsigned char>(c) < 32 || c == 127) __builtin_trap();
      }
    }
  }
  return 0;
}
