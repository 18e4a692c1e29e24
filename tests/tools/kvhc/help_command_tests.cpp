// kvhc help and --help: every command's usage from the command table.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/kvhc/kvhc_run.h"
#include "tools/kvhc/command.h"

namespace kv::kvhc {
namespace {

TEST(KvhcHelp, EveryCommandPrintsItsUsageFromTheTable) {
  KvhcRun all = Kvhc({"help"});
  EXPECT_EQ(all.status, 0);
  for (const std::string command :
       {"build", "dump", "check", "find", "export html", "export text", "new", "block", "help"}) {
    SCOPED_TRACE(command);
    EXPECT_NE(all.out.find("kvhc " + command + " "), std::string::npos) << all.out;
    std::vector<std::string> words = {"help"};
    std::vector<std::string> asked;
    std::istringstream split(command);
    for (std::string word; split >> word;) asked.push_back(word);
    words.insert(words.end(), asked.begin(), asked.end());
    KvhcRun help = Kvhc(words);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: kvhc " + command + " ")) << help.out;
    asked.push_back("--help");
    EXPECT_EQ(Kvhc(asked).out, help.out);
  }
  EXPECT_EQ(Kvhc({"help", "export"}).out,
            Kvhc({"help", "export", "html"}).out + "\n" + Kvhc({"help", "export", "text"}).out);
  EXPECT_EQ(Kvhc({"--help"}).out, all.out);
  EXPECT_EQ(Kvhc({"help", "frobnicate"}).status, 2);
  KvhcRun no_kind = Kvhc({"export"});
  EXPECT_EQ(no_kind.status, 2);
  EXPECT_NE(no_kind.err.find("export needs a kind: html or text"), std::string::npos);
  EXPECT_EQ(Kvhc({"find", "dir"}).status, 2);
  EXPECT_EQ(Kvhc({"export", "html", "dir"}).status, 2);  // -o is required
}

// Every help kvhc prints fits a terminal of 80 columns.
TEST(KvhcHelp, EveryHelpFitsEightyColumns) {
  // Two forms that are not a full command name followed by --help; the loop adds those from the
  // table, so a new row is tested without a change here.
  std::vector<std::vector<std::string>> asked = {{"--help"}, {"export", "--help"}};
  for (const CommandRow* row : CommandTable()) {
    std::vector<std::string> words;
    std::istringstream split{std::string(row->name)};
    for (std::string word; split >> word;) words.push_back(word);
    words.push_back("--help");
    asked.push_back(words);
  }
  for (const std::vector<std::string>& arguments : asked) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    KvhcRun run = Kvhc(arguments);
    EXPECT_EQ(run.status, 0);
    std::istringstream lines(run.out);
    // The size is in bytes, so a character of several bytes counts as more than one column.
    // Exactly 80 is allowed.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  }
}

// A command's usage line names every option its row takes (an option a user cannot find in the
// usage is one they will not use), each with what it is given.
TEST(KvhcHelp, EveryUsageNamesEveryOptionOfItsCommand) {
  for (const CommandRow* row : CommandTable()) {
    SCOPED_TRACE(row->name);
    for (const Flag& flag : row->flags) {
      const std::string named =
          std::string(flag.name) + (flag.value.empty() ? "" : " " + std::string(flag.value));
      EXPECT_NE(row->usage.find(named), std::string_view::npos) << named << " in " << row->usage;
    }
  }
}

}  // namespace
}  // namespace kv::kvhc
