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
}

}  // namespace
}  // namespace kv::helpset
