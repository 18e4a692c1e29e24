// The platform layer: the index number reader, record files, drives, the handover block and
// the console's integer print.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/handover_block.h"
#include "platform/headless/headless.h"
#include "platform/text_console.h"
#include "support/temp_dir.h"

namespace kv::platform {
namespace {

using kv::testing::TempDir;

// Small inputs are fed to each part of the platform layer, and both the values and the failures
// are checked. The number cases are one table used twice through ExpectReads: once from a plain
// string stream, and once from a block-wise source with the text shifted across a block boundary.
// Number, file and drive failures arrive as a RunFailure whose code is compared, mostly by way of
// FailureCode, while a bad handover block throws HandoverError. Files live in a TempDir made by
// the test itself, and the console tests read the screen model back after printing.
struct NumberCase {
  std::string text;
  std::vector<int> numbers;  // read while the reader is not at its end
  int failure_code = 0;      // the code that stops the reading, 0 for a clean end
};

// Blanks, tabs, line ends and single commas separate numbers, and the byte 0x1A ends the text, so
// "1 2", 0x1A, " 3 4" gives 1 and 2 only. Values must fit a signed 16-bit number: 32767 is read
// and 32768 overflows. Numbers ahead of a bad one still count, so "1,,2" gives 1 and then fails at
// the empty place between the commas.
const std::vector<NumberCase>& NumberCases() {
  static const std::vector<NumberCase> cases = {
      {"1 0 1 12\n", {1, 0, 1, 12}},
      {"1,0,1,12,2,0,13,5", {1, 0, 1, 12, 2, 0, 13, 5}},
      {"  -5\r\n+7\t8 , 9\n\n   ", {-5, 7, 8, 9}},
      {"1 2\x1a 3 4", {1, 2}},
      {"32767 -32768 007", {32767, -32768, 7}},
      {"", {}},
      {"\n\n  \n", {}},
      {"32768", {}, error_code::kOverflow},
      {"-32769", {}, error_code::kOverflow},
      {"5 123456789012345678901234567890", {5}, error_code::kOverflow},
      {"1.5", {}, error_code::kMalformedNumber},
      {"1 x2", {1}, error_code::kMalformedNumber},
      {"1,,2", {1}, error_code::kMalformedNumber},
      {"\"1\"", {}, error_code::kMalformedNumber},
      {"-", {}, error_code::kMalformedNumber},
  };
  return cases;
}

void ExpectReads(NumberReader& reader, const NumberCase& test) {
  std::vector<int> numbers;
  int code = 0;
  // AtEnd is asked before each read and has to see past trailing separators: for a text of blank
  // lines it must be true at once, or ReadNumber would fail where a clean end is expected. A
  // failure stops the loop but keeps the numbers read so far.
  try {
    while (!reader.AtEnd()) numbers.push_back(reader.ReadNumber());
  } catch (const RunFailure& failure) {
    code = failure.code();
  }
  EXPECT_EQ(numbers, test.numbers);
  EXPECT_EQ(code, test.failure_code);
}

TEST(NumberReader, ReadsNumbersAsTheIndexHoldsThem) {
  for (const NumberCase& test : NumberCases()) {
    SCOPED_TRACE("index text: \"" + test.text + "\"");
    NumberReader reader(std::make_unique<StringByteStream>(test.text));
    ExpectReads(reader, test);
  }
}

// A file is read a block (4096 bytes) at a time: each case reads the same wherever a block
// ends within it.
TEST(NumberReader, ReadsTheSameWhereverABlockOfTheFileEnds) {
  constexpr std::size_t kBlock = 4096;
  for (const NumberCase& test : NumberCases()) {
    // Both ends are included: a split of 0 puts the whole text in the second block, and a split of
    // the full size ends the first block exactly with the text.
    for (std::size_t split = 0; split <= test.text.size(); ++split) {
      SCOPED_TRACE("index text: \"" + test.text + "\", block ending after " +
                   std::to_string(split) + " of its bytes");
      // The padding makes the first 4096 bytes end after `split` bytes of the text. For "32768"
      // and a split of 3, 4093 blanks and "327" fill the block and "68" opens the next. Leading
      // blanks are separators, so the expected numbers stay the same.
      auto bytes =
          std::make_shared<const std::string>(std::string(kBlock - split, ' ') + test.text);
      NumberReader reader(
          std::make_unique<SourceByteStream>(std::make_unique<MemorySource>(bytes, "KV.IDX")));
      ExpectReads(reader, test);
    }
  }
}

TEST(NumberReader, ReadingPastTheEndFails) {
  NumberReader reader(std::make_unique<StringByteStream>("1 2\n"));
  // The two reads use up both numbers and leave just the line end, so the third has nothing to
  // return and must fail instead of giving 0.
  reader.ReadNumber();
  reader.ReadNumber();
  try {
    reader.ReadNumber();
    FAIL() << "read past the end";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.code(), error_code::kInputPastEnd);
  }
}

// Turns the RunFailure of an action into its code, with 0 for an action that ends without one.
// Other exceptions are not caught and fail the test that called it.
std::int16_t FailureCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunFailure& failure) {
    return failure.code();
  }
  return 0;
}

