// Whole viewer runs on hostile input, on drives in memory. The input chooses which drives are
// ready and which help files are on them, any bytes for KV.HLP and KV.IDX, the handover
// block's words (the constant words and the host screen entries included), and the keys with
// when they arrive. Every run must end (the keys run out) without a crash, call the host screen
// as the viewer must, leave every word of the block but ReturnFlag as it was, and end as its
// ReturnFlag and chain say.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/headless/headless.h"
#include "helpset/format.h"
#include "pc/drives.h"
#include "pc/handover_block.h"
#include "screen/paged_host_screen.h"
#include "viewer/viewer.h"

namespace {

namespace handover = kv::pc::handover;

constexpr std::size_t kMostFileBytes = 1 << 14;
constexpr int kMostKeys = 48;  // a run's length is bounded by its keys
constexpr int kMostWordChanges = 6;

// What the input sets of the run's surroundings, from its first byte.
struct Setting {
  bool drive_b_ready;
  bool files_on_drive_b;
  bool help_file_there;
  bool index_there;
  bool lower_case_names;
};

Setting ReadSetting(std::uint8_t bits) {
  return {.drive_b_ready = (bits & 1) != 0,
          .files_on_drive_b = (bits & 2) != 0,
          .help_file_there = (bits & 4) == 0,
          .index_there = (bits & 8) == 0,
          .lower_case_names = (bits & 16) != 0};
}

std::string FileName(std::string_view name, bool lower_case) {
  std::string spelt(name);
  if (lower_case) {
    for (char& c : spelt) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return spelt;
}

// The block: a fresh one for a group and drive, then a few words set to anything at any
// offset (a refused block ends the run before it starts, as kvhelp's check would).
std::vector<std::uint8_t> ReadBlock(FuzzedDataProvider& input) {
  const auto group = input.ConsumeIntegral<std::int16_t>();
  const auto drive = static_cast<std::int16_t>(input.ConsumeIntegralInRange<int>(-1, 3));
  std::vector<std::uint8_t> block = kv::pc::HandoverBlock::Compose(group, drive);
  const int changes = input.ConsumeIntegralInRange<int>(0, kMostWordChanges);
  for (int i = 0; i < changes; ++i) {
    const auto offset = input.ConsumeIntegralInRange<std::size_t>(0, block.size() - 2);
    const auto word = input.ConsumeIntegral<std::uint16_t>();
    block[offset] = static_cast<std::uint8_t>(word & 0xFF);
    block[offset + 1] = static_cast<std::uint8_t>(word >> 8);
  }
  return block;
}

// When a key arrives, from a byte: mostly at a wait, as a person types; now and then while a
// page is drawn, during a pause or right after the key before; rarely a request to leave.
kv::headless::Arrival ArrivalOf(std::uint8_t byte) {
  if (byte < 160) return kv::headless::Arrival::kAtWait;
  if (byte < 192) return kv::headless::Arrival::kDuringPage;
  if (byte < 224) return kv::headless::Arrival::kDuringPause;
  if (byte < 252) return kv::headless::Arrival::kRightAfter;
  return kv::headless::Arrival::kLeaveRequest;
}

// The keys: each a byte (0 starts an extended key, its scan code the next byte) and when it
// arrives.
std::vector<kv::headless::ScriptedKey> ReadKeys(FuzzedDataProvider& input) {
  std::vector<kv::headless::ScriptedKey> keys;
  while (input.remaining_bytes() > 0 && keys.size() < kMostKeys) {
    const kv::headless::Arrival arrival = ArrivalOf(input.ConsumeIntegral<std::uint8_t>());
    std::string key(1, static_cast<char>(input.ConsumeIntegral<std::uint8_t>()));
    if (key[0] == '\0') key += static_cast<char>(input.ConsumeIntegral<std::uint8_t>());
    keys.push_back({.key = key, .arrival = arrival});
  }
  return keys;
}

// The host screen as the viewer must call it, whatever the files say: every line inside a
// page, on rows 1 to 23 at column 1 or 15, at most 79 characters; every call at the entry the
// block names; ScreenSetup once, right after the first ScreenReset. (A page whose drawing
// fails is abandoned without PageEnd, and the next page or reset begins afresh.)
class CheckedHostScreen : public kv::screen::HostScreen {
 public:
  CheckedHostScreen(kv::screen::HostScreen& inner, const kv::pc::HandoverBlock& block)
      : inner_(inner), block_(block) {}
  void ScreenReset(kv::screen::HostEntry entry) override {
    Expect(entry, kv::screen::kScreenResetOffset);
    in_page_ = false;
    ++resets_;
    last_was_reset_ = true;
    inner_.ScreenReset(entry);
  }
  void ScreenSetup(kv::screen::HostEntry entry, kv::screen::ScreenMode mode) override {
    Expect(entry, kv::screen::kScreenSetupOffset);
    if (setups_++ != 0 || resets_ != 1 || mode.first != 0 || mode.second != 3 || mode.third != 0 ||
        mode.fourth != 0)
      __builtin_trap();
    last_was_reset_ = false;
    inner_.ScreenSetup(entry, mode);
  }
  void PageBegin(kv::screen::HostEntry entry, std::int16_t page) override {
    Expect(entry, block_.UnsignedWord(handover::kPageBeginOffset));
    if (setups_ != 1 || page != 1) __builtin_trap();
    in_page_ = true;
    last_was_reset_ = false;
    inner_.PageBegin(entry, page);
  }
  void PrintAt(kv::screen::HostEntry entry, std::string_view text, std::int16_t row,
               std::int16_t column, std::int16_t background, std::int16_t foreground,
               std::int16_t page) override {
    Expect(entry, block_.UnsignedWord(handover::kPrintAtOffset));
    if (!in_page_ || row < 1 || row > 23 || (column != 1 && column != 15) ||
        text.size() > kv::format::kTextFieldLength) {
      __builtin_trap();
    }
    inner_.PrintAt(entry, text, row, column, background, foreground, page);
  }
  void PageEnd(kv::screen::HostEntry entry, std::int16_t page) override {
    Expect(entry, block_.UnsignedWord(handover::kPageEndOffset));
    if (!in_page_ || page != 1) __builtin_trap();
    in_page_ = false;
    inner_.PageEnd(entry, page);
  }
  bool ended_with_reset() const { return last_was_reset_; }

 private:
  void Expect(kv::screen::HostEntry entry, std::uint16_t offset) const {
    if (entry.segment != block_.UnsignedWord(handover::kHostScreenSegment) ||
        entry.offset != offset) {
      __builtin_trap();
    }
  }
  kv::screen::HostScreen& inner_;
  const kv::pc::HandoverBlock& block_;
  int resets_ = 0;
  int setups_ = 0;
  bool in_page_ = false;
  bool last_was_reset_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const Setting setting = ReadSetting(input.ConsumeIntegral<std::uint8_t>());
  const std::vector<std::uint8_t> block_bytes = ReadBlock(input);
  const std::string index =
      input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(0, kMostFileBytes));
  const std::string help =
      input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(0, kMostFileBytes));
  const std::vector<kv::headless::ScriptedKey> keys = ReadKeys(input);

