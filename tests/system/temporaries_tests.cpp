// The temporaries' names and marks: only a file named exactly as kvhc names a temporary for the
// file, and carrying its own name as its mark, is ever taken for one.
#include "system/temporaries.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "system/io.h"

namespace kv::system {
namespace {

namespace fs = std::filesystem;
using kv::testing::TempDir;

constexpr const char* kMark = "user.kvhc.temporary";

// Letter case, the infix, the six letters or digits: a user's backup never passes for one.
TEST(Temporaries, OnlyTheExactNameOfATemporaryIsOne) {
  struct Case {
    const char* entry;
    bool temporary;
  };
  const Case cases[] = {
      {".KV.HLP.kvhc-Ab12Cd", true},   {".kv.hlp.kvhc-Ab12Cd", false},
      {".KV.HLP.KVHC-Ab12Cd", false},  {".KV.HLP.kvhc-Ab12C", false},
      {".KV.HLP.kvhc-Ab12Cde", false}, {".KV.HLP.kvhc-Ab-2Cd", false},
      {".KV.HLP.Ab12Cd", false},       {"KV.HLP.kvhc-Ab12Cd", false},
      {".KV.HLP.kvhc_Ab12Cd", false},  {".KV.IDX.kvhc-Ab12Cd", false},
      {".KV.HLP.before", false},       {".KV.HLP", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.entry);
    EXPECT_EQ(NamedAsTemporaryOf(test.entry, "KV.HLP"), test.temporary);
  }
  // A new name is one, and each is drawn anew.
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    const std::string name = TemporaryName("notes.txt");
    EXPECT_TRUE(NamedAsTemporaryOf(name, "notes.txt")) << name;
    names.insert(name);
  }
  EXPECT_GT(names.size(), 1u);
}

// The mark is the entry's own name, on the entry itself: a mark naming another entry, no mark,
// or a link to a marked file is not it.
TEST(Temporaries, AnEntryCarriesItsMarkOnlyWhenTheMarkIsItsOwnName) {
  TempDir dir;
  const std::string own = ".KV.HLP.kvhc-Ab12Cd";
  const std::string other = ".KV.HLP.kvhc-Zz99Zz";
  const std::string unmarked = ".KV.HLP.kvhc-Nomark";
  const std::string link = ".KV.HLP.kvhc-Link01";
  dir.Write(own, "a");
  dir.Write(other, "b");
  dir.Write(unmarked, "c");
  ASSERT_TRUE(MarkTemporary(dir / own, own));
  ASSERT_TRUE(MarkTemporary(dir / other, own));  // a mark that names another file
  // A link to a file that carries the link's name as its mark: the link is no temporary.
  dir.Write("elsewhere", "d");
  ASSERT_TRUE(MarkTemporary(dir / "elsewhere", link));
  fs::create_symlink(dir / "elsewhere", dir / link);
  UniqueFd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder);
  EXPECT_TRUE(CarriesItsMark(folder.get(), own));
  EXPECT_FALSE(CarriesItsMark(folder.get(), other));
  EXPECT_FALSE(CarriesItsMark(folder.get(), unmarked));
  EXPECT_FALSE(CarriesItsMark(folder.get(), link));
  EXPECT_FALSE(CarriesItsMark(folder.get(), ".KV.HLP.kvhc-Gone01"));

  // Marking a link marks the link, never the file it leads to.
  const std::string target = "target.txt";
  dir.Write(target, "t");
  fs::create_symlink(dir / target, dir / ".x.kvhc-Link02");
  MarkTemporary(dir / ".x.kvhc-Link02", ".x.kvhc-Link02");
  char value[64];
  EXPECT_LT(::getxattr((dir / target).c_str(), kMark, value, sizeof value), 0);

  // Every entry named as a temporary of the names asked for, marked or not, in name order.
  dir.Write(".KV.IDX.kvhc-Ab12Cd", "d");
  dir.Write(".kv.idx.kvhc-Ab12Cd", "e");
  EXPECT_EQ(TemporariesIn(folder.get(), {"KV.HLP", "KV.IDX"}),
            (std::vector<std::string>{own, link, unmarked, other, ".KV.IDX.kvhc-Ab12Cd"}));
}

}  // namespace
}  // namespace kv::system
