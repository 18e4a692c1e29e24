// kvhc replacing a pair: a build stopped anywhere leaves the old pair, the new pair, or the one
// documented state between them (new KV.HLP, old KV.IDX, the new index in its temporary), which
// `kvhc check` reports; the next build puts the new pair in place and clears every temporary
// a stopped build left. One kvhc writes a directory at a time. build --watch builds again on
// every save.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/group_table.h"
#include "helpset/pair.h"
#include "helpset/source.h"
#include "support/temp_dir.h"
#include "system/files_together.h"
#include "system/io.h"
#include "tests/tools/kvhc/kvhc_run.h"
#include "tools/kvhc/kvhc_cli.h"

namespace kv::kvhc {
namespace {

namespace fs = std::filesystem;
using kv::testing::ReadFile;
using kv::testing::TempDir;
using kv::testing::WriteFile;

// A help source with a text of `lines` lines for every overview and option, each line naming
// its text and `edition`, so that two editions build to different pairs.
std::string LargeSource(const std::string& edition, int lines) {
  std::string source;
  for (const data::GroupRow& row : data::kGroupTable) {
    if (row.shows == data::GroupShows::kReturnToHost) continue;
    for (int option = 0; option <= row.option_count; ++option) {
      source += "@group " + std::to_string(row.group) +
                (option == 0 ? std::string(" overview") : " option " + std::to_string(option)) +
                "\n";
      for (int line = 1; line <= lines; ++line) {
        source += edition + " text of group " + std::to_string(row.group) + " option " +
                  std::to_string(option) + ", line " + std::to_string(line) + "\n";
      }
    }
  }
  return source;
}

struct Pair {
  std::string help;
  std::string index;
  friend bool operator==(const Pair&, const Pair&) = default;
};

Pair PairIn(const fs::path& directory) {
  return {.help = ReadFile(directory / "KV.HLP"), .index = ReadFile(directory / "KV.IDX")};
}

std::vector<std::string> HiddenFiles(const fs::path& directory) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with('.')) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// `source` with its sections in the opposite order.
std::string Reversed(const std::string& source) {
  std::vector<std::string> sections;
  for (std::size_t at = 0; at < source.size();) {
    std::size_t next = source.find("\n@group", at);
    next = next == std::string::npos ? source.size() : next + 1;
    sections.push_back(source.substr(at, next - at));
    at = next;
  }
  std::string reversed;
  for (auto section = sections.rbegin(); section != sections.rend(); ++section) {
    reversed += *section;
  }
  return reversed;
}

TEST(KvhcBuild, WritesThePairThatTheLayoutOfTheWholeSourceMakesInAnyOrderOfSections) {
  const std::string large = LargeSource("one", 300);
  const struct {
    const char* name;
    std::string source;
  } kCases[] = {
      {"in the index's order", large},
      {"out of it", Reversed(large)},
      // Blank lines end a text only where @end follows them; an empty text has no records.
      {"with blank lines",
       "@group 2 overview\nsecond\n\n\n@group 1 overview\n\nfirst\n\n@end\n"
       "@group 1 option 1\n\n\n@group 3 overview\n  \nthird\n\n"},
      {"with a byte order mark, CR LF and no line end at the end",
       "\xEF\xBB\xBF@group 4 overview\r\nfourth\r\n\r\n@end\r\n@group 5 overview\r\nlast"},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.name);
    TempDir dir;
    dir.Write("help.txt", test.source);
    const fs::path out = dir / "made/on/the/way";
    ASSERT_EQ(Kvhc({"build", (dir / "help.txt").string(), "-o", out.string()}).status, 0);
    const helpset::HelpFiles laid_out =
        helpset::LayOutHelpFiles(helpset::ParseHelpSource(test.source).sections);
    EXPECT_TRUE(PairIn(out) == (Pair{.help = laid_out.help_bytes, .index = laid_out.index_text}));
    EXPECT_EQ(HiddenFiles(out), std::vector<std::string>{});
  }
}

