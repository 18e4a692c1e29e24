// The compiled pair: whether a pair read from disk is one a build wrote whole.
#include "helpset/pair.h"

#include <gtest/gtest.h>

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
  // A last record shorter than 80 bytes is a record, as the viewer reads it padded.
  for (const std::size_t last_bytes : {1, 40, 79}) {
    const std::string short_last(2 * 80 + last_bytes, ' ');
    EXPECT_TRUE(PairFits(short_last, "1,0,1,3\r\n")) << last_bytes;
    EXPECT_TRUE(PairFits(short_last, "1,0,3,1\r\n")) << last_bytes;
    EXPECT_FALSE(PairFits(short_last, "1,0,2,3\r\n")) << last_bytes;
  }
}

}  // namespace
}  // namespace kv::helpset
