// kvhc check on a built set, limited to groups with --group.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/kvhc/small_set.h"

namespace kv::kvhc {
namespace {

TEST_F(SmallSet, CheckLimitedToGroups) {
  // Group 1: options without text; group 2: its options too; group 14: no entry at all.
  KvhcRun all = Kvhc({"check", set().string()});
  EXPECT_EQ(all.status, 1);
  EXPECT_NE(all.out.find("group 14 FILE: no entry"), std::string::npos);
  KvhcRun two = Kvhc({"check", set().string(), "--group", "2", "--group=2"});
  EXPECT_EQ(two.status, 1);
  EXPECT_NE(two.out.find("group 2 ZOOM: option 1 ORGN (key 19) has no text"), std::string::npos)
      << two.out;
  EXPECT_EQ(two.out.find("group 1:"), std::string::npos) << two.out;
  EXPECT_EQ(two.out.find("group 14:"), std::string::npos) << two.out;
  EXPECT_EQ(Kvhc({"check", set().string(), "--group", "3"}).status, 1);  // no entry either
  for (const std::string group : {"11", "0", "19", "x"}) {
    SCOPED_TRACE("--group " + group);
    EXPECT_EQ(Kvhc({"check", set().string(), "--group", group}).status, 2);
  }
}

}  // namespace
}  // namespace kv::kvhc