TEST(KvhcBuild, AnErrorLateInALongSourceLeavesTheOldPairAndMakesNoDirectory) {
  TempDir dir;
  dir.Write("old.txt", LargeSource("old", 5));
  const fs::path out = dir / "out";
  ASSERT_EQ(Kvhc({"build", (dir / "old.txt").string(), "-o", out.string()}).status, 0);
  const Pair old_pair = PairIn(out);
  const std::string source = LargeSource("new", 400) + "@group 99 overview\n";
  const int last_line = static_cast<int>(std::count(source.begin(), source.end(), '\n'));
  dir.Write("new.txt", source);
  for (const fs::path& target : {out, dir / "never/made"}) {
    const KvhcRun run = Kvhc({"build", (dir / "new.txt").string(), "-o", target.string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("new.txt:" + std::to_string(last_line) + ":8: error: group 99"),
              std::string::npos)
        << run.err;
  }
  EXPECT_TRUE(PairIn(out) == old_pair);
  EXPECT_EQ(HiddenFiles(out), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(dir / "never"));
}

// The last record the index can name is 32767: a source of exactly that many lines builds,
// its last line the last record; one line more is refused at the text that would end past it.
TEST(KvhcBuild, BuildsUpToExactlyTheLastRecordTheIndexCanName) {
  struct Case {
    int group_2_lines;  // after group 1's 32752, the most one text may have
    int status;
  };
  const Case cases[] = {{.group_2_lines = 15, .status = 0}, {.group_2_lines = 16, .status = 2}};
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(32752 + test.group_2_lines) + " lines");
    TempDir dir;
    std::string source = "@group 1 overview\n";
    for (int line = 1; line <= 32752; ++line) source += "draw " + std::to_string(line) + "\n";
    source += "@group 2 overview\n";
    for (int line = 1; line <= test.group_2_lines; ++line) {
      source += "zoom " + std::to_string(line) + "\n";
    }
    dir.Write("help.txt", source);
    const KvhcRun run = Kvhc({"build", (dir / "help.txt").string(), "-o", (dir / "set").string()});
    EXPECT_EQ(run.status, test.status) << run.err;
    if (test.status != 0) {
      EXPECT_NE(run.err.find("help.txt:32754:1: error: the help text file is full: this text "
                             "would end at record 32768, past record 32767"),
                std::string::npos)
          << run.err;
      EXPECT_FALSE(fs::exists(dir / "set"));
      continue;
    }
    const std::string help = dir.Read("set/KV.HLP");
    ASSERT_EQ(help.size(), std::size_t{32767} * 80);
    EXPECT_EQ(help.substr(std::size_t{32766} * 80, 8), "zoom 15 ");
    EXPECT_EQ(dir.Read("set/KV.IDX"), "1,0,1,32752\n2,0,32753,15\n");
  }
}

// A leftover as a killed build leaves it: named as its temporary and, when `marked`, carrying
// the mark that a temporary of kvhc's carries (its own name).
void WriteLeftover(const fs::path& path, const std::string& bytes, bool marked) {
  WriteFile(path, bytes);
  if (!marked) return;
  const std::string name = path.filename().string();
  ASSERT_EQ(::setxattr(path.c_str(), "user.kvhc.temporary", name.data(), name.size(), 0), 0);
}

