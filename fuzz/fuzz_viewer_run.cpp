// A whole viewer run on hostile input: the bytes give the command group, the DriveSelector,
// the index, the help text file and the keys. Every run must end (the keys run out) without a
// crash, and the handover block may change in ReturnFlag alone.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format/help_format.h"
#include "platform/headless/headless.h"
#include "screen/paged_host_screen.h"
#include "viewer/viewer.h"

namespace {

const std::filesystem::path& WorkDirectory() {
  static const std::filesystem::path directory = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvfuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) __builtin_trap();
    return std::filesystem::path(pattern);
  }();
  return directory;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Splits the input at the first two bytes 0xFF: index, help text, keys.
std::vector<std::string> Parts(const std::string& input) {
  std::vector<std::string> parts(1);
  for (char c : input) {
    if (static_cast<unsigned char>(c) == 0xFF && parts.size() < 3) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  parts.resize(3);
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const auto group = static_cast<std::int16_t>(static_cast<std::int8_t>(data[0]));
  const auto drive = static_cast<std::int16_t>(data[1] % 4);
  std::vector<std::string> parts =
      Parts(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
  if (parts[2].size() > 200) parts[2].resize(200);  // a run's length is bounded by its keys

  const std::filesystem::path& directory = WorkDirectory();
  WriteFile(directory / kv::format::kIndexFileName, parts[0]);
  WriteFile(directory / kv::format::kHelpFileName, parts[1]);
  std::vector<std::uint8_t> block = kv::platform::HandoverBlock::Compose(group, drive);
  WriteFile(directory / "block", std::string(block.begin(), block.end()));

  kv::headless::HeadlessConsole headless;
  std::vector<kv::headless::ScriptedKey> keys;
  for (char c : parts[2]) keys.push_back(kv::headless::At(std::string(1, c)));
  headless.device.Script(keys);
  kv::screen::PagedHostScreen host(headless.console);
  kv::platform::Drives drives({.current_directory = directory, .drive_b = directory});
  kv::platform::RecordingChain chain;
  kv::platform::HandoverBlock loaded = kv::platform::HandoverBlock::Load(directory / "block");
  kv::viewer::RunViewer({.console = headless.console,
                         .host_screen = host,
                         .drives = drives,
                         .block = loaded,
                         .chain = chain,
                         .pause_ms = 0});

  std::ifstream in(directory / "block", std::ios::binary);
  std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (after.size() != block.size()) __builtin_trap();
  for (std::size_t i = 0; i < block.size(); ++i) {
    if (i != 300 && i != 301 && static_cast<std::uint8_t>(after[i]) != block[i]) __builtin_trap();
  }
  return 0;
}
