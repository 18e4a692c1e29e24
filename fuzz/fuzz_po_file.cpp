// Any bytes as a translator's PO file, applied to a small help source with prose, a laid-out
// block and a drawing with words: the file is read by GNU gettext's library or refused with
// diagnostics that name it; a translation without errors is a pair of lines the viewer holds,
// every translated character placed on a line of the file that exists, and a drawing's words kept
// only for lines that are still a drawing's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "helpset/alternatives.h"
#include "helpset/help_set.h"
#include "helpset/pair.h"
#include "helpset/po.h"
#include "helpset/po_file.h"
#include "pc/files.h"
#include "system/failure.h"

namespace {

constexpr char kSource[] =
    "@group 3 overview\n"
    "         Z O O M\n"
    "\n"
    "ZOOM changes how much of the drawing the screen shows.\n"
    "It never changes the drawing.\n"
    "\n"
    "     WIN    a window\n"
    "     SIZE   the scale\n"
    "\n"
    "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\n"
    "\xE2\x94\x94\xE2\x94\x80\xE2\x94\x98\n"
    "@alt A box.\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const kv::helpset::ParsedSource parsed = kv::helpset::ParseHelpSource(kSource);
  if (parsed.HasErrors()) __builtin_trap();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const kv::helpset::PoFile po = [&] {
    try {
      return kv::helpset::PoFile::FromText("fuzz.po", text);
    } catch (const kv::system::FileError&) {
      __builtin_trap();  // bytes in memory are always read
    }
  }();
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  for (const kv::helpset::Diagnostic& diagnostic : po.diagnostics()) {
    if (diagnostic.file != "fuzz.po" || diagnostic.message.empty() || diagnostic.line < 0 ||
        diagnostic.line > lines) {
      __builtin_trap();
    }
  }
  if (po.HasErrors()) {
    if (!po.messages().empty()) __builtin_trap();
    return 0;
  }
  for (std::size_t i = 0; i < po.messages().size(); ++i) {
    for (std::size_t offset : {std::size_t{0}, po.messages()[i].translation.size() / 2,
                               po.messages()[i].translation.size()}) {
      const kv::helpset::PoPlace place = po.TranslationPlace(i, offset);
      if (place.line < 0 || place.line > lines || (place.line > 0 && place.column < 1)) {
        __builtin_trap();
      }
    }
  }
  const kv::helpset::TranslatedSource translated = kv::helpset::Translate(parsed, po);
  if (translated.sections.size() != parsed.sections.size()) __builtin_trap();
  for (const kv::helpset::Diagnostic& diagnostic : translated.diagnostics) {
    if (diagnostic.message.empty() || (diagnostic.file == "fuzz.po" && diagnostic.line > lines)) {
      __builtin_trap();
    }
  }
  if (translated.HasErrors()) return 0;
  for (std::size_t s = 0; s < translated.sections.size(); ++s) {
    const kv::helpset::HelpSection& section = translated.sections[s];
    if (translated.origins[s].size() != section.lines.size()) __builtin_trap();
    for (std::size_t i = 0; i < section.lines.size(); ++i) {
      const kv::helpset::LineOrigin& origin = translated.origins[s][i];
      if (section.lines[i].size() > 79) __builtin_trap();
      if (origin.message >= 0 && origin.offsets.size() < section.lines[i].size()) {
        __builtin_trap();
      }
    }
    for (const kv::helpset::SectionAlternative& alternative : section.alternatives) {
      if (alternative.first_line < 1 || alternative.last_line < alternative.first_line ||
          static_cast<std::size_t>(alternative.last_line) > section.lines.size()) {
        __builtin_trap();
      }
      kv::helpset::DrawingHash hash;
      for (int line = alternative.first_line; line <= alternative.last_line; ++line) {
        hash.Add(section.lines[static_cast<std::size_t>(line - 1)]);
      }
      if (hash.value() != alternative.drawing_hash) __builtin_trap();
    }
  }
  const kv::helpset::HelpFiles files = kv::helpset::LayOutHelpFiles(translated.sections);
  kv::pc::NumberReader numbers(std::make_unique<kv::pc::StringByteStream>(files.index_text));
  if (kv::helpset::ReadHelpIndex(numbers).failure) __builtin_trap();
  return 0;
}
