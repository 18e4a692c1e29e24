// The one reading of a command line: every spelling of an option and its value, operands in
// any place, "--" and "-", and a fault for each way an option can be wrong.
#include "system/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

namespace kv::system {
namespace {

constexpr OptionDeclaration kOptions[] = {
    {.long_name = "--output", .short_name = 'o', .takes_value = true, .repeatable = false},
    {.long_name = "--group", .short_name = 0, .takes_value = true, .repeatable = true},
    {.long_name = "--force", .short_name = 0, .takes_value = false, .repeatable = false},
    {.long_name = "--format", .short_name = 0, .takes_value = true, .repeatable = false},
    {.long_name = {}, .short_name = 'i', .takes_value = false, .repeatable = false},
    {.long_name = {}, .short_name = 'E', .takes_value = false, .repeatable = false},
};

// The options read, as "NAME=VALUE" in order, then "|", then the operands.
std::string Read(const std::vector<std::string>& arguments, bool stop_at_operand = false) {
  CommandLine line = ReadCommandLine(arguments, kOptions, stop_at_operand);
  std::string shown;
  for (const GivenOption& given : line.options) {
    shown += OptionName(kOptions[given.option]) + "=" + given.value + " ";
  }
  shown += "|";
  for (const std::string& operand : line.operands) shown += " " + operand;
  return shown;
}

TEST(CommandLine, ReadsEverySpellingAndOperandsInAnyPlace) {
  struct Case {
    std::vector<std::string> arguments;
    std::string read;
  };
  const std::vector<Case> cases = {
      {{"-o", "d", "s"}, "--output=d | s"},
      {{"-od", "s"}, "--output=d | s"},
      {{"s", "--output", "d"}, "--output=d | s"},
      {{"s", "--output=d"}, "--output=d | s"},
      {{"s", "--out=d"}, "--output=d | s"},  // shortened, still unique
      {{"a", "--group", "1", "b", "--group=2"}, "--group=1 --group=2 | a b"},
      {{"-iE", "d", "p"}, "-i= -E= | d p"},
      {{"d", "--", "-x", "--force"}, "| d -x --force"},
      {{"-", "-o", "-"}, "--output=- | -"},
      {{"--output="}, "--output= |"},
      {{""}, "| "},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(::testing::PrintToString(test.arguments));
    EXPECT_EQ(Read(test.arguments), test.read);
  }
  // Options after operands whatever POSIXLY_CORRECT says.
  ::setenv("POSIXLY_CORRECT", "1", 1);
  EXPECT_EQ(Read({"s", "-o", "d"}), "--output=d | s");
  ::unsetenv("POSIXLY_CORRECT");
  // The reading starts afresh each time, and can stop at the first operand.
  EXPECT_EQ(Read({"--force", "build", "--force", "-o", "d"}, true),
            "--force= | build --force -o d");
  EXPECT_EQ(Read({"--", "build"}, true), "| build");
}

TEST(CommandLine, SaysWhatIsWrongWithAnOption) {
  struct Case {
    std::vector<std::string> arguments;
    std::string fault;
  };
  const std::vector<Case> cases = {
      {{"--frob"}, "unknown option '--frob'"},
      {{"s", "--frob=1"}, "unknown option '--frob'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-ix"}, "unknown option '-x'"},
      {{"--fo"}, "option '--fo' is ambiguous: --force or --format"},
      {{"s", "-o"}, "-o needs a value"},
      {{"--output"}, "--output needs a value"},
      {{"--force=yes"}, "--force takes no value"},
      {{"-o", "a", "--output=b"}, "--output is given twice"},
      {{"-i", "-i"}, "-i is given twice"},
      // A mistyped long name: the nearest one suggested, where one is near enough.
      {{"--gruop", "1"}, "unknown option '--gruop'; did you mean '--group'?"},
      {{"--outptu=d"}, "unknown option '--outptu'; did you mean '--output'?"},
      {{"--GROUP", "1"}, "unknown option '--GROUP'; did you mean '--group'?"},
      {{"--forse"}, "unknown option '--forse'; did you mean '--force'?"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(::testing::PrintToString(test.arguments));
    try {
      Read(test.arguments);
      ADD_FAILURE() << "accepted";
    } catch (const CommandLineError& error) {
      EXPECT_EQ(error.what(), test.fault);
    }
  }
}

// The suggestion itself: one edit in a short name, a third of a long one; none for a tie or a
// word far from every name.
TEST(CommandLine, SuggestsTheNearestNameOnly) {
  constexpr std::string_view kNames[] = {"build", "check", "status", "diff", "dump", "find"};
  struct Case {
    std::string_view given;
    std::string suggestion;
  };
  const Case cases[] = {
      {"bulid", "; did you mean 'build'?"},
      {"chekc", "; did you mean 'check'?"},
      {"stauts", "; did you mean 'status'?"},
      {"statsu", "; did you mean 'status'?"},
      {"buil", "; did you mean 'build'?"},
      {"BUILD", "; did you mean 'build'?"},
      {"build", ""},
      {"frob", ""},
      {"dif", "; did you mean 'diff'?"},
      {"dunp", "; did you mean 'dump'?"},
      {"bxxld", ""},
      {std::string_view(""), ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.given));
    EXPECT_EQ(DidYouMean(test.given, kNames), test.suggestion);
  }
  EXPECT_EQ(DidYouMean(std::string(100, 'b'), kNames), "");
  constexpr std::string_view kAlike[] = {"cat", "car"};
  EXPECT_EQ(DidYouMean("cap", kAlike), "");  // as near to one as to the other
}

}  // namespace
}  // namespace kv::system
