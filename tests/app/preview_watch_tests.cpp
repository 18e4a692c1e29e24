// The pure parts of the watched preview: the keys of the current text, their playing back
// (nothing shown, no pause, none taken by a flush), and --watch's place among the options.
#include "app/preview_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/settings.h"
#include "helpset/pair.h"
#include "support/temp_dir.h"

namespace kv::app {
namespace {

using Keys = std::vector<std::string>;

// The rule behind the expected lists: a space starts the text afresh and is itself kept, and the
// other keys are appended. In the fourth case the second space throws away " ", "1", "\r", "\r",
// leaving " ", "x", "3", "\r"; with no space at all, as in paging the overview, the whole run
// stays.
TEST(TextKeys, AreTheKeysSinceTheMenuLastCameBack) {
  struct Case {
    const char* what;
    Keys delivered;
    Keys replay;
  };
  const Case cases[] = {
      {"nothing typed", {}, {}},
      {"paging the overview", {"\r", "\r"}, {"\r", "\r"}},
      {"an option's second page", {"\r", " ", "1", "\r"}, {" ", "1", "\r"}},
      {"keys the menu ignores, then another option",
       {" ", "1", "\r", "\r", " ", "x", "3", "\r"},
       {" ", "x", "3", "\r"}},
      {"back at the menu", {" ", "2", " "}, {" "}},
  };
  for (const Case& c : cases) {
    TextKeys keys;
    for (const std::string& key : c.delivered) keys.Delivered(key);
    EXPECT_EQ(keys.Replay(), c.replay) << c.what;
  }
}

// A device that records what the viewer asked of it.
class FakeDevice : public pc::ConsoleDevice {
 public:
  // The front is the next key to be read; a test refills it between phases.
  Keys typed;
  int waits = 0;
  int holds = 0;
  // An empty string stands for "no key", so reading past the end of typed is harmless.
  std::string ReadKey() override {
    if (typed.empty()) return {};
    std::string key = typed.front();
    typed.erase(typed.begin());
    return key;
  }
  // Waits and pauses are counted rather than carried out, so the test takes no real time and can
  // tell which calls reached the device.
  void AwaitKey() override { ++waits; }
  void Hold(int) override { ++holds; }
  void HideCursor() override {}
};

TEST(ReplayingDevice, PlaysTheCurrentTextBackAtWaitsShowingNothingUntilTheLast) {
  FakeDevice device;
  ReplayingDevice replaying(device);
  device.typed = {"\r", " ", "2", "\r"};
  Keys read;
  for (int key = 0; key < 4; ++key) read.push_back(replaying.ReadKey());
  EXPECT_EQ(read, (Keys{"\r", " ", "2", "\r"}));

  replaying.ReplayCurrentText();
  EXPECT_EQ(replaying.ReadKey(), "") << "a flush before the first wait takes no key";
  Keys played;
  // Each turn goes through a pause, a wait and a read. The device has no typed keys left by now,
  // so whatever lands in played came from the replay.
  while (replaying.Replaying()) {
    replaying.Hold(1500);
    replaying.AwaitKey();
    if (std::string key = replaying.ReadKey(); !key.empty()) played.push_back(key);
  }
  EXPECT_EQ(played, (Keys{" ", "2", "\r"}));
  EXPECT_EQ(device.waits, 1) << "shown once: at the wait after the last key played";
  EXPECT_EQ(device.holds, 0);

  // Played back and typed alike make the next current text.
  device.typed = {"\r"};
  // With the replay over, reads reach the device again.
  EXPECT_EQ(replaying.ReadKey(), "\r");
  replaying.ReplayCurrentText();
  played.clear();
  while (replaying.Replaying()) {
    replaying.AwaitKey();
    if (std::string key = replaying.ReadKey(); !key.empty()) played.push_back(key);
  }
  // The first three keys were replayed and the last was typed; the "\r" before the space was
  // already dropped by the first replay.
  EXPECT_EQ(played, (Keys{" ", "2", "\r", "\r"}));
}

// A pair named in lower case, as DOS names match regardless of case: its saves are changes to
// the watched set, another file's are not, and the pair read is the one under those names.
TEST(PreviewWatch, FollowsAPairNamedInLowerCase) {
  kv::testing::TempDir dir;
  const std::string help = std::string(79, 'a') + "\n";
  dir.Write("kv.hlp", help);
  dir.Write("kv.idx", "1,0,1,1\n");
  PreviewWatch watch(dir.path());
  struct Save {
    std::string name;
    bool changes_the_set;
  };
  const Save saves[] = {{.name = "notes.txt", .changes_the_set = false},
                        {.name = "kv.idx", .changes_the_set = true},
                        {.name = "kv.hlp", .changes_the_set = true},
                        {.name = "kv.hlp.bak", .changes_the_set = false}};
  for (const Save& save : saves) {
    SCOPED_TRACE(save.name);
    dir.Write(save.name, save.name == "kv.hlp" ? help : "1,0,1,1\n");
    // The save is made before the wait: its notification is already there.
    EXPECT_EQ(watch.TakeChanges(200).changed, save.changes_the_set);
  }
  const LoadedSet loaded = watch.Load();
  ASSERT_TRUE(loaded.files.has_value());
  EXPECT_EQ(*loaded.files, helpset::MemoryFiles(help, "1,0,1,1\n"));
}

// A save of another file beside the pair does not end the wait for the pair's own (it once
// ended the settle of a pair being written early): the wait goes on to the pair's save.
TEST(PreviewWatch, AnotherFilesSaveDoesNotEndTheWait) {
  kv::testing::TempDir dir;
  dir.Write("KV.HLP", std::string(79, 'a') + "\n");
  dir.Write("KV.IDX", "1,0,1,1\n");
  PreviewWatch watch(dir.path());
  dir.Write("notes.txt", "mine\n");
  std::thread saver([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    dir.Write("KV.IDX", "1,0,1,1\n");
  });
  const PreviewNews news = watch.TakeChanges(10000);
  saver.join();
  EXPECT_TRUE(news.changed);
}

// Where kvhc wrote the pair (each file under its temporary's name, exchanged with the old one,
// the old ones removed), the end of its write is seen and the pair read once then, not after
// a settle; a pair written otherwise settles.
TEST(PreviewWatch, APairKvhcWroteIsTakenOnceItsWriteEnds) {
  kv::testing::TempDir dir;
  const std::string help = std::string(79, 'b') + "\n" + std::string(79, 'c') + "\n";
  dir.Write("KV.HLP", std::string(79, 'a') + "\n");
  dir.Write("KV.IDX", "1,0,1,1\n");
  PreviewWatch watch(dir.path());
  for (const char* name : {"KV.HLP", "KV.IDX"}) {
    dir.Write(std::string(".") + name + ".kvhc-x1y2z3",
              std::string(name) == "KV.HLP" ? help : "1,0,1,2\n");
  }
  for (const char* name : {"KV.HLP", "KV.IDX"}) {
    const std::string temporary = std::string(".") + name + ".kvhc-x1y2z3";
    ASSERT_EQ(::renameat2(AT_FDCWD, (dir / temporary).c_str(), AT_FDCWD, (dir / name).c_str(),
                          RENAME_EXCHANGE),
              0);
  }
  std::filesystem::remove(dir / ".KV.HLP.kvhc-x1y2z3");
  std::filesystem::remove(dir / ".KV.IDX.kvhc-x1y2z3");
  const LoadedSet loaded = watch.Load();
  ASSERT_TRUE(loaded.files.has_value());
  EXPECT_EQ(*loaded.files, helpset::MemoryFiles(help, "1,0,1,2\n"));
  EXPECT_FALSE(loaded.settled);

  dir.Write("KV.IDX", "1,0,2,1\n");  // written in place, as an editor might
  const LoadedSet edited = watch.Load();
  ASSERT_TRUE(edited.files.has_value());
  EXPECT_EQ(*edited.files, helpset::MemoryFiles(help, "1,0,2,1\n"));
  EXPECT_TRUE(edited.settled);
}

TEST(WatchSettings, GoesWithAPreviewOnTheTerminalOnly) {
  auto no_environment = [](const char*) { return std::optional<std::string>(); };
  EXPECT_TRUE(ReadSettings({"--preview", ".", "--watch"}, no_environment, ".").watch);
  EXPECT_FALSE(ReadSettings({"--preview", "."}, no_environment, ".").watch);
  // The last list does name a preview, but --screens is enough to have --watch refused.
  for (const std::vector<std::string_view>& arguments :
       {std::vector<std::string_view>{"--demo", "--watch"},
        {"--handover", "block", "--watch"},
        {"--screens", "text", "--preview", ".", "--watch"}}) {
    EXPECT_THROW(ReadSettings(arguments, no_environment, "."), UsageError) << arguments[0];
  }
}

}  // namespace
}  // namespace kv::app
