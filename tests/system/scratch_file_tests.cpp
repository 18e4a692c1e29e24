// The scratch file: bytes set aside and read back where they were put, in a file no name ever
// stands for, near an output that may not exist yet.
#include "system/scratch_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "system/failure.h"

namespace kv::system {
namespace {

namespace fs = std::filesystem;

TEST(ScratchFile, BytesComeBackFromWhereTheyWerePutAndNoNameIsMade) {
  kv::testing::TempDir dir;
  for (const fs::path& place : {dir.path(), dir / "not/yet/made"}) {
    SCOPED_TRACE(place.string());
    ScratchFile scratch(place);
    ASSERT_TRUE(scratch.Usable());
    const std::string first(70000, 'a');
    const std::string second = "the second piece";
    scratch.WriteAt(first.data(), first.size(), 0);
    scratch.WriteAt(second.data(), second.size(), 100000);
    std::string back(second.size(), '\0');
    scratch.ReadAt(back.data(), back.size(), 100000);
    EXPECT_EQ(back, second);
    back.assign(3, '\0');
    scratch.ReadAt(back.data(), back.size(), 69999);
    EXPECT_EQ(back, std::string("a") + std::string(2, '\0'));
    // Past the end: a failure, not bytes made up.
    EXPECT_THROW(scratch.ReadAt(back.data(), back.size(), 100014), FileError);
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

}  // namespace
}  // namespace kv::system
