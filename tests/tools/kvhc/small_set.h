// A small help set built by kvhc for the tests of the commands that read a set: group 1 with a
// one-line overview and option 3, group 2 with an overview of two pages.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "tests/tools/kvhc/kvhc_run.h"

namespace kv::kvhc {

// Group 1: a one-line overview and option 3; group 2: an overview of 30 lines (two pages of 15
// new lines). Options 1, 2 and 4 to 8 of group 1 have no text: the viewer shows the overview.
inline std::string SmallSource() {
  std::string source =
      "@group 1 overview\nDraw things here.\n@group 1 option 3 RECT\nRECT draws Rectangles.\n"
      "@group 2 overview\n";
  for (int line = 1; line <= 30; ++line) {
    source += "zoom line " + std::to_string(line) + (line == 20 ? " ÜBER" : "") + "\n";
  }
  return source;
}

class SmallSet : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("help.txt", SmallSource());
    KvhcRun build = Kvhc({"build", (dir_ / "help.txt").string(), "-o", set().string()});
    ASSERT_EQ(build.status, 0) << build.err;
  }
  std::filesystem::path set() const { return dir_ / "set"; }
  kv::testing::TempDir dir_;
};

}  // namespace kv::kvhc
