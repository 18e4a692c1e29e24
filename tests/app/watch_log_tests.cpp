// The watched preview's log: a log of its own removed at a clean end, and a removal that fails
// leaving what stands at its name as it is and the log said to stay.
#include "app/watch_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace kv::app {
namespace {

namespace fs = std::filesystem;

// An environment whose runtime directory is `dir`.
auto RuntimeIn(const fs::path& dir) {
  return [dir](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "XDG_RUNTIME_DIR") return dir.string();
    return std::nullopt;
  };
}

TEST(WatchLog, ALogOfItsOwnGoesAtACleanEndAndAFailedRemovalLeavesWhatStandsThere) {
  kv::testing::TempDir dir;
  {
    WatchLog log(std::nullopt, {}, RuntimeIn(dir.path()));
    log.Add(0, {"watching"}, false);
    ASSERT_TRUE(fs::exists(log.path()));
    const fs::path path = log.path();
    EXPECT_FALSE(log.Finish(true));
    EXPECT_FALSE(fs::exists(path));
  }
  {
    // The log's name taken over by a directory (someone else's) before the end: the removal
    // fails, the directory and what it holds stay, and the log is said to stay.
    WatchLog log(std::nullopt, {}, RuntimeIn(dir.path()));
    const fs::path path = log.path();
    fs::remove(path);
    fs::create_directory(path);
    kv::testing::WriteFile(path / "kept.txt", "kept\n");
    EXPECT_TRUE(log.Finish(true));
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(kv::testing::ReadFile(path / "kept.txt"), "kept\n");
  }
}

}  // namespace
}  // namespace kv::app