  kv::pc::MemoryDrives::Files with_files;
  if (setting.help_file_there) {
    with_files[FileName(kv::format::kHelpFileName, setting.lower_case_names)] = help;
  }
  if (setting.index_there) {
    with_files[FileName(kv::format::kIndexFileName, setting.lower_case_names)] = index;
  }
  const kv::pc::MemoryDrives::Files none;
  std::optional<kv::pc::MemoryDrives::Files> drive_b;
  if (setting.drive_b_ready) drive_b = setting.files_on_drive_b ? with_files : none;
  const kv::pc::MemoryDrives drives(setting.files_on_drive_b ? none : with_files, drive_b);

  // A block the check refuses never reaches the viewer; the two ways of checking agree.
  const bool refused = kv::pc::HandoverBlock::Refusal(block_bytes).has_value();
  std::optional<kv::pc::HandoverBlock> block;
  try {
    block = kv::pc::HandoverBlock::InMemory(block_bytes);
  } catch (const kv::pc::HandoverError&) {
    if (!refused) __builtin_trap();
    return 0;
  }
  if (refused) __builtin_trap();

  kv::headless::HeadlessConsole headless;
  headless.trace.Stop();  // nobody reads it back
  headless.device.Script(keys);
  kv::screen::PagedHostScreen paged(headless.console);
  CheckedHostScreen host(paged, *block);
  kv::pc::RecordingChain chain;
  const kv::viewer::RunResult result = kv::viewer::RunViewer({.console = headless.console,
                                                              .host_screen = host,
                                                              .drives = drives,
                                                              .block = *block,
                                                              .chain = chain,
                                                              .pause_ms = 0});

  // Every word the host left but ReturnFlag comes back as it was.
  const kv::pc::HandoverBlock before = kv::pc::HandoverBlock::InMemory(block_bytes);
  for (std::size_t offset = 0; offset + 1 < handover::kMinimumSize; ++offset) {
    if (offset + 1 >= handover::kReturnFlag && offset <= handover::kReturnFlag + 1) continue;
    if (block->UnsignedWord(offset) != before.UnsignedWord(offset)) __builtin_trap();
  }
  // The run ends as its ReturnFlag and chain say: the host is started with ReturnFlag 1, or
  // the keys ran out at a prompt with the block untouched. Nothing else can end a run here.
  switch (result.end) {
    case kv::viewer::RunEnd::kDone:
      // ReturnToHost: ScreenReset, ReturnFlag 1, the chain to the host.
      if (block->Word(handover::kReturnFlag) != 1 || chain.calls.size() != 1 ||
          chain.calls[0].program != kv::viewer::kHostProgram || !host.ended_with_reset()) {
        __builtin_trap();
      }
      break;
    case kv::viewer::RunEnd::kInputEnded:
      if (block->Word(handover::kReturnFlag) != before.Word(handover::kReturnFlag) ||
          !chain.calls.empty()) {
        __builtin_trap();
      }
      break;
    default:
      __builtin_trap();
  }
  return 0;
}
