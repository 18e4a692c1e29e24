// The KEYS of a screens run: every named key, characters as themselves, and each malformed
// KEYS refused at the character where the fault stands.
#include "app/key_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv::app {
namespace {

using namespace std::string_literals;

std::string Shown(const std::vector<std::string>& keys) {
  std::string text;
  for (const std::string& key : keys) text += ::testing::PrintToString(key) + " ";
  return text;
}

TEST(KeyScript, NamedKeysAndCharacters) {
  struct Case {
    std::string keys;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {" 3", {" ", "3"}},
      {"<esc><ENTER><Space><tab><bs>", {"\x1b", "\r", " ", "\t", "\b"}},
      {"<f1><f5><F10>", {"\0;"s, "\0?"s, "\0D"s}},
      {"<up><down><left><right>", {"\0H"s, "\0P"s, "\0K"s, "\0M"s}},
      {"<lt>>a", {"<", ">", "a"}},
      {"é░", {"\x82", "\xb0"}},  // code page 437 bytes, as the terminal types them
  };
  for (const Case& test : cases) {
    SCOPED_TRACE("KEYS " + test.keys);
    ParsedKeys parsed = ParseKeys(test.keys);
    EXPECT_FALSE(parsed.fault.has_value()) << parsed.fault->message;
    EXPECT_EQ(parsed.keys, test.expected) << Shown(parsed.keys);
    // Each key named as KEYS writes it reads back to the same key.
    for (const std::string& key : parsed.keys) {
      EXPECT_EQ(ParseKeys(KeyName(key)).keys, std::vector<std::string>{key}) << KeyName(key);
    }
  }
  EXPECT_EQ(KeyName(" "), "<space>");
  EXPECT_EQ(KeyName("\0;"s), "<f1>");
  EXPECT_EQ(KeyName("3"), "3");
}

TEST(KeyScript, MalformedKeysNameTheirPosition) {
  struct Case {
    std::string keys;
    int position;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"<", 1, "not closed by '>'"},
      {"ab<esc", 3, "not closed by '>'"},
      {"<f11>", 1, "unknown key <f11>"},
      {"<>", 1, "unknown key <>"},
      {"<esc>x<enter>y<cr>", 15, "unknown key <cr>"},
      {"éé<no\x1b>", 3, "unknown key <no\\x1b>"},
      {"a\xff", 2, "not UTF-8"},
      {"ab€", 3, "U+20AC is no key"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE("KEYS " + test.keys);
    ParsedKeys parsed = ParseKeys(test.keys);
    ASSERT_TRUE(parsed.fault.has_value()) << Shown(parsed.keys);
    EXPECT_EQ(parsed.fault->position, test.position);
    EXPECT_NE(parsed.fault->message.find(test.message), std::string::npos) << parsed.fault->message;
    EXPECT_TRUE(parsed.keys.empty());
  }
}

}  // namespace
}  // namespace kv::app