TEST(KvhcReplacement, CheckReportsABuildStoppedBetweenItsRenamesAndTheNextBuildClearsIt) {
  TempDir dir;
  dir.Write("old.txt", LargeSource("old", 2));
  dir.Write("new.txt", LargeSource("new", 3));
  ASSERT_EQ(Kvhc({"build", (dir / "new.txt").string(), "-o", (dir / "new").string()}).status, 0);
  ASSERT_EQ(Kvhc({"build", (dir / "old.txt").string(), "-o", (dir / "out").string()}).status, 0);
  const Pair new_pair = PairIn(dir / "new");
  ASSERT_EQ(Kvhc({"check", (dir / "out").string()}).status, 0);

  // What a build killed between its renames leaves, and the leftovers of a build killed while it
  // wrote; a leftover without its mark (a file system without extended attributes, or a
  // user's file of that name); beside them files that only look like temporaries: the names
  // of other tools' backups, another letter case, a mark that names another file.
  WriteFile(dir / "out/KV.HLP", new_pair.help);
  WriteLeftover(dir / "out/.KV.IDX.kvhc-Ab12Cd", new_pair.index, true);
  WriteLeftover(dir / "out/.KV.HLP.kvhc-zz9ZZ9", new_pair.help.substr(0, 100), true);
  WriteLeftover(dir / "out/.KV.HLP.kvhc-nomark", "a user's", false);
  const std::vector<std::string> kept = {
      ".KV.HLP.KVHC-Ab12Cd", ".KV.HLP.bak",    ".KV.HLP.before",      ".KV.HLP.kvhc-nomark",
      ".KV.IDX.1234567",     ".KV.IDX.ab-123", ".KV.IDX.kvhc-other1", ".kv.idx.kvhc-Ab12Cd",
      ".kv.idx.saved1",      ".notes"};
  for (const std::string& name : kept) {
    if (name != ".KV.HLP.kvhc-nomark") WriteFile(dir / "out" / name, "kept");
  }
  WriteLeftover(dir / "out/.kv.idx.kvhc-Ab12Cd", "kept", true);
  WriteLeftover(dir / "out/.KV.HLP.KVHC-Ab12Cd", "kept", true);
  ASSERT_EQ(::setxattr((dir / "out/.KV.IDX.kvhc-other1").c_str(), "user.kvhc.temporary",
                       ".KV.IDX.kvhc-Ab12Cd", 19, 0),
            0);
  KvhcRun check = Kvhc({"check", (dir / "out").string()});
  EXPECT_EQ(check.status, 1);
  // A leftover without its mark stays after a build, so check says to remove it by hand.
  const std::pair<std::string, bool> leftovers[] = {{".KV.HLP.kvhc-nomark", false},
                                                    {".KV.HLP.kvhc-zz9ZZ9", true},
                                                    {".KV.IDX.kvhc-Ab12Cd", true},
                                                    {".KV.IDX.kvhc-other1", false}};
  for (const auto& [leftover, marked] : leftovers) {
    const std::string line =
        (dir / "out/KV.HLP").string() + ": a build of this directory did not finish (it left " +
        leftover + "): KV.HLP and KV.IDX may come from different builds; build again" +
        (marked
             ? "\n"
             : ", then remove " + leftover + " (it lacks kvhc's mark, so no build removes it)\n");
    EXPECT_NE(check.out.find(line), std::string::npos) << line << check.out;
  }
  EXPECT_EQ(check.out.find(".kv.idx"), std::string::npos) << check.out;
  EXPECT_EQ(check.out.find(".KVHC-"), std::string::npos) << check.out;

  // Only the leftovers that carry their own mark go; every other file stays as it was.
  ASSERT_EQ(Kvhc({"build", (dir / "new.txt").string(), "-o", (dir / "out").string()}).status, 0);
  EXPECT_EQ(PairIn(dir / "out"), new_pair);
  EXPECT_EQ(HiddenFiles(dir / "out"), kept);
  for (const std::string& name : kept) {
    EXPECT_EQ(ReadFile(dir / "out" / name), name == ".KV.HLP.kvhc-nomark" ? "a user's" : "kept");
  }
}

// Finding: the sweep after a write removed every ".NAME.xxxxxx", NAME in any letter case.
TEST(KvhcReplacement, NoFileAUserMadeIsSweptAsALeftover) {
  TempDir dir;
  dir.Write(".notes.txt.backup", "keep\n");
  dir.Write(".NOTES.TXT.orig01", "keep\n");
  const fs::path notes = dir / "notes.txt";
  ASSERT_EQ(Kvhc({"new", "-o", notes.string()}).status, 0);
  EXPECT_EQ(dir.Read(".notes.txt.backup"), "keep\n");
  EXPECT_EQ(dir.Read(".NOTES.TXT.orig01"), "keep\n");

  fs::create_directory(dir / "DIR");
  dir.Write("DIR/.KV.HLP.before", "keep\n");
  dir.Write("DIR/.kv.idx.saved1", "keep\n");
  ASSERT_EQ(Kvhc({"build", notes.string(), "-o", (dir / "DIR").string()}).status, 0);
  EXPECT_EQ(dir.Read("DIR/.KV.HLP.before"), "keep\n");
  EXPECT_EQ(dir.Read("DIR/.kv.idx.saved1"), "keep\n");
  EXPECT_EQ(Kvhc({"check", (dir / "DIR").string()}).status, 0);
}