TEST(RecordFile, PadsTheShortLastRecordAndRefusesRecordsOutsideTheFile) {
  TempDir dir;
  // 110 bytes in records of 80 make one full record and a short one, which is counted too and read
  // back as 30 letters and 50 blanks.
  dir.Write("KV.HLP", std::string(80, 'a') + std::string(30, 'b'));
  RecordFile file(dir.path() / "KV.HLP", 80);
  EXPECT_EQ(file.record_count(), 2);
  EXPECT_EQ(file.ReadRecord(1), std::string(80, 'a'));
  EXPECT_EQ(file.ReadRecord(2), std::string(30, 'b') + std::string(50, ' '));
  // Records count from 1, so 0 and 3 lie just outside this file of two; 40000 is also more than a
  // signed 16-bit number holds.
  for (std::int64_t record : {0, -1, 3, 40000}) {
    SCOPED_TRACE(record);
    EXPECT_EQ(FailureCode([&] { file.ReadRecord(record); }), error_code::kBadRecordNumber);
  }
}

TEST(FileTable, OpensOnlyRegularFilesThatExistAndNeverCreatesOne) {
  TempDir dir;
  // A directory under the wanted name exists but is no regular file, so opening it gives
  // kAccessDenied and not kFileNotFound.
  std::filesystem::create_directory(dir.path() / "KV.IDX");
  Drives drives({.current_directory = dir.path(), .drive_b = std::nullopt});
  FileTable files(drives);
  EXPECT_EQ(FailureCode([&] { files.OpenRecords(3, "KV.HLP", 80); }), error_code::kFileNotFound);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "KV.HLP"));
  EXPECT_EQ(FailureCode([&] { files.OpenSequential(2, "KV.IDX"); }), error_code::kAccessDenied);
  // The failed open must not leave number 2 in use, so reading from it is refused as a number that
  // is not open.
  EXPECT_EQ(FailureCode([&] { files.ReadNumber(2); }), error_code::kBadFileNumber);
  files.Close(2);  // not open: nothing happens
  EXPECT_FALSE(files.IsOpen(2));
}

TEST(Drives, MatchNamesRegardlessOfCaseAndReportDriveBNotReady) {
  TempDir current;
  TempDir b;
  // The files are stored in other cases than the names asked for, and Resolve must return the name
  // as it is on disk.
  current.Write("kv.hlp", "x");
  b.Write("Kv.Idx", "1");
  Drives drives({.current_directory = current.path(), .drive_b = b.path()});
  EXPECT_EQ(drives.Resolve("KV.HLP"), current.path() / "kv.hlp");
  EXPECT_EQ(drives.Resolve("B:KV.IDX"), b.path() / "Kv.Idx");
  EXPECT_EQ(drives.Resolve("KV.IDX"), current.path() / "KV.IDX");  // absent: fails at open

  Drives no_b({.current_directory = current.path(), .drive_b = std::nullopt});
  // A drive B that points at a file instead of a directory counts as not ready, just like having
  // no drive B.
  Drives b_is_a_file({.current_directory = current.path(), .drive_b = current.path() / "kv.hlp"});
  EXPECT_EQ(FailureCode([&] { no_b.Resolve("B:KV.HLP"); }), error_code::kDiskNotReady);
  EXPECT_EQ(FailureCode([&] { b_is_a_file.Resolve("B:KV.HLP"); }), error_code::kDiskNotReady);
  EXPECT_EQ(FailureCode([&] { drives.Resolve(""); }), error_code::kFileNotFound);
  // Both drives are present here, so the names themselves are refused: one leads out of the
  // directory, the other asks for a drive other than B.
  EXPECT_EQ(FailureCode([&] { drives.Resolve("../KV.HLP"); }), error_code::kBadFileNumber);
  EXPECT_EQ(FailureCode([&] { drives.Resolve("C:KV.HLP"); }), error_code::kBadFileNumber);
}

