// Any bytes as a handover block: the check refuses exactly the blocks it names a reason for;
// an accepted block reads every word as the bytes hold it, little-endian, and writing
// ReturnFlag changes that word alone.
#include <cstddef>
#include <cstdint>
#include <span>

#include "pc/handover_block.h"

namespace {

namespace handover = kv::pc::handover;
using kv::pc::HandoverBlock;

std::uint16_t WordIn(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::optional<std::string> refusal = HandoverBlock::Refusal(bytes);
  if (refusal && refusal->empty()) __builtin_trap();  // a refusal always says why
  std::optional<HandoverBlock> block;
  try {
    block = HandoverBlock::InMemory(bytes);
  } catch (const kv::pc::HandoverError&) {
    if (!refusal) __builtin_trap();
    return 0;
  }
  if (refusal) __builtin_trap();
  if (size < handover::kMinimumSize) __builtin_trap();
  for (int value = 0; value <= 8; ++value) {
    if (block->Word(handover::kConstantWords + 2 * static_cast<std::size_t>(value)) != value) {
      __builtin_trap();
    }
  }
  for (std::size_t offset = 0; offset + 1 < handover::kMinimumSize; ++offset) {
    if (block->UnsignedWord(offset) != WordIn(bytes, offset)) __builtin_trap();
  }
  const auto flag = static_cast<std::int16_t>(WordIn(bytes, 0) ^ WordIn(bytes, 60));
  block->WriteReturnFlag(flag);
  for (std::size_t offset = 0; offset + 1 < handover::kMinimumSize; ++offset) {
    const bool flag_word =
        offset + 1 >= handover::kReturnFlag && offset <= handover::kReturnFlag + 1;
    if (!flag_word && block->UnsignedWord(offset) != WordIn(bytes, offset)) __builtin_trap();
  }
  if (block->Word(handover::kReturnFlag) != flag) __builtin_trap();
  return 0;
}
