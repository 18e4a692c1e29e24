#include "app/key_script.h"

#include <algorithm>
#include <cstdint>

#include "pc/cp437.h"
#include "pc/pc_keyboard.h"
#include "pc/text_console.h"
#include "system/ascii.h"
#include "system/utf8.h"

namespace kv::app {

namespace {

struct NamedKey {
  std::string_view name;
  std::string key;
};

// The named keys and their key values: characters for those that type one, character 0 and
// the PC scan code for function and cursor keys.
const std::vector<NamedKey>& NamedKeys() {
  static const std::vector<NamedKey> keys = [] {
    std::vector<NamedKey> table = {
        {.name = "esc", .key = std::string(pc::kEscapeKey)},
        {.name = "enter", .key = std::string(pc::kEnterKey)},
        {.name = "space", .key = std::string(pc::kSpaceKey)},
        {.name = "tab", .key = "\t"},
        {.name = "bs", .key = "\b"},
        {.name = "lt", .key = "<"},
        {.name = "up", .key = pc::ExtendedKey(pc::scan_code::kUp)},
        {.name = "down", .key = pc::ExtendedKey(pc::scan_code::kDown)},
        {.name = "left", .key = pc::ExtendedKey(pc::scan_code::kLeft)},
        {.name = "right", .key = pc::ExtendedKey(pc::scan_code::kRight)},
    };
    static constexpr std::string_view kFunctionKeys[] = {"f1", "f2", "f3", "f4", "f5",
                                                         "f6", "f7", "f8", "f9", "f10"};
    for (int i = 0; i < 10; ++i) {
      table.push_back(
          {.name = kFunctionKeys[i], .key = pc::ExtendedKey(pc::FunctionKeyScanCode(i + 1))});
    }
    return table;
  }();
  return keys;
}

// A name as the user wrote it, with anything but printable ASCII shown as \xNN.
std::string Shown(std::string_view text) {
  std::string shown;
  for (char c : text) {
    // Through unsigned char, bytes from 0x80 up stay positive, so the shifts below index the digit
    // string correctly: 0xE9 gives 14 and 9, shown as \xe9.
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127) {
      shown += c;
    } else {
      shown += "\\x";
      shown += "0123456789abcdef"[byte >> 4];
      shown += "0123456789abcdef"[byte & 15];
    }
  }
  return shown;
}

std::string CodePointName(char32_t code_point) {
  std::string digits;
  for (int shift = 20; shift >= 0; shift -= 4) {
    digits += "0123456789ABCDEF"[(code_point >> shift) & 15];
  }
  // Six digits were made; at most two leading zeros go, so at least four remain. U+20AC starts as
  // 0020AC and loses two, U+1F600 starts as 01F600 and loses one. For code point 0 the search
  // finds nothing and returns npos, which the minimum cuts to 2.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 4));
  return "U+" + digits;
}

const NamedKey* FindNamedKey(std::string_view name) {
  for (const NamedKey& named : NamedKeys()) {
    if (system::EqualsIgnoringCase(named.name, name)) return &named;
  }
  return nullptr;
}

}  // namespace

ParsedKeys ParseKeys(std::string_view text) {
  ParsedKeys parsed;
  // At most one key a character: room that is never filled is never touched either, so a long
  // KEYS is not copied while it is read.
  parsed.keys.reserve(text.size());
  int position = 0;
  std::size_t at = 0;
  auto fail = [&](std::string message) {
    parsed.keys.clear();
    parsed.fault = KeysFault{.position = position, .message = std::move(message)};
    return parsed;
  };
  while (at < text.size()) {
    ++position;
    system::Utf8Char next = system::DecodeUtf8(text.substr(at));
    if (next.status != system::Utf8Char::Status::kComplete) return fail("not UTF-8");
    if (next.code_point == U'<') {
      std::size_t close = text.find('>', at + 1);
      if (close == std::string_view::npos) {
        return fail("'<' opens a key name that is not closed by '>' (write <lt> for '<')");
      }
      std::string_view name = text.substr(at + 1, close - at - 1);
      const NamedKey* named = FindNamedKey(name);
      if (named == nullptr) {
        return fail("unknown key <" + Shown(name) + "> (write <lt> for '<')");
      }
      parsed.keys.push_back(named->key);
      // The name's characters count as positions too, so later faults point where they stand.
      for (std::size_t i = at + 1; i <= close; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++position;
      }
      at = close + 1;
      continue;
    }
    if (next.code_point < 0x80) {
      parsed.keys.emplace_back(1, static_cast<char>(next.code_point));
    } else if (std::optional<std::uint8_t> byte = pc::UnicodeToCp437(next.code_point)) {
      parsed.keys.emplace_back(1, static_cast<char>(*byte));
    } else {
      return fail(CodePointName(next.code_point) +
                  " is no key: code page 437 has no such character");
    }
    at += next.length;
  }
  return parsed;
}

std::string KeyName(std::string_view key) {
  for (const NamedKey& named : NamedKeys()) {
    if (named.key == key) return "<" + std::string(named.name) + ">";
  }
  std::string name;
  for (char c : key) name += pc::GlyphUtf8(static_cast<std::uint8_t>(c));
  return name;
}

}  // namespace kv::app
