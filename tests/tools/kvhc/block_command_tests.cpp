// kvhc block: writes a handover block the viewer accepts, and shows what each field of one
// means, naming the fault of a block the viewer refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/handover_block.h"
#include "support/temp_dir.h"
#include "tests/tools/kvhc/kvhc_run.h"

namespace kv::kvhc {
namespace {

using TestDir = kv::testing::TempDir;

// The written file is compared byte for byte with what Compose makes from the same group and
// drive, then read back through the command. The exit statuses are told apart throughout: 0 for a
// block that is accepted, 1 for one shown but refused, 2 when the command cannot do what was
// asked.
TEST(KvhcBlock, WritesABlockTheViewerAcceptsAndNamesTheFaultOfBadOnes) {
  TestDir dir;
  const std::string written = (dir / "written").string();
  KvhcRun write = Kvhc({"block", "-o", written, "--group", "14", "--drive", "2"});
  ASSERT_EQ(write.status, 0) << write.err;
  std::vector<std::uint8_t> expected = pc::HandoverBlock::Compose(14, 2);
  EXPECT_EQ(dir.Read("written"), std::string(expected.begin(), expected.end()));
  KvhcRun shown = Kvhc({"block", written});
  EXPECT_EQ(shown.status, 0);
  // Each shown line starts with the field's byte offset. Group 14 and drive 2 differ, so two
  // fields swapped on the way would fail here.
  EXPECT_NE(shown.out.find("    60  CommandGroup          14"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("   310  DriveSelector          2"), std::string::npos);
  EXPECT_NE(shown.out.find("   300  ReturnFlag             0  written"), std::string::npos);
  EXPECT_NE(shown.out.find("the viewer accepts this block"), std::string::npos);

  std::vector<std::uint8_t> good = pc::HandoverBlock::Compose(1, 1);
  struct Case {
    std::string name;
    std::string bytes;
    std::string fault;
  };
  std::string bad_constant(good.begin(), good.end());
  // Words are stored low byte first: 06 00 becomes 09 00, which reads as 9.
  bad_constant[12] = 9;
  std::string negative(good.begin(), good.end());
  // Both bytes are set because words are signed 16-bit: FF FF reads as -1, while FF 00 would read
  // as 255.
  negative[0] = '\xff';
  negative[1] = '\xff';
  const std::vector<Case> cases = {
      {"empty", "", "holds 0 bytes, at least 338 are needed"},
      {"short", std::string(good.begin(), good.begin() + 337), "holds 337 bytes"},
      {"bad constant", bad_constant, "the constant word at byte 12 holds 9 instead of 6"},
      {"negative constant", negative, "the constant word at byte 0 holds -1 instead of 0"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    dir.Write("bad", test.bytes);
    KvhcRun run = Kvhc({"block", (dir / "bad").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("the viewer refuses this block: " + test.fault), std::string::npos)
        << run.out;
  }
  // `written` still holds a good block here, so the cases naming it fail for their arguments
  // alone: reading and writing at once, a drive other than 1 or 2, a group above a signed word's
  // 32767, or --group without -o.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"block"},
           {"block", written, "-o", written},
           {"block", "-o", written, "--drive", "3"},
           {"block", "-o", written, "--group", "40000"},
           {"block", written, "--group", "2"},
           {"block", dir.path().string()},
           {"block", (dir / "missing").string()},
       }) {
    SCOPED_TRACE(Shown(arguments));
    EXPECT_EQ(Kvhc(arguments).status, 2);
  }
}

// The DriveSelector's line for each value, and a block that ends inside a word (odd lengths):
// the words it still holds are shown, the rest as past its end, and nothing is read beyond it.
TEST(KvhcBlock, ShowsWhatEachDriveMeansAndTheWordsOfABlockThatEndsInsideOne) {
  TestDir dir;
  // Ends exactly where the value begins, so each case appends its digit, or "-" for a word the
  // block does not hold whole.
  const std::string kDriveLine = "   310  DriveSelector          ";
  const std::string kDriveUse = "  read: 1 the help files on the current drive, 2 on drive B";
  struct Case {
    std::string name;
    std::int16_t drive;
    std::size_t size;  // the block cut to this many bytes
    std::vector<std::string> lines;
  };
  // A word needs both its bytes. Cut to 311 bytes, the block keeps byte 310 but not 311, so the
  // DriveSelector shows "-"; cut to 337, it loses byte 337, the second half of the word at 336.
  // Drive 3 still exits with 0, since only the size and the constant words are grounds for refusal
  // here.
  const std::vector<Case> cases = {
      {"drive 1", 1, 338, {kDriveLine + "1" + kDriveUse + " (the current drive)"}},
      {"drive 2", 2, 338, {kDriveLine + "2" + kDriveUse + " (drive B)"}},
      {"drive 3",
       3,
       338,
       {kDriveLine + "3" + kDriveUse + " (neither drive: the help files are not found)"}},
      {"cut inside the DriveSelector",
       2,
       311,
       {"   300  ReturnFlag             0  written: 1, just before the host is started; never read",
        kDriveLine + "-" + kDriveUse + " (past the end of the block)",
        "size: 311 bytes; the viewer reads the first 338"}},
      {"cut inside the HostScreenSegment",
       1,
       337,
       {"   318  PageEndOffset          0  read: the host screen's PageEnd entry",
        "   336  HostScreenSegment      -  read once, at start-up: the host screen's segment (past "
        "the end of the block)"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<std::uint8_t> bytes = pc::HandoverBlock::Compose(1, 1);
    // Patched by hand because the command refuses --drive 3. The high byte at 311 stays 0 from
    // drive 1, so the low byte alone sets the value.
    bytes[310] = static_cast<std::uint8_t>(test.drive);
    bytes.resize(test.size);
    dir.Write("block", std::string(bytes.begin(), bytes.end()));
    KvhcRun run = Kvhc({"block", (dir / "block").string()});
    EXPECT_EQ(run.status, test.size < 338 ? 1 : 0) << run.err;
    for (const std::string& line : test.lines) {
      // The added line end pins the end of the line, so an unexpected remark after the expected
      // text fails too.
      EXPECT_NE(run.out.find(line + "\n"), std::string::npos) << line << "\n" << run.out;
    }
  }
}

}  // namespace
}  // namespace kv::kvhc
