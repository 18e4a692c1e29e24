// The handover block's file changing under a run: ReturnFlag goes into the file that was
// checked, through its open descriptor, and only while that file is still the block at its
// path and long enough to hold it; otherwise nothing is written anywhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pc/handover_block.h"
#include "support/temp_dir.h"

namespace kv::pc {
namespace {

namespace fs = std::filesystem;
using kv::testing::ReadFile;
using kv::testing::TempDir;
using kv::testing::WriteFile;

// Padding with 0x5A instead of zero lets a stray write beyond the composed words show up in a byte
// comparison.
std::string BlockText(std::int16_t group, std::size_t size) {
  std::vector<std::uint8_t> bytes = HandoverBlock::Compose(group, 1);
  bytes.resize(size, 0x5A);
  return {bytes.begin(), bytes.end()};
}

// Gives 0 when the path names nothing, so a removed block compares unequal to the inode taken
// before the run instead of stopping the test.
ino_t Inode(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Each case loads the block, alters the file behind the loaded object's back, then writes the flag
// and checks the message, what the path now names, and the file first loaded, reached by its
// second name.
TEST(HandoverBlock, ReturnFlagGoesOnlyIntoTheCheckedFileWhileItIsStillTheBlock) {
  const std::string original = BlockText(1, 400);
  const std::string with_flag = [&] {
    std::string bytes = original;
    bytes[handover::kReturnFlag] = 1;
    bytes[handover::kReturnFlag + 1] = 0;
    return bytes;
  }();
  const std::string other = BlockText(2, 400);
  struct Case {
    std::string hazard;
    std::function<void(const fs::path& block)> during_the_run;
    std::string refusal;             // part of the message; empty: ReturnFlag is written
    std::string bytes_after;         // at the block's path; "(none)" when nothing is there
    bool same_inode;                 // the path still names the file that was checked
    std::string checked_file_after;  // the checked file, kept by a second name
  };
  // The flag takes bytes 300 and 301, so the file must hold at least 302. At 301 bytes its low
  // byte alone would fit, and still nothing may be written. Lengthening does no harm: resize_file
  // fills the 100 new bytes with zeros and the flag's place stays the same.
  const std::vector<Case> cases = {
      {.hazard = "none",
       .during_the_run = [](const fs::path&) {},
       .refusal = "",
       .bytes_after = with_flag,
       .same_inode = true,
       .checked_file_after = with_flag},
      {.hazard = "made read-only (the descriptor was opened for writing)",
       .during_the_run = [](const fs::path& block) { ::chmod(block.c_str(), 0444); },
       .refusal = "",
       .bytes_after = with_flag,
       .same_inode = true,
       .checked_file_after = with_flag},
      {.hazard = "lengthened",
       .during_the_run = [](const fs::path& block) { fs::resize_file(block, 500); },
       .refusal = "",
       .bytes_after = with_flag + std::string(100, '\0'),
       .same_inode = true,
       .checked_file_after = with_flag + std::string(100, '\0')},
      {.hazard = "truncated to 301 bytes",
       .during_the_run = [](const fs::path& block) { fs::resize_file(block, 301); },
       .refusal = "now holds 301 bytes, fewer than the 302",
       .bytes_after = original.substr(0, 301),
       .same_inode = true,
       .checked_file_after = original.substr(0, 301)},
      {.hazard = "truncated to nothing",
       .during_the_run = [](const fs::path& block) { fs::resize_file(block, 0); },
       .refusal = "now holds 0 bytes",
       .bytes_after = "",
       .same_inode = true,
       .checked_file_after = ""},
      {.hazard = "replaced",
       .during_the_run =
           [&](const fs::path& block) {
             // The replacement is only 100 bytes, too short for the flag as well, yet the expected
             // refusal speaks of another file: which file it is counts before how long it is.
             WriteFile(block.string() + ".new", other.substr(0, 100));
             fs::rename(block.string() + ".new", block);
           },
       .refusal = "another file took its place",
       .bytes_after = other.substr(0, 100),
       .same_inode = false,
       .checked_file_after = original},
      {.hazard = "removed",
       .during_the_run = [](const fs::path& block) { fs::remove(block); },
       .refusal = "removed during the run",
       .bytes_after = "(none)",
       .same_inode = false,
       .checked_file_after = original},
      {.hazard = "removed and written anew",
       .during_the_run =
           [&](const fs::path& block) {
             fs::remove(block);
             WriteFile(block, other);
           },
       .refusal = "another file took its place",
       .bytes_after = other,
       .same_inode = false,
       .checked_file_after = original},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE("the block " + test.hazard);
    TempDir dir;
    const fs::path path = dir / "block";
    WriteFile(path, original);
    const ino_t inode = Inode(path);
    // The link must be made before the run's change, while the path still names the checked file.
    // It also keeps that inode in use, so a file written anew cannot be given the same number and
    // pass for it.
    fs::create_hard_link(path, dir / "checked");  // to see the checked file whatever happens

    HandoverBlock block = HandoverBlock::Load(path);
    test.during_the_run(path);
    std::string message;
    try {
      block.WriteReturnFlag(1);
    } catch (const HandoverError& error) {
      message = error.what();
    }
    if (test.refusal.empty()) {
      EXPECT_EQ(message, "");
    } else {
      EXPECT_NE(message.find("cannot write ReturnFlag: "), std::string::npos) << message;
      EXPECT_NE(message.find(test.refusal), std::string::npos) << message;
      EXPECT_NE(message.find(path.string()), std::string::npos) << message;
    }
    // A missing file is told from an empty one: the case truncated to nothing expects an empty
    // string here, the removed one expects "(none)".
    EXPECT_EQ(fs::exists(path) ? ReadFile(path) : "(none)", test.bytes_after);
    EXPECT_EQ(Inode(path) == inode, test.same_inode);
    EXPECT_EQ(ReadFile(dir / "checked"), test.checked_file_after);
  }
}

// The copy is made after Load, so the flag it writes reaches the file through what it took over
// from the first object.
TEST(HandoverBlock, CopiesShareTheOneOpenFile) {
  TempDir dir;
  WriteFile(dir / "block", BlockText(1, 338));
  HandoverBlock block = HandoverBlock::Load(dir / "block");
  HandoverBlock copy = block;
  copy.WriteReturnFlag(1);
  EXPECT_EQ(ReadFile(dir / "block")[handover::kReturnFlag], 1);
}

// Each spoiled block is offered in all three ways, which must agree: Load and InMemory throw, and
// Refusal returns a reason.
TEST(HandoverBlock, RefusesABadBlockAndLeavesItAsItWas) {
  struct Case {
    std::string name;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
  };
  // Word n sits at byte 2n, low byte first. Setting byte 1 over a zero low byte gives word 0 the
  // value 256, and F8 FF at bytes 16 and 17 is 0xFFF8, which is -8 as a signed 16-bit word.
  const std::vector<Case> cases = {
      {"337 bytes", [](auto& bytes) { bytes.resize(337); }},
      {"empty", [](auto& bytes) { bytes.clear(); }},
      {"constant word 3 holds 9", [](auto& bytes) { bytes[6] = 9; }},
      {"constant word 0 holds 256", [](auto& bytes) { bytes[1] = 1; }},
      {"constant word 8 holds -8", [](auto& bytes) { bytes[16] = 0xF8, bytes[17] = 0xFF; }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TempDir dir;
    std::vector<std::uint8_t> bytes = HandoverBlock::Compose(1, 1);
    test.spoil(bytes);
    std::string content(bytes.begin(), bytes.end());
    dir.Write("block", content);
    EXPECT_THROW(HandoverBlock::Load(dir.path() / "block"), HandoverError);
    EXPECT_EQ(dir.Read("block"), content);
    EXPECT_THROW(HandoverBlock::InMemory(bytes), HandoverError);
    EXPECT_TRUE(HandoverBlock::Refusal(bytes).has_value());
  }
  TempDir dir;
  EXPECT_THROW(HandoverBlock::Load(dir.path() / "missing"), HandoverError);
  EXPECT_THROW(HandoverBlock::Load(dir.path()), HandoverError);
  // A block is opened for writing, so a missing path is where a file could be created by accident;
  // the refusal must leave none behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

TEST(HandoverBlock, WritesReturnFlagInPlaceAndNothingElse) {
  TempDir dir;
  std::vector<std::uint8_t> bytes = HandoverBlock::Compose(7, 2);
  bytes.resize(1000, 0x5A);
  // The flag starts as 0x1234, so both bytes must change to give 1; writing the low byte alone
  // would leave 0x1201.
  bytes[300] = 0x34;
  bytes[301] = 0x12;
  dir.Write("block", std::string(bytes.begin(), bytes.end()));
  struct stat before {};
  ASSERT_EQ(::stat((dir.path() / "block").c_str(), &before), 0);

  HandoverBlock block = HandoverBlock::Load(dir.path() / "block");
  EXPECT_EQ(block.Word(handover::kCommandGroup), 7);
  EXPECT_EQ(block.Word(handover::kDriveSelector), 2);
  block.WriteReturnFlag(1);

  std::string after = dir.Read("block");
  bytes[300] = 1;
  bytes[301] = 0;
  EXPECT_EQ(after, std::string(bytes.begin(), bytes.end()));
  struct stat now {};
  ASSERT_EQ(::stat((dir.path() / "block").c_str(), &now), 0);
  // The same inode shows that the file was written in place, not replaced by a new one under its
  // name.
  EXPECT_EQ(now.st_ino, before.st_ino);
}

TEST(HandoverBlock, InMemoryKeepsReturnFlagInMemory) {
  std::vector<std::uint8_t> bytes = HandoverBlock::Compose(3, 1);
  EXPECT_FALSE(HandoverBlock::Refusal(bytes).has_value());
  HandoverBlock block = HandoverBlock::InMemory(bytes);
  EXPECT_TRUE(block.in_memory());
  EXPECT_EQ(block.Word(handover::kCommandGroup), 3);
  block.WriteReturnFlag(1);
  // Reading the word back shows that the write landed in the block's own bytes, as there is no
  // file to look at.
  EXPECT_EQ(block.Word(handover::kReturnFlag), 1);
}

}  // namespace
}  // namespace kv::pc
