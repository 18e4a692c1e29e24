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
      // A comma is a number's separator only on its line: after a line end it is an empty
      // field, whatever blanks stand around it.
      {"1\n,2", {1}, system::error_code::kMalformedNumber},
      {"1,0,1,4\r\n,2", {1, 0, 1, 4}, system::error_code::kMalformedNumber},
      {"7 \t\n , 8", {7}, system::error_code::kMalformedNumber},
      {"7 \t,\n8,", {7, 8}},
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

// A file in memory that counts the reads made of it.
class CountedSource : public ByteSource {
 public:
  CountedSource(const std::string& bytes, int& reads)
      : memory_(std::make_shared<const std::string>(bytes), "KV.HLP"), reads_(reads) {}
  const std::string& name() const override { return memory_.name(); }
  std::int64_t size() const override { return memory_.size(); }
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size) const override {
    ++reads_;
    return memory_.ReadAt(offset, buffer, size);
  }

 private:
  MemorySource memory_;
  int& reads_;
};

// The read-ahead holds 32 records: a file read front to back costs one read for each 32
// records or part of them, the read-ahead that ends exactly at the file's end included, and
// every record comes whole from it (a short last record padded).
TEST(RecordFile, ReadsAheadThirtyTwoRecordsAtATimeUpToTheFilesEnd) {
  struct Case {
    int whole_records;
    int short_bytes;  // of a last record shorter than 80 bytes; 0 for none
    int reads;
  };
  const Case cases[] = {
      {.whole_records = 31, .short_bytes = 0, .reads = 1},
      {.whole_records = 32, .short_bytes = 0, .reads = 1},
      {.whole_records = 31, .short_bytes = 1, .reads = 1},
      {.whole_records = 33, .short_bytes = 0, .reads = 2},
      {.whole_records = 32, .short_bytes = 79, .reads = 2},
      {.whole_records = 64, .short_bytes = 0, .reads = 2},
      {.whole_records = 64, .short_bytes = 40, .reads = 3},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(test.whole_records) + " records and " +
                 std::to_string(test.short_bytes) + " bytes");
    std::string bytes;
    for (int record = 1; record <= test.whole_records; ++record) {
      bytes += std::string(79, static_cast<char>('!' + record % 90)) + "\n";
    }
    bytes += std::string(static_cast<std::size_t>(test.short_bytes), '~');
    int reads = 0;
    RecordFile file(std::make_unique<CountedSource>(bytes, reads), 80);
    const std::int64_t records = test.whole_records + (test.short_bytes > 0 ? 1 : 0);
    ASSERT_EQ(file.record_count(), records);
    for (std::int64_t record = 1; record <= records; ++record) {
      std::string expected = bytes.substr(static_cast<std::size_t>((record - 1) * 80), 80);
      expected.resize(80, ' ');
      ASSERT_EQ(file.ReadRecord(record), expected) << "record " << record;
    }
    EXPECT_EQ(reads, test.reads);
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
