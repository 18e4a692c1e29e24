// Any bytes as a help source, read as `kvhc build` reads it. A source without errors must
// write back (kvhc dump's writer) to a source that reads to the very same sections, and must
// lay out as a pair whose index the viewer reads to its end, one entry a section.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "helpset/pair.h"
#include "helpset/source.h"
#include "pc/files.h"

namespace {

bool SameSections(const kv::helpset::ParsedSource& a, const kv::helpset::ParsedSource& b) {
  if (a.sections.size() != b.sections.size()) return false;
  for (std::size_t i = 0; i < a.sections.size(); ++i) {
    const kv::helpset::HelpSection& x = a.sections[i];
    const kv::helpset::HelpSection& y = b.sections[i];
    if (x.group != y.group || x.option_number != y.option_number || x.lines != y.lines) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kv::helpset::ParsedSource parsed = kv::helpset::ParseHelpSource(text);
  for (const kv::helpset::Diagnostic& diagnostic : parsed.diagnostics) {
    if (diagnostic.message.empty()) __builtin_trap();
    if (diagnostic.line < 0 || diagnostic.column < 0) __builtin_trap();
  }
  if (parsed.HasErrors()) return 0;

  const std::string written = kv::helpset::WriteHelpSource(parsed.sections, "fuzz");
  const kv::helpset::ParsedSource again = kv::helpset::ParseHelpSource(written);
  if (again.HasErrors() || !SameSections(parsed, again)) __builtin_trap();

  const kv::helpset::HelpFiles files = kv::helpset::LayOutHelpFiles(parsed.sections);
  kv::pc::NumberReader numbers(std::make_unique<kv::pc::StringByteStream>(files.index_text));
  const kv::helpset::HelpIndex index = kv::helpset::ReadHelpIndex(numbers);
  if (index.failure || index.entries.size() != parsed.sections.size()) __builtin_trap();
  if (files.help_bytes.size() % 80 != 0) __builtin_trap();
  return 0;
}
