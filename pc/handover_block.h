// The HandoverBlock: the host's 16-bit little-endian words, kept in a file across both
// hand-overs. Loading opens the file once, for reading and writing, and checks it before
// anything else runs: a block that cannot be written is refused then, not when the user leaves.
// The viewer writes back only ReturnFlag, through that same descriptor: two bytes in place, the
// file keeps its identity, and a file that has become too short, or that another file has
// taken the place of, is never written (nor extended, nor replaced).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "system/io.h"

namespace kv::pc {

namespace handover {
inline constexpr std::size_t kConstantWords = 0;  // nine words holding 0 to 8
inline constexpr std::size_t kCommandGroup = 60;
inline constexpr std::size_t kReturnFlag = 300;
inline constexpr std::size_t kDriveSelector = 310;
inline constexpr std::size_t kPageBeginOffset = 314;
inline constexpr std::size_t kPrintAtOffset = 316;
inline constexpr std::size_t kPageEndOffset = 318;
inline constexpr std::size_t kHostScreenSegment = 336;
inline constexpr std::size_t kMinimumSize = 338;

// Every word of the block that the viewer reads or writes, by offset: what kvhc block shows and
// what a host must fill in. All other words are the host's; the viewer leaves them alone.
struct Field {
  std::string_view name;
  std::size_t offset;
  bool is_signed;
  std::string_view use;  // what the viewer does with the word
};
inline constexpr std::array<Field, 16> kFields = {{
    {.name = "constant 0", .offset = 0, .is_signed = true, .use = "checked: must hold 0"},
    {.name = "constant 1", .offset = 2, .is_signed = true, .use = "checked: must hold 1"},
    {.name = "constant 2", .offset = 4, .is_signed = true, .use = "checked: must hold 2"},
    {.name = "constant 3", .offset = 6, .is_signed = true, .use = "checked: must hold 3"},
    {.name = "constant 4", .offset = 8, .is_signed = true, .use = "checked: must hold 4"},
    {.name = "constant 5", .offset = 10, .is_signed = true, .use = "checked: must hold 5"},
    {.name = "constant 6", .offset = 12, .is_signed = true, .use = "checked: must hold 6"},
    {.name = "constant 7", .offset = 14, .is_signed = true, .use = "checked: must hold 7"},
    {.name = "constant 8", .offset = 16, .is_signed = true, .use = "checked: must hold 8"},
    {.name = "CommandGroup",
     .offset = kCommandGroup,
     .is_signed = true,
     .use = "read: the command group whose help is shown"},
    {.name = "ReturnFlag",
     .offset = kReturnFlag,
     .is_signed = true,
     .use = "written: 1, just before the host is started; never read"},
    {.name = "DriveSelector",
     .offset = kDriveSelector,
     .is_signed = true,
     .use = "read: 1 the help files on the current drive, 2 on drive B"},
    {.name = "PageBeginOffset",
     .offset = kPageBeginOffset,
     .is_signed = false,
     .use = "read: the host screen's PageBegin entry"},
    {.name = "PrintAtOffset",
     .offset = kPrintAtOffset,
     .is_signed = false,
     .use = "read: the host screen's PrintAt entry"},
    {.name = "PageEndOffset",
     .offset = kPageEndOffset,
     .is_signed = false,
     .use = "read: the host screen's PageEnd entry"},
    {.name = "HostScreenSegment",
     .offset = kHostScreenSegment,
     .is_signed = false,
     .use = "read once, at start-up: the host screen's segment"},
}};
}  // namespace handover

// A refused block, or a failed write-back; the message says which file and why.
class HandoverError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HandoverBlock {
 public:
  // Why the viewer refuses `bytes` (the start of a block) as a handover block: fewer than 338
  // bytes, or a constant word that does not hold its number 0 to 8. Nothing when it accepts
  // them.
  static std::optional<std::string> Refusal(std::span<const std::uint8_t> bytes);

  // Opens, reads and checks the block: the file must exist, be a regular file that can be read
  // and written, hold at least 338 bytes, and its constant words must hold 0 to 8. The file is
  // not changed; it stays open for the write of ReturnFlag.
  static HandoverBlock Load(const std::filesystem::path& path);

  // A block held in memory only, checked as Load checks a file: ReturnFlag is kept in memory
  // and written to no file (a run that starts no host, such as a preview). Throws
  // HandoverError for a block the viewer refuses.
  static HandoverBlock InMemory(std::span<const std::uint8_t> bytes);

  // A block file only looked at, never written (a screens run, kvhc block): its first bytes,
  // up to the 338 the viewer reads, and the file's size. Throws HandoverError when it cannot be
  // read; the bytes are not checked.
  struct FileBytes {
    std::vector<std::uint8_t> bytes;
    std::uintmax_t file_size = 0;
  };
  static FileBytes ReadOnly(const std::filesystem::path& path);

  // Bytes of a fresh block of the minimum size for `group` and `drive_selector`, constant
  // words filled in: what a host (or the demo, or a test) writes before starting the viewer.
  static std::vector<std::uint8_t> Compose(std::int16_t group, std::int16_t drive_selector);

  std::int16_t Word(std::size_t offset) const;
  std::uint16_t UnsignedWord(std::size_t offset) const;

  // Writes ReturnFlag into the file in place, through the descriptor opened by Load, and
  // flushes it to the disk (for a block in memory, into memory only). Throws HandoverError, and
  // writes nothing, when the file is now too short to hold ReturnFlag or its path no longer
  // names it (removed or replaced during the run), or when the write fails.
  void WriteReturnFlag(std::int16_t value);
  // What ReturnToHost writes into ReturnFlag: help has been shown and the host takes over again.
  static constexpr std::int16_t kReturnFlagBack = 1;

  // The block's file; empty for a block in memory.
  const std::filesystem::path& path() const { return path_; }
  bool in_memory() const { return path_.empty(); }

 private:
  HandoverBlock(std::filesystem::path path, std::array<std::uint8_t, handover::kMinimumSize> bytes)
      : path_(std::move(path)), bytes_(bytes) {}
  // Why ReturnFlag must not be written into the open file now; nothing when it may.
  std::optional<std::string> WriteRefusal() const;

  std::filesystem::path path_;
  std::array<std::uint8_t, handover::kMinimumSize> bytes_;
  std::shared_ptr<const system::UniqueFd>
      file_;  // the block's file, open since Load; copies share it
};

}  // namespace kv::pc