TEST(KvhcReplacement, OneKvhcWritesADirectoryAtATime) {
  TempDir dir;
  dir.Write("help.txt", LargeSource("one", 1));
  ASSERT_EQ(Kvhc({"build", (dir / "help.txt").string(), "-o", (dir / "out").string()}).status, 0);
  const Pair before = PairIn(dir / "out");
  WriteFile(dir / "out/.KV.IDX.kvhc-Ab12Cd", "a write going on");
  dir.Write("other.txt", LargeSource("two", 1));

  // Another kvhc at work in the directory: it holds the directory's lock.
  system::UniqueFd busy(::open((dir / "out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_EQ(::flock(busy.get(), LOCK_EX), 0);
  KvhcRun build = Kvhc({"build", (dir / "other.txt").string(), "-o", (dir / "out").string()});
  EXPECT_EQ(build.status, 2);
  EXPECT_EQ(build.err,
            "kvhc: another kvhc is writing " + (dir / "out").string() + "; nothing written\n");
  EXPECT_EQ(PairIn(dir / "out"), before);
  EXPECT_EQ(HiddenFiles(dir / "out"), std::vector<std::string>{".KV.IDX.kvhc-Ab12Cd"});
  // Its temporaries are its own, not the leftovers of a stopped build.
  KvhcRun check = Kvhc({"check", (dir / "out").string()});
  EXPECT_EQ(check.status, 0) << check.out;
}

// Starts the kvhc program with `arguments`, its output thrown away.
pid_t StartKvhc(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {KV_KVHC_PROGRAM};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return child;
}

int WaitFor(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

using Clock = std::chrono::steady_clock;

// Waits until something is created in the directory watched by `watch` (an inotify descriptor),
// for at most `timeout_ms`; whether it came.
bool AwaitCreation(int watch, int timeout_ms) {
  pollfd ready{.fd = watch, .events = POLLIN, .revents = 0};
  if (::poll(&ready, 1, timeout_ms) <= 0) return false;
  char events[4096];
  return ::read(watch, events, sizeof events) > 0;
}

long MicrosecondsSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
}

TEST(KvhcReplacement, ABuildKilledAnywhereLeavesTheOldPairTheNewPairOrTheStateBetween) {
  TempDir dir;
  dir.Write("old.txt", LargeSource("old", 12));
  dir.Write("new.txt", LargeSource("new", 16));
  const fs::path out = dir / "out";
  const std::vector<std::string> build_new = {"build", (dir / "new.txt").string(), "-o",
                                              out.string()};
  ASSERT_EQ(Kvhc({"build", (dir / "old.txt").string(), "-o", (dir / "old").string()}).status, 0);
  ASSERT_EQ(Kvhc({"build", (dir / "new.txt").string(), "-o", (dir / "new").string()}).status, 0);
  const Pair old_pair = PairIn(dir / "old");
  const Pair new_pair = PairIn(dir / "new");
  ASSERT_NE(old_pair.help, new_pair.help);
  ASSERT_NE(old_pair.index, new_pair.index);

  // A build spends most of its time reading the source; the files are written at its end. So
  // some kills fall anywhere in a whole build, and the rest in the time from its first
  // temporary file to its end, which a build run here first shows.
  auto fresh_out = [&] {
    fs::remove_all(out);
    fs::copy(dir / "old", out);
    system::UniqueFd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    ::inotify_add_watch(watch.get(), out.c_str(), IN_CREATE);
    return watch;
  };
  long whole_us = 0;
  long writing_us = 0;
  {
    system::UniqueFd watch = fresh_out();
    const Clock::time_point started = Clock::now();
    pid_t child = StartKvhc(build_new);
    ASSERT_TRUE(AwaitCreation(watch.get(), 10000));
    const Clock::time_point writing = Clock::now();
    ASSERT_EQ(WaitFor(child), 0);
    whole_us = MicrosecondsSince(started);
    writing_us = MicrosecondsSince(writing);
  }
  std::mt19937 random(20240601);
  std::uniform_int_distribution<long> anywhere_us(0, whole_us + whole_us / 4);
  std::uniform_int_distribution<long> while_writing_us(0, writing_us + writing_us / 4);

  std::map<std::string, int> seen;
  constexpr int kAnywhere = 15;
  constexpr int kWhileWriting = 45;
  for (int trial = 0; trial < kAnywhere + kWhileWriting; ++trial) {
    const bool anywhere = trial < kAnywhere;
    const long delay_us = anywhere ? anywhere_us(random) : while_writing_us(random);
    SCOPED_TRACE("trial " + std::to_string(trial) + ": killed " + std::to_string(delay_us) +
                 " us after " + (anywhere ? "it started" : "its first temporary file"));
    system::UniqueFd watch = fresh_out();
    pid_t child = StartKvhc(build_new);
    if (!anywhere) AwaitCreation(watch.get(), 10000);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    ::kill(child, SIGKILL);
    const int status = WaitFor(child);

    const Pair left = PairIn(out);
    const std::vector<std::string> hidden = HiddenFiles(out);
    std::string state;
    if (left == old_pair) {
      state = "old pair";
    } else if (left == new_pair) {
      state = "new pair";
    } else if (left.help == new_pair.help && left.index == old_pair.index) {
      state = "new KV.HLP, old KV.IDX";
      // The new index waits in its temporary, and check says the build did not finish.
      bool index_kept = false;
      for (const std::string& name : hidden) {
        index_kept |= name.starts_with(".KV.IDX.") && ReadFile(out / name) == new_pair.index;
      }
      EXPECT_TRUE(index_kept);
      KvhcRun check = Kvhc({"check", out.string()});
      EXPECT_EQ(check.status, 1);
      EXPECT_NE(check.out.find("a build of this directory did not finish"), std::string::npos)
          << check.out;
    } else {
      ADD_FAILURE() << "a state no build may leave: KV.HLP of " << left.help.size()
                    << " bytes, KV.IDX of " << left.index.size() << " bytes (exit " << status
                    << ")";
      continue;
    }
    ++seen[state + (hidden.empty() ? "" : ", temporaries left")];
    if (status == 0) {
      EXPECT_EQ(state, "new pair");
    }

    ASSERT_EQ(WaitFor(StartKvhc(build_new)), 0);
    EXPECT_EQ(PairIn(out), new_pair);
    EXPECT_EQ(HiddenFiles(out), std::vector<std::string>{});
  }
  std::string summary;
  for (const auto& [state, count] : seen) summary += "\n  " + std::to_string(count) + "x " + state;
  std::cout << "Kills of a build of " << whole_us << " us, " << writing_us
            << " us of it writing:" << summary << "\n";
}

TEST(KvhcReplacement, APlaceThatIsADirectoryIsRefusedBeforeAnythingIsReplaced) {
  TempDir dir;
  dir.Write("old.txt", LargeSource("old", 2));
  dir.Write("new.txt", LargeSource("new", 3));
  const fs::path out = dir / "out";
  ASSERT_EQ(Kvhc({"build", (dir / "old.txt").string(), "-o", out.string()}).status, 0);
  const std::string old_help = ReadFile(out / "KV.HLP");
  // KV.IDX a directory: refused before KV.HLP is put in place (the fault-injection table shows
  // a rename that fails putting KV.HLP back).
  fs::remove(out / "KV.IDX");
  fs::create_directory(out / "KV.IDX");
  WriteFile(out / "KV.IDX/kept", "kept");
  KvhcRun build = Kvhc({"build", (dir / "new.txt").string(), "-o", out.string()});
  EXPECT_EQ(build.status, 2);
  EXPECT_EQ(build.err, "kvhc: " + (out / "KV.IDX").string() + " is a directory; nothing written\n");
  EXPECT_EQ(ReadFile(out / "KV.HLP"), old_help);
  EXPECT_EQ(ReadFile(out / "KV.IDX/kept"), "kept");
  EXPECT_EQ(HiddenFiles(out), std::vector<std::string>{});
}

TEST(KvhcReplacement, TwoWritersAtOnceOneRefusedAndThePairStaysWhole) {
  TempDir dir;
  dir.Write("new.txt", LargeSource("new", 400));  // a pair of some megabytes: long to write
  const fs::path out = dir / "out";
  ASSERT_EQ(Kvhc({"build", (dir / "new.txt").string(), "-o", (dir / "new").string()}).status, 0);
  const Pair new_pair = PairIn(dir / "new");
  const Pair other_pair = {.help = "other help", .index = "1,0,1,1\n"};
  const system::FileToWrite other[] = {
      {.path = out / "KV.HLP", .contents = other_pair.help, .produce = {}, .only_if_new = false},
      {.path = out / "KV.IDX", .contents = other_pair.index, .produce = {}, .only_if_new = false}};
  int overlaps = 0;
  for (int attempt = 0; attempt < 20 && overlaps == 0; ++attempt) {
    fs::remove_all(out);
    fs::create_directory(out);
    system::UniqueFd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    ::inotify_add_watch(watch.get(), out.c_str(), IN_CREATE);
    pid_t child = StartKvhc({"build", (dir / "new.txt").string(), "-o", out.string()});
    ASSERT_TRUE(AwaitCreation(watch.get(), 10000));  // its first temporary: it holds the lock
    try {
      system::WriteFilesTogether(other);
    } catch (const system::FileError& error) {
      EXPECT_EQ(std::string(error.what()),
                "another kvhc is writing " + out.string() + "; nothing written");
      ++overlaps;
    }
    EXPECT_EQ(WaitFor(child), 0);
    const Pair left = PairIn(out);
    EXPECT_TRUE(left == new_pair || left == other_pair) << "a pair of two writers";
    EXPECT_EQ(HiddenFiles(out), std::vector<std::string>{});
  }
  EXPECT_GT(overlaps, 0) << "the build always ended before the second writer came";
}

TEST(KvhcReplacement, ATerminationRequestDuringTheRenamesWaitsUntilBothAreDone) {
  TempDir dir;
  dir.Write("old.txt", LargeSource("old", 12));
  dir.Write("new.txt", LargeSource("new", 16));
  ASSERT_EQ(Kvhc({"build", (dir / "old.txt").string(), "-o", (dir / "old").string()}).status, 0);
  ASSERT_EQ(Kvhc({"build", (dir / "new.txt").string(), "-o", (dir / "new").string()}).status, 0);
  const Pair old_pair = PairIn(dir / "old");
  const Pair new_pair = PairIn(dir / "new");
  const fs::path out = dir / "out";
  std::mt19937 random(20241225);
  std::uniform_int_distribution<long> delay_us(0, 3000);
  for (int trial = 0; trial < 30; ++trial) {
    // The first ten are sent the moment the first rename is seen; the rest at a random time
    // after the first temporary appears.
    const bool at_first_rename = trial < 10;
    SCOPED_TRACE("trial " + std::to_string(trial));
    fs::remove_all(out);
    fs::copy(dir / "old", out);
    system::UniqueFd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    ::inotify_add_watch(watch.get(), out.c_str(), at_first_rename ? IN_MOVED_TO : IN_CREATE);
    pid_t child = StartKvhc({"build", (dir / "new.txt").string(), "-o", out.string()});
    ASSERT_TRUE(AwaitCreation(watch.get(), 10000));
    if (!at_first_rename) std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGTERM);
    const int status = WaitFor(child);
    EXPECT_TRUE(status == 0 || status == 128 + SIGTERM) << status;
    const Pair left = PairIn(out);
    if (at_first_rename) {
      EXPECT_TRUE(left == new_pair) << "not both renames done";
    } else {
      EXPECT_TRUE(left == old_pair || left == new_pair) << "a pair of two builds";
    }
    if (left == new_pair) {
      EXPECT_EQ(HiddenFiles(out), std::vector<std::string>{});
    }
  }
}

// Whether `holds` comes true within ten seconds, looked at every 20 ms.
bool Within10Seconds(const std::function<bool()>& holds) {
  for (int tries = 0; tries < 500; ++tries) {
    if (holds()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return holds();
}

// Starts `kvhc build --watch SOURCE -o SET`, its messages in `log`; the child's pid, or -1.
pid_t StartWatchedBuild(const fs::path& source, const fs::path& set, const fs::path& log) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || ::dup2(out, STDERR_FILENO) < 0) ::_exit(127);
    ::execl(KV_KVHC_PROGRAM, "kvhc", "build", "--watch", source.c_str(), "-o", set.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return child;
}

TEST(BuildWatch, BuildsAgainOnEverySaveAndASaveWithErrorsLeavesTheSet) {
  TempDir dir;
  const fs::path source = dir.path() / "help.txt";
  const fs::path set = dir.path() / "set";
  const fs::path log = dir.path() / "watch.log";
  testing::WriteFile(source, "@group 18 overview\nfirst\n");
  const pid_t child = StartWatchedBuild(source, set, log);
  ASSERT_GE(child, 0);
  auto shows = [&](const std::string& text) {
    return Within10Seconds([&] {
      return fs::exists(set / "KV.HLP") &&
             testing::ReadFile(set / "KV.HLP").find(text) != std::string::npos;
    });
  };
  auto watching = [&](int times) {
    return Within10Seconds([&] {
      const std::string said = testing::ReadFile(log);
      int count = 0;
      for (std::size_t at = said.find("kvhc: watching"); at != std::string::npos;
           at = said.find("kvhc: watching", at + 1)) {
        ++count;
      }
      return count >= times;
    });
  };
  EXPECT_TRUE(shows("first"));
  EXPECT_TRUE(watching(1));
  // Saved in place, then as an editor saves by renaming a new file over it.
  testing::WriteFile(source, "@group 18 overview\nsecond\n");
  EXPECT_TRUE(shows("second"));
  EXPECT_TRUE(watching(2));
  testing::WriteFile(dir.path() / "help.new", "@group 18 overview\nthird\n");
  fs::rename(dir.path() / "help.new", source);
  EXPECT_TRUE(shows("third"));
  EXPECT_TRUE(watching(3));
  // A save with errors: its diagnostics, and the set as it was.
  testing::WriteFile(source, "@group 18 overview\nfourth\t\n");
  EXPECT_TRUE(Within10Seconds([&] {
    return testing::ReadFile(log).find(source.string() + ":2:7: error: tab character") !=
           std::string::npos;
  })) << testing::ReadFile(log);
  EXPECT_TRUE(watching(4));
  EXPECT_NE(testing::ReadFile(set / "KV.HLP").find("third"), std::string::npos);
  ::kill(child, SIGTERM);
  int status = 0;
  EXPECT_TRUE(Within10Seconds([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
  EXPECT_TRUE(WIFSIGNALED(status));
}

}  // namespace
}  // namespace kv::kvhc

namespace kv::kvhc {
namespace {

// How often `text` stands in the file at `log`.
int Count(const fs::path& log, const std::string& text) {
  const std::string said = ReadFile(log);
  int count = 0;
  for (std::size_t at = said.find(text); at != std::string::npos; at = said.find(text, at + 1)) {
    ++count;
  }
  return count;
}

// Finding: the watch went quiet when its folder was removed or replaced, or when the source was
// a link whose target was edited.
TEST(BuildWatch, BuildsOnThroughALinkAndAFolderThatIsGoneForAWhileSayingSoOnce) {
  TempDir dir;
  fs::create_directory(dir / "texts");
  const fs::path source = dir / "help.txt";  // a link into texts/
  const fs::path set = dir / "set";
  const fs::path log = dir / "watch.log";
  WriteFile(dir / "texts/real.txt", "@group 18 overview\nfirst\n");
  fs::create_symlink("texts/real.txt", source);
  const pid_t child = StartWatchedBuild(source, set, log);
  ASSERT_GE(child, 0);
  auto shows = [&](const std::string& text) {
    return Within10Seconds(
        [&] { return ReadFile(set / "KV.HLP").find(text) != std::string::npos; });
  };
  EXPECT_TRUE(shows("first"));
  EXPECT_TRUE(Within10Seconds([&] { return Count(log, "kvhc: watching") == 1; }));
  WriteFile(dir / "texts/real.txt", "@group 18 overview\nsecond\n");  // the link's target edited
  EXPECT_TRUE(shows("second"));
  const std::string gone =
      "kvhc: " + source.string() + " is gone; it is built again as soon as it is back";
  fs::rename(dir / "texts", dir / "away");  // the target's folder renamed away
  EXPECT_TRUE(Within10Seconds([&] { return Count(log, gone) == 1; })) << ReadFile(log);
  fs::create_directory(dir / "texts");  // its folder back, still empty: nothing said again
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  WriteFile(dir / "texts/real.txt", "@group 18 overview\nthird\n");
  EXPECT_TRUE(shows("third"));
  EXPECT_EQ(Count(log, gone), 1) << ReadFile(log);
  ::kill(child, SIGTERM);
  int status = 0;
  EXPECT_TRUE(Within10Seconds([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
}

}  // namespace
}  // namespace kv::kvhc
