// The one watch on files: a save seen through every way a folder or a link can be replaced, a
// source that goes and comes back, and a queue that overflowed taken as a save.
#include "system/file_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/temp_dir.h"

namespace kv::system {
namespace {

namespace fs = std::filesystem;
using kv::testing::TempDir;
using kv::testing::WriteFile;

// The news of the events that `act` causes, taken as a watcher takes them (a second at most
// for the first).
FileWatch::News After(FileWatch& watch, const std::function<void()>& act) {
  act();
  FileWatch::News news = watch.Take(1000);
  // Events that came a moment later belong to the same act.
  for (FileWatch::News more = watch.Take(50); more.changed || more.gone || more.back;
       more = watch.Take(50)) {
    news.changed = more.changed || (news.changed && !more.gone);
    news.gone |= more.gone;
    news.back |= more.back;
  }
  return news;
}

// A way the watched source, or what leads to it, is replaced; each must be seen as a save.
struct Replacement {
  const char* what;
  std::function<void(const fs::path& root)> act;
};

TEST(FileWatch, ASaveIsSeenThroughEveryWayItsFolderOrItsLinkIsReplaced) {
  // The watched path is root/src/help.txt; root/real/ holds the file a link may lead to.
  const Replacement replacements[] = {
      {"saved in place", [](const fs::path& root) { WriteFile(root / "src/help.txt", "2"); }},
      {"a new file renamed over it",
       [](const fs::path& root) {
         WriteFile(root / "src/help.new", "2");
         fs::rename(root / "src/help.new", root / "src/help.txt");
       }},
      {"its folder renamed away and another renamed into its place",
       [](const fs::path& root) {
         fs::create_directory(root / "other");
         WriteFile(root / "other/help.txt", "2");
         fs::rename(root / "src", root / "old");
         fs::rename(root / "other", root / "src");
       }},
      {"its folder removed and made again",
       [](const fs::path& root) {
         fs::remove_all(root / "src");
         fs::create_directory(root / "src");
         WriteFile(root / "src/help.txt", "2");
       }},
  };
  for (const Replacement& replacement : replacements) {
    SCOPED_TRACE(replacement.what);
    TempDir dir;
    fs::create_directory(dir / "src");
    WriteFile(dir / "src/help.txt", "1");
    FileWatch watch(dir / "src/help.txt");
    EXPECT_TRUE(After(watch, [&] { replacement.act(dir.path()); }).changed);
    // Still watched afterwards: the next save is seen as well.
    EXPECT_TRUE(After(watch, [&] { WriteFile(dir / "src/help.txt", "3"); }).changed);
    EXPECT_FALSE(watch.Take(0).changed);
  }
}

TEST(FileWatch, ALinkIsWatchedWhereItLeadsAndAgainWhereANewLinkLeads) {
  const Replacement replacements[] = {
      {"the file the link leads to saved",
       [](const fs::path& root) { WriteFile(root / "real/help.txt", "2"); }},
      {"the link made to lead elsewhere",
       [](const fs::path& root) {
         WriteFile(root / "real/other.txt", "2");
         fs::create_symlink(root / "real/other.txt", root / "src/help.new");
         fs::rename(root / "src/help.new", root / "src/help.txt");
       }},
      {"the folder the link leads into replaced",
       [](const fs::path& root) {
         fs::create_directory(root / "next");
         WriteFile(root / "next/help.txt", "2");
         fs::rename(root / "real", root / "old");
         fs::rename(root / "next", root / "real");
       }},
  };
  for (const Replacement& replacement : replacements) {
    SCOPED_TRACE(replacement.what);
    TempDir dir;
    fs::create_directory(dir / "src");
    fs::create_directory(dir / "real");
    WriteFile(dir / "real/help.txt", "1");
    fs::create_symlink("../real/help.txt", dir / "src/help.txt");
    FileWatch watch(dir / "src/help.txt");
    EXPECT_TRUE(After(watch, [&] { replacement.act(dir.path()); }).changed);
    // Where the link leads now is watched: a save there is seen.
    const fs::path target = fs::canonical(dir / "src/help.txt");
    EXPECT_TRUE(After(watch, [&] { WriteFile(target, "3"); }).changed);
  }
}

TEST(FileWatch, AFileThatIsGoneIsSaidOnceAndSeenAgainWhenItIsBack) {
  TempDir dir;
  fs::create_directory(dir / "src");
  WriteFile(dir / "src/help.txt", "1");
  FileWatch watch(dir / "src/help.txt");
  const FileWatch::News gone = After(watch, [&] { fs::remove_all(dir / "src"); });
  EXPECT_TRUE(gone.gone);
  EXPECT_FALSE(gone.changed);
  EXPECT_FALSE(watch.present());
  // Its folder back, still without the file: nothing to say yet, and not again that it is gone.
  const FileWatch::News folder = After(watch, [&] { fs::create_directory(dir / "src"); });
  EXPECT_FALSE(folder.gone);
  EXPECT_FALSE(folder.changed);
  const FileWatch::News back = After(watch, [&] { WriteFile(dir / "src/help.txt", "2"); });
  EXPECT_TRUE(back.back);
  EXPECT_TRUE(back.changed);
  EXPECT_TRUE(After(watch, [&] { WriteFile(dir / "src/help.txt", "3"); }).changed);
}

TEST(FileWatch, ADirectoryIsWatchedForTheEntriesNamedAndThroughItsReplacement) {
  TempDir dir;
  fs::create_directory(dir / "set");
  FileWatch watch(dir / "set", [](std::string_view name) { return name == "KV.IDX"; });
  EXPECT_FALSE(After(watch, [&] { WriteFile(dir / "set/notes", "x"); }).changed);
  EXPECT_TRUE(After(watch, [&] { WriteFile(dir / "set/KV.IDX", "x"); }).changed);
  EXPECT_TRUE(After(watch, [&] {
                fs::create_directory(dir / "next");
                fs::rename(dir / "set", dir / "old");
                fs::rename(dir / "next", dir / "set");
              }).changed);
  EXPECT_TRUE(After(watch, [&] { WriteFile(dir / "set/KV.IDX", "y"); }).changed);
}

// kvhc's write of a pair (each file written under a temporary's name, exchanged with the old
// one or renamed into place, the old ones removed) ends when its last temporary is gone, however
// the events are taken; look-alikes, temporaries of other names and one made before the watch
// began never say so.
TEST(FileWatch, AWriteByKvhcEndsWhenItsLastTemporaryIsGone) {
  TempDir dir;
  fs::create_directory(dir / "set");
  WriteFile(dir / "set/.KV.HLP.kvhc-before", "made before the watch");
  WriteFile(dir / "set/KV.HLP", "old");
  WriteFile(dir / "set/KV.IDX", "old");
  FileWatch watch(dir / "set",
                  [](std::string_view name) { return name == "KV.HLP" || name == "KV.IDX"; });
  auto path = [&](const char* name) { return (dir / "set" / name).string(); };
  auto exchange = [&](const char* a, const char* b) {
    ASSERT_EQ(::renameat2(AT_FDCWD, path(a).c_str(), AT_FDCWD, path(b).c_str(), RENAME_EXCHANGE),
              0);
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    bool ended;
  };
  const Step steps[] = {
      {"a temporary made before the watch removed",
       [&] { fs::remove(path(".KV.HLP.kvhc-before")); }, false},
      {"a look-alike and another name's temporary",
       [&] {
         WriteFile(path(".KV.HLP.orig01"), "");
         fs::remove(path(".KV.HLP.orig01"));
         WriteFile(path(".notes.kvhc-c3c3c3"), "");
         fs::remove(path(".notes.kvhc-c3c3c3"));
       },
       false},
      {"both temporaries written",
       [&] {
         WriteFile(path(".KV.HLP.kvhc-a1a1a1"), "new");
         WriteFile(path(".KV.IDX.kvhc-b2b2b2"), "new");
       },
       false},
      {"KV.HLP exchanged", [&] { exchange(".KV.HLP.kvhc-a1a1a1", "KV.HLP"); }, false},
      {"KV.IDX exchanged", [&] { exchange(".KV.IDX.kvhc-b2b2b2", "KV.IDX"); }, false},
      {"the old KV.HLP removed", [&] { fs::remove(path(".KV.HLP.kvhc-a1a1a1")); }, false},
      {"the old KV.IDX removed", [&] { fs::remove(path(".KV.IDX.kvhc-b2b2b2")); }, true},
      {"a first build, all at once: written and renamed into place",
       [&] {
         fs::remove(path("KV.HLP"));
         fs::remove(path("KV.IDX"));
         WriteFile(path(".KV.HLP.kvhc-d4d4d4"), "first");
         WriteFile(path(".KV.IDX.kvhc-e5e5e5"), "first");
         fs::rename(path(".KV.HLP.kvhc-d4d4d4"), path("KV.HLP"));
         fs::rename(path(".KV.IDX.kvhc-e5e5e5"), path("KV.IDX"));
       },
       true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    bool ended = false;
    for (FileWatch::News news = watch.Take(0); news.changed || news.write_ended;
         news = watch.Take(0)) {
      ended = ended || news.write_ended;
    }
    EXPECT_EQ(ended, step.ended);
  }
}

TEST(FileWatch, AQueueThatOverflowedIsTakenAsASave) {
  TempDir dir;
  WriteFile(dir / "help.txt", "1");
  FileWatch watch(dir / "help.txt");
  // More events than the kernel queues (16384 by default) before the watch reads any: the
  // save of the source could be among those lost.
  for (int i = 0; i < 9000; ++i) {
    const fs::path other = dir / ("f" + std::to_string(i));
    WriteFile(other, "");
    fs::remove(other);
  }
  EXPECT_TRUE(watch.Take(1000).changed);
}

}  // namespace
}  // namespace kv::system