TEST(HandoverBlock, RefusesABadBlockAndLeavesItAsItWas) {
  struct Case {
    std::string name;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
  };
  // Each entry spoils a valid block in one way. Words are two bytes, low byte first, so word n
  // starts at byte 2n: byte 6 is the low byte of word 3, byte 1 is the high byte of word 0 and
  // adds 256, and F8 FF at bytes 16 and 17 is 0xFFF8, or -8.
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
    // Load, InMemory and Refusal must agree on every bad block, and the file has to stay byte for
    // byte as it was written.
    EXPECT_THROW(HandoverBlock::Load(dir.path() / "block"), HandoverError);
    EXPECT_EQ(dir.Read("block"), content);
    EXPECT_THROW(HandoverBlock::InMemory(bytes), HandoverError);
    EXPECT_TRUE(HandoverBlock::Refusal(bytes).has_value());
  }
  TempDir dir;
  EXPECT_THROW(HandoverBlock::Load(dir.path() / "missing"), HandoverError);
  EXPECT_THROW(HandoverBlock::Load(dir.path()), HandoverError);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

TEST(HandoverBlock, WritesReturnFlagInPlaceAndNothingElse) {
  TempDir dir;
  std::vector<std::uint8_t> bytes = HandoverBlock::Compose(7, 2);
  // The extra bytes with a filler value show two things: a block longer than Compose makes is
  // accepted, and what follows the known words survives the write.
  bytes.resize(1000, 0x5A);
  // The return flag is at bytes 300 and 301. It starts as 0x1234 so that writing 1 has to change
  // both bytes; a write of the low byte alone would leave 0x1201.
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
  // The same inode shows that the existing file was written in place, not replaced by a new one
  // under its name.
  EXPECT_EQ(now.st_ino, before.st_ino);
}

TEST(HandoverBlock, InMemoryKeepsReturnFlagInMemory) {
  std::vector<std::uint8_t> bytes = HandoverBlock::Compose(3, 1);
  EXPECT_FALSE(HandoverBlock::Refusal(bytes).has_value());
  HandoverBlock block = HandoverBlock::InMemory(bytes);
  EXPECT_TRUE(block.in_memory());
  EXPECT_EQ(block.Word(handover::kCommandGroup), 3);
  // There is no file behind this block, so the flag can only be seen by reading the word back.
  block.WriteReturnFlag(1);
  EXPECT_EQ(block.Word(handover::kReturnFlag), 1);
}

TEST(TextConsole, PrintsIntegersWithTheBlankOrMinusBeforeAndABlankAfter) {
  const std::vector<std::pair<std::int16_t, std::string>> cases = {
      {0, " 0 "}, {71, " 71 "}, {-5, "-5 "}, {32767, " 32767 "}, {-32768, "-32768 "}};
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(value);
    headless::HeadlessConsole headless;
    ScreenModel& screen = headless.screen;
    TextConsole& console = headless.console;
    console.SetCursor(3, 10);
    console.PrintInteger(value);
    // Columns count from 1 and the string from 0, so column 10 is index 9. The cursor must end
    // just after the trailing blank: 71 prints as four characters and leaves it at column 14.
    EXPECT_EQ(screen.RowText(3).substr(9, text.size()), text);
    EXPECT_EQ(console.column(), 10 + static_cast<int>(text.size()));
  }
}

TEST(TextConsole, NeverWritesPastColumnEighty) {
  headless::HeadlessConsole headless;
  ScreenModel& screen = headless.screen;
  TextConsole& console = headless.console;
  // From column 78 only "abc" fits, in columns 78 to 80. The rest must be dropped and not wrapped,
  // so row 25 stays blank.
  console.SetCursor(24, 78);
  console.Print("abcdef");
  EXPECT_EQ(screen.RowText(24).substr(77), "abc");
  EXPECT_EQ(screen.TrimmedRow(25), "");
}

}  // namespace
}  // namespace kv::platform
