// A directory replaced whole: the new one in place, the one it replaced handed to its writer
// under kvhc's mark, and then removed or kept in sight; what a run made and did not put in place
// removed again, and nothing else.
#include "system/directory_replacement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "system/failure.h"
#include "system/temporaries.h"

namespace kv::system {
namespace {

namespace fs = std::filesystem;
using kv::testing::ReadFile;
using kv::testing::TempDir;

void WriteInto(DirectoryReplacement& site, const std::string& name, const std::string& bytes) {
  UniqueFd fd = site.Create(name);
  ASSERT_TRUE(WriteFully(fd.get(), bytes.data(), bytes.size()));
}

std::vector<std::string> Names(const fs::path& directory) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DirectoryReplacement, ANewDirectoryIsPutInPlaceWhereNoneStands) {
  TempDir dir;
  {
    DirectoryReplacement site(dir / "site");
    WriteInto(site, "index.html", "new");
    site.PutInPlace();
    EXPECT_EQ(site.replaced_fd(), -1);
    EXPECT_EQ(site.replaced_error(), 0);
    EXPECT_EQ(site.RemoveOrKeepReplaced(), std::nullopt);
  }
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"site"});
  EXPECT_EQ(ReadFile(dir / "site/index.html"), "new");
}

// The directory replaced stands under the temporary's name, marked as kvhc's before the
// exchange (so that a kill right after it leaves kvhc's own folder); emptied, it goes; with a
// file left in it, it is kept as site.kept, then site.kept-2.
TEST(DirectoryReplacement, TheReplacedDirectoryIsMarkedAndThenRemovedOrKeptInSight) {
  TempDir dir;
  fs::create_directory(dir / "site");
  dir.Write("site/old.html", "old");
  for (const char* kept : {"site.kept", "site.kept-2"}) {
    SCOPED_TRACE(kept);
    DirectoryReplacement site(dir / "site");
    WriteInto(site, "index.html", "new");
    const std::string temporary = site.temporary().filename().string();
    site.PutInPlace();
    ASSERT_GE(site.replaced_fd(), 0);
    UniqueFd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_TRUE(CarriesItsMark(folder.get(), temporary));
    EXPECT_EQ(ReadFile(dir / "site/index.html"), "new");
    EXPECT_EQ(ReadFile(dir / temporary / "old.html"), "old");
    EXPECT_EQ(site.RemoveOrKeepReplaced(), dir / kept);
    EXPECT_EQ(ReadFile(dir / kept / "old.html"), "old");
    dir.Write("site/old.html", "old");
  }
  {
    DirectoryReplacement site(dir / "site");
    WriteInto(site, "index.html", "newer");
    site.PutInPlace();
    ASSERT_EQ(::unlinkat(site.replaced_fd(), "index.html", 0), 0);
    ASSERT_EQ(::unlinkat(site.replaced_fd(), "old.html", 0), 0);
    EXPECT_EQ(site.RemoveOrKeepReplaced(), std::nullopt);
  }
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"site", "site.kept", "site.kept-2"}));
}

// A run that stops before its directory is in place removes the files it made and the folder,
// and nothing else: a file someone put in that folder meanwhile stays, with the folder. The
// folder is locked meanwhile: a second writer is refused.
TEST(DirectoryReplacement, AStoppedRunRemovesOnlyWhatItMadeAndOneWriterAtATime) {
  TempDir dir;
  fs::create_directory(dir / "site");
  dir.Write("site/old.html", "old");
  std::string temporary;
  {
    DirectoryReplacement site(dir / "site");
    WriteInto(site, "index.html", "new");
    temporary = site.temporary().filename().string();
    EXPECT_THROW(DirectoryReplacement second(dir / "site"), FileError);
  }
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"site"});
  EXPECT_EQ(Names(dir / "site"), std::vector<std::string>{"old.html"});
  {
    DirectoryReplacement site(dir / "site");
    WriteInto(site, "index.html", "new");
    temporary = site.temporary().filename().string();
    dir.Write(temporary + "/notes.txt", "mine");
  }
  EXPECT_EQ(Names(dir / temporary), std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(ReadFile(dir / "site/old.html"), "old");
}

// The directory to be replaced, changed into a file or a link (to a directory or a file) while
// the new one is written: the exchange is refused, what stands there and what a link leads to
// stay as they are, and the new directory is removed again.
TEST(DirectoryReplacement, ATargetThatIsNoLongerADirectoryIsLeftAsItIs) {
  struct Change {
    const char* what;
    const char* leads_to;  // where the link leads; none: a file
  };
  const Change changes[] = {
      {"a file", nullptr}, {"a link to a directory", "theirs"}, {"a link to a file", "theirs.txt"}};
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    TempDir dir;
    fs::create_directory(dir / "site");
    fs::create_directory(dir / "theirs");
    dir.Write("theirs/index.html", "their page");
    dir.Write("theirs.txt", "their text");
    {
      DirectoryReplacement site(dir / "site");
      WriteInto(site, "index.html", "new");
      fs::remove(dir / "site");
      if (change.leads_to == nullptr) {
        dir.Write("site", "a file of the user's");
      } else {
        fs::create_symlink(change.leads_to, dir / "site");
      }
      try {
        site.PutInPlace();
        ADD_FAILURE() << "the exchange was made";
      } catch (const FileError& error) {
        EXPECT_EQ(error.what(),
                  (dir / "site").string() + " is no longer a directory; nothing written");
      }
      EXPECT_EQ(site.RemoveOrKeepReplaced(), std::nullopt);
    }
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"site", "theirs", "theirs.txt"}));
    EXPECT_EQ(fs::is_symlink(dir / "site"), change.leads_to != nullptr);
    if (change.leads_to == nullptr) {
      EXPECT_EQ(dir.Read("site"), "a file of the user's");
    }
    EXPECT_EQ(Names(dir / "theirs"), std::vector<std::string>{"index.html"});
    EXPECT_EQ(dir.Read("theirs/index.html"), "their page");
    EXPECT_EQ(dir.Read("theirs.txt"), "their text");
  }
}

}  // namespace
}  // namespace kv::system
