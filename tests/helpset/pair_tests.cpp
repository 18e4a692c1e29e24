// The compiled pair: whether a pair read from disk is one a build wrote whole, and how far an
// index is read.
#include "helpset/pair.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kv::helpset {
namespace {

TEST(PairFits, OnlyAnIndexThatReadsWholeWithinTheHelpFile) {
  const std::string three_records(3 * 80, ' ');
  // group, option key, first record, line count
  EXPECT_TRUE(PairFits(three_records, "1,0,1,3\r\n"));
  EXPECT_TRUE(PairFits(three_records, "1,0,1,0\r\n1,1,9,0\r\n"));
  EXPECT_FALSE(PairFits(three_records, "1,0,2,3\r\n"));
  EXPECT_FALSE(PairFits(three_records, "1,0,1\r\n"));
  EXPECT_FALSE(PairFits(std::string(2 * 80, ' '), "1,0,1,3\r\n"));
  EXPECT_FALSE(PairFits(three_records, "1,0,0,2\r\n"));  // a record before the first
  EXPECT_FALSE(PairFits(three_records, "1,0,-1,2\r\n"));
  // A last record shorter than 80 bytes is a record, as the viewer reads it padded.
  for (const std::size_t last_bytes : {1, 40, 79}) {
    const std::string short_last(2 * 80 + last_bytes, ' ');
    EXPECT_TRUE(PairFits(short_last, "1,0,1,3\r\n")) << last_bytes;
    EXPECT_TRUE(PairFits(short_last, "1,0,3,1\r\n")) << last_bytes;
    EXPECT_FALSE(PairFits(short_last, "1,0,2,3\r\n")) << last_bytes;
  }
}

// An index is read up to its millionth entry: one of exactly a million entries is read whole,
// one more is refused at the entry past the last.
TEST(ReadHelpIndex, ReadsAMillionEntriesAndRefusesTheNext) {
  std::string entries;
  entries.reserve((kMaxIndexEntries + 1) * 9);
  for (int entry = 0; entry < kMaxIndexEntries; ++entry) entries += "1,0,1,0\r\n";
  for (const int extra : {0, 1}) {
    SCOPED_TRACE(std::to_string(kMaxIndexEntries + extra) + " entries");
    if (extra == 1) entries += "1,0,1,0\r\n";
    pc::NumberReader numbers(std::make_unique<pc::StringByteStream>(entries));
    const HelpIndex index = ReadHelpIndex(numbers);
    EXPECT_EQ(index.entries.size(), static_cast<std::size_t>(kMaxIndexEntries));
    EXPECT_EQ(index.failure.has_value(), extra == 1);
    if (index.failure) {
      EXPECT_EQ(index.failure->entry_number, kMaxIndexEntries + 1);
    }
  }
}

}  // namespace
}  // namespace kv::helpset
