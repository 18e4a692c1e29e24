// Numbered files: the index number reader, record files, and the file table's opening rules.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/drives.h"
#include "pc/files.h"
#include "support/failure_code.h"
#include "support/temp_dir.h"
#include "system/failure.h"

namespace kv::pc {
namespace {

using kv::testing::FailureCode;

using kv::testing::TempDir;

struct NumberCase {
  std::string text;
  std::vector<int> numbers;  // read while the reader is not at its end
  int failure_code = 0;      // the code that stops the reading, 0 for a clean end
};

const std::vector<NumberCase>& NumberCases() {
  static const std::vector<NumberCase> cases = {
      {"1 0 1 12\n", {1, 0, 1, 12}},
      {"1,0,1,12,2,0,13,5", {1, 0, 1, 12, 2, 0, 13, 5}},
      {"  -5\r\n+7\t8 , 9\n\n   ", {-5, 7, 8, 9}},
      {"1 2\x1a 3 4", {1, 2}},
      {"32767 -32768 007", {32767, -32768, 7}},
      {"+0,-0 ,00000000012 \t, 3", {0, 0, 12, 3}},
      {"99999", {}, system::error_code::kOverflow},
      {"123456", {}, system::error_code::kOverflow},
      {"4 -x", {4}, system::error_code::kMalformedNumber},
      {"4 5a", {4}, system::error_code::kMalformedNumber},
      {"", {}},
      {"\n\n  \n", {}},
      {"32768", {}, system::error_code::kOverflow},
      {"-32769", {}, system::error_code::kOverflow},
      {"5 123456789012345678901234567890", {5}, system::error_code::kOverflow},
      {"1.5", {}, system::error_code::kMalformedNumber},
      {"1 x2", {1}, system::error_code::kMalformedNumber},
      {"1,,2", {1}, system::error_code::kMalformedNumber},
      {"\"1\"", {}, system::error_code::kMalformedNumber},
      {"-", {}, system::error_code::kMalformedNumber},
  };
  return cases;
}

void ExpectReads(NumberReader& reader, const NumberCase& test) {
  std::vector<int> numbers;
  int code = 0;
  try {
    while (!reader.AtEnd()) numbers.push_back(reader.ReadNumber());
  } catch (const system::RunFailure& failure) {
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
    for (std::size_t split = 0; split <= test.text.size(); ++split) {
      SCOPED_TRACE("index text: \"" + test.text + "\", block ending after " +
                   std::to_string(split) + " of its bytes");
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
  reader.ReadNumber();
  reader.ReadNumber();
  try {
    reader.ReadNumber();
    FAIL() << "read past the end";
  } catch (const system::RunFailure& failure) {
    EXPECT_EQ(failure.code(), system::error_code::kInputPastEnd);
  }
}

TEST(RecordFile, PadsTheShortLastRecordAndRefusesRecordsOutsideTheFile) {
  TempDir dir;
  dir.Write("KV.HLP", std::string(80, 'a') + std::string(30, 'b'));
  RecordFile file(dir.path() / "KV.HLP", 80);
  EXPECT_EQ(file.record_count(), 2);
  EXPECT_EQ(file.ReadRecord(1), std::string(80, 'a'));
  EXPECT_EQ(file.ReadRecord(2), std::string(30, 'b') + std::string(50, ' '));
  for (std::int64_t record : {0, -1, 3, 40000}) {
    SCOPED_TRACE(record);
    EXPECT_EQ(FailureCode([&] { file.ReadRecord(record); }), system::error_code::kBadRecordNumber);
  }
}

// Records read ahead in blocks: each record read, in any order, across and back over the
// blocks' edges and up to a short last record, is the record at its place.
TEST(RecordFile, ReadsEachRecordAtItsPlaceInAnyOrder) {
  std::string bytes;
  for (int record = 1; record <= 100; ++record) {
    bytes += std::string(79, static_cast<char>(' ' + record)) + "\n";
  }
  bytes += "short";
  const auto shared = std::make_shared<const std::string>(bytes);
  RecordFile file(std::make_unique<MemorySource>(shared, "KV.HLP"), 80);
  ASSERT_EQ(file.record_count(), 101);
  for (std::int64_t record : {1, 2, 32, 33, 34, 31, 100, 101, 64, 65, 1, 70, 69}) {
    SCOPED_TRACE(record);
    const std::string expected =
        record == 101 ? "short" + std::string(75, ' ') : bytes.substr((record - 1) * 80, 80);
    EXPECT_EQ(file.ReadRecord(record), expected);
  }
}

TEST(FileTable, OpensOnlyRegularFilesThatExistAndNeverCreatesOne) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "KV.IDX");
  Drives drives({.current_directory = dir.path(), .drive_b = std::nullopt});
  FileTable files(drives);
  EXPECT_EQ(FailureCode([&] { files.OpenRecords(3, "KV.HLP", 80); }),
            system::error_code::kFileNotFound);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "KV.HLP"));
  EXPECT_EQ(FailureCode([&] { files.OpenSequential(2, "KV.IDX"); }),
            system::error_code::kAccessDenied);
  EXPECT_EQ(FailureCode([&] { files.ReadNumber(2); }), system::error_code::kBadFileNumber);
  files.Close(2);  // not open: nothing happens
  EXPECT_FALSE(files.IsOpen(2));
}

}  // namespace
}  // namespace kv::pc
