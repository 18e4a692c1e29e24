// kvhc new: a skeleton source that builds and checks clean, never written over an existing file.
#include <gtest/gtest.h>

#include <string>

#include "helpset/source.h"
#include "support/temp_dir.h"
#include "tests/tools/kvhc/kvhc_run.h"

namespace kv::kvhc {
namespace {

using TestDir = kv::testing::TempDir;

TEST(KvhcNew, TheSkeletonBuildsAndChecksClean) {
  TestDir dir;
  const std::string source = (dir / "new.txt").string();
  ASSERT_EQ(Kvhc({"new", "-o", source}).status, 0);
  KvhcRun build = Kvhc({"build", source, "-o", (dir / "set").string()});
  EXPECT_EQ(build.status, 0);
  EXPECT_EQ(build.err, "");  // not even a warning
  KvhcRun check = Kvhc({"check", (dir / "set").string()});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, "");
  helpset::ParsedSource parsed = helpset::ParseHelpSource(dir.Read("new.txt"));
  EXPECT_EQ(parsed.sections.size(), 16u + 54u);  // every overview and every option
  EXPECT_NE(dir.Read("new.txt").find("@group 6 option 3 ALL\nALL / ACTV"), std::string::npos);

  KvhcRun again = Kvhc({"new", "-o", source});
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("exists"), std::string::npos);
  EXPECT_EQ(Kvhc({"new", "-o", "-"}).out, dir.Read("new.txt"));
}

}  // namespace
}  // namespace kv::kvhc
