// The key decoder: how the bytes terminals send become the console's keys, Escape told apart
// from the start of a sequence, keys typed ahead in the order typed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_decoder.h"

namespace kv::console {
namespace {

using namespace std::string_literals;

std::string Visible(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x21 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

struct KeyCase {
  std::string bytes;
  bool more_may_follow;
  std::string key;  // "" when more bytes are needed
  std::size_t length;
  bool utf8 = true;
};

TEST(TerminalKeys, DecodesWhatTerminalsSend) {
  const std::string kUnknown = "\0\0"s;
  const std::vector<KeyCase> cases = {
      // Character keys, Enter whatever the terminal sends, Backspace as the PC gives it.
      {"a", false, "a", 1},
      {"ab", true, "a", 1},
      {" ", false, " ", 1},
      {"\r", false, "\r", 1},
      {"\n", false, "\r", 1},
      {"\x7f", false, "\b", 1},
      {"\x03", false, "\x03", 1},
      {"\0"s, false, "\0\x03"s, 1},
      // Escape alone only once nothing more can follow; a second Escape stands alone.
      {"\x1b", true, "", 0},
      {"\x1b", false, "\x1b", 1},
      {"\x1b\x1b", true, "\x1b", 1},
      // Escape typed ahead of a key that begins no sequence: Escape now, that key next (the
      // terminal's Alt and a key read the same way), whether or not more may follow.
      {"\x1b ", true, "\x1b", 1},
      {"\x1b ", false, "\x1b", 1},
      {"\x1b\r", true, "\x1b", 1},
      {"\x1bx", false, "\x1b", 1},
      {"\x1b"s + "3", true, "\x1b", 1},
      {"\x1b\xc3\xa9", true, "\x1b", 1},
      {"\x1b\x7f", false, "\x1b", 1},
      // Cursor and editing keys, normal and application modes, with modifiers.
      {"\x1b[A", false, "\0H"s, 3},
      {"\x1bOB", false, "\0P"s, 3},
      {"\x1b[C\x1b[D", true, "\0M"s, 3},
      {"\x1b[1;5D", false, "\0K"s, 6},
      {"\x1b[H", false, "\0G"s, 3},
      {"\x1b[4~", false, "\0O"s, 4},
      {"\x1b[5~", false, "\0I"s, 4},
      {"\x1b[6;2~", false, "\0Q"s, 6},
      {"\x1b[3~", false, "\0S"s, 4},
      {"\x1b[7~", false, "\0G"s, 4},  // rxvt's Home and End
      {"\x1b[8~", false, "\0O"s, 4},
      {"\x1b[Z", false, "\0\x0f"s, 3},
      // Function keys: xterm, VT220, Linux console.
      {"\x1bOP", false, "\0;"s, 3},
      {"\x1b[11~", false, "\0;"s, 5},
      {"\x1b[[E", false, "\0?"s, 4},
      {"\x1b[21~", false, "\0D"s, 5},
      {"\x1b[24~", false, "\0\x86"s, 5},
      {"\x1b[1;2S", false, "\0>"s, 6},
      // The keypad in application mode gives its characters; its Enter is Enter.
      {"\x1bOM", false, "\r", 3},
      {"\x1bOq", false, "1", 3},
      // Unknown or cut-short sequences are still extended keys, never Escape.
      {"\x1b[", true, "", 0},
      {"\x1b[1;5", true, "", 0},
      {"\x1b[", false, kUnknown, 2},
      {"\x1b[1;5", false, kUnknown, 5},
      {"\x1b[99~", false, kUnknown, 5},
      {"\x1b[200~x", false, kUnknown, 6},
      {"\x1b[12\r", false, kUnknown, 4},
      {"\x1b[" + std::string(40, '1'), true, kUnknown, 32},
      // Characters beyond ASCII: their code page 437 byte, or an extended key.
      {"\xc3\xa9", false, "\x82", 2},
      {"\xe2\x96\x91", false, "\xb0", 3},
      {"\xc3", true, "", 0},
      {"\xc3", false, kUnknown, 1},
      {"\xff", false, kUnknown, 1},
      {"\xf0\x9f(", false, kUnknown, 2},     // a broken character is one key, up to what breaks it
      {"\xe2\x82\xac", false, kUnknown, 3},  // the euro sign: not in code page 437
      // A glyph whose code page 437 byte is below 128 is typed as no key of that byte: ♪ is not
      // Enter (13), ☺ not Ctrl-A, ⌂ not DEL.
      {"\xe2\x99\xaa", false, kUnknown, 3},
      {"\xe2\x98\xba", false, kUnknown, 3},
      {"\xe2\x8c\x82", false, kUnknown, 3},
      {"\xe9", false, "\xe9", 1, false},  // a terminal that does not send UTF-8
  };
  for (const KeyCase& test : cases) {
    SCOPED_TRACE("bytes " + Visible(test.bytes) +
                 (test.more_may_follow ? " (more may follow)" : ""));
    DecodedKey decoded = DecodeKey(test.bytes, test.more_may_follow, test.utf8);
    EXPECT_EQ(Visible(decoded.key), Visible(test.key));
    EXPECT_EQ(decoded.length, test.length);
  }
}

// Each key of the keypad in application mode ("ESC O" and a letter) gives its own character.
TEST(TerminalKeys, EveryKeypadKeyInApplicationModeGivesItsCharacter) {
  const std::string finals = "jklmnopqrstuvwxy";
  const std::string characters = "*+,-./0123456789";
  for (std::size_t i = 0; i < finals.size(); ++i) {
    SCOPED_TRACE(std::string("ESC O ") + finals[i]);
    DecodedKey decoded = DecodeKey("\x1bO" + std::string(1, finals[i]), false, true);
    EXPECT_EQ(decoded.key, std::string(1, characters[i]));
    EXPECT_EQ(decoded.length, 3U);
  }
}

// Every key in `bytes`, decoded one after the other as the device takes them.
std::vector<std::string> DecodeAll(std::string_view bytes, bool more_may_follow) {
  std::vector<std::string> keys;
  while (!bytes.empty()) {
    DecodedKey decoded = DecodeKey(bytes, more_may_follow, true);
    if (decoded.length == 0) decoded = DecodeKey(bytes, false, true);
    keys.push_back(Visible(decoded.key));
    bytes.remove_prefix(decoded.length);
  }
  return keys;
}

TEST(TerminalKeys, KeysTypedAheadComeOutInTheOrderTyped) {
  struct Case {
    std::string bytes;
    std::vector<std::string> keys;  // as Visible shows them
  };
  const std::vector<Case> cases = {
      {"\x1b ", {"\\x1b", "\\x20"}},
      {" \x1b", {"\\x20", "\\x1b"}},
      {"\x1b\x1b ", {"\\x1b", "\\x1b", "\\x20"}},
      {"\x1b"s + "3\x1b[A\r", {"\\x1b", "3", "\\x00H", "\\x0d"}},
      {"\x1bOP\x1b\x1bOq", {"\\x00;", "\\x1b", "1"}},
      {"\x1b\xc3\xa9x", {"\\x1b", "\\x82", "x"}},
  };
  for (const Case& test : cases) {
    for (bool more_may_follow : {true, false}) {
      SCOPED_TRACE("bytes " + Visible(test.bytes) + (more_may_follow ? " (more may follow)" : ""));
      EXPECT_EQ(DecodeAll(test.bytes, more_may_follow), test.keys);
    }
  }
}

TEST(TerminalKeys, AnyTwoBytesMakeProgressAndOnlyALoneEscapeIsEscape) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      std::string bytes = {static_cast<char>(first), static_cast<char>(second)};
      DecodedKey decoded = DecodeKey(bytes, false, true);
      ASSERT_GE(decoded.length, 1u) << Visible(bytes);
      ASSERT_LE(decoded.length, bytes.size()) << Visible(bytes);
      ASSERT_FALSE(decoded.key.empty()) << Visible(bytes);
      if (decoded.key[0] == '\0') {
        ASSERT_EQ(decoded.key.size(), 2u) << Visible(bytes);
      }
      if (decoded.key == "\x1b") {
        ASSERT_EQ(decoded.length, 1u) << Visible(bytes);
      }
    }
  }
}

}  // namespace
}  // namespace kv::console
