#include "console/key_decoder.h"

#include <optional>
#include <span>
#include <string>

#include "pc/cp437.h"
#include "pc/pc_keyboard.h"
#include "pc/text_console.h"
#include "system/utf8.h"

namespace kv::console {

namespace {

using namespace std::string_view_literals;
namespace scan_code = pc::scan_code;
using pc::FunctionKeyScanCode;

constexpr char kEscape = pc::kEscapeCharacter;
// The longest escape sequence we wait for; anything longer is taken as an unknown key.
constexpr std::size_t kLongestSequence = 32;
// What an escape sequence we cannot name becomes: an extended key all the same.
constexpr unsigned char kUnknownScanCode = scan_code::kUnknown;

// Sequences ending in '~' ("ESC [ 5 ~"): the first number names the key.
struct NumberedKey {
  int number;
  unsigned char scan_code;
};
constexpr NumberedKey kNumberedKeys[] = {
    {.number = 1, .scan_code = scan_code::kHome},
    {.number = 2, .scan_code = scan_code::kInsert},
    {.number = 3, .scan_code = scan_code::kDelete},
    {.number = 4, .scan_code = scan_code::kEnd},
    {.number = 5, .scan_code = scan_code::kPageUp},
    {.number = 6, .scan_code = scan_code::kPageDown},
    {.number = 7, .scan_code = scan_code::kHome},  // Home (rxvt)
    {.number = 8, .scan_code = scan_code::kEnd},   // End (rxvt)
    {.number = 11, .scan_code = FunctionKeyScanCode(1)},
    {.number = 12, .scan_code = FunctionKeyScanCode(2)},
    {.number = 13, .scan_code = FunctionKeyScanCode(3)},
    {.number = 14, .scan_code = FunctionKeyScanCode(4)},
    {.number = 15, .scan_code = FunctionKeyScanCode(5)},
    {.number = 17, .scan_code = FunctionKeyScanCode(6)},
    {.number = 18, .scan_code = FunctionKeyScanCode(7)},
    {.number = 19, .scan_code = FunctionKeyScanCode(8)},
    {.number = 20, .scan_code = FunctionKeyScanCode(9)},
    {.number = 21, .scan_code = FunctionKeyScanCode(10)},
    {.number = 23, .scan_code = scan_code::kF11},
    {.number = 24, .scan_code = scan_code::kF12},
};

// Sequences named by their last byte, after "ESC [" or "ESC O" (modifiers ignored).
struct FinalByteKey {
  char final_byte;
  unsigned char scan_code;
};
constexpr FinalByteKey kFinalByteKeys[] = {
    {.final_byte = 'A', .scan_code = scan_code::kUp},
    {.final_byte = 'B', .scan_code = scan_code::kDown},
    {.final_byte = 'C', .scan_code = scan_code::kRight},
    {.final_byte = 'D', .scan_code = scan_code::kLeft},
    {.final_byte = 'E', .scan_code = scan_code::kKeypadCentre},
    {.final_byte = 'G', .scan_code = scan_code::kKeypadCentre},  // keypad centre (some terminals)
    {.final_byte = 'H', .scan_code = scan_code::kHome},
    {.final_byte = 'F', .scan_code = scan_code::kEnd},
    {.final_byte = 'P', .scan_code = FunctionKeyScanCode(1)},
    {.final_byte = 'Q', .scan_code = FunctionKeyScanCode(2)},
    {.final_byte = 'R', .scan_code = FunctionKeyScanCode(3)},
    {.final_byte = 'S', .scan_code = FunctionKeyScanCode(4)},
    {.final_byte = 'Z', .scan_code = scan_code::kShiftTab},
};

// "ESC O" with the keypad in application mode: the keys that give characters.
struct FinalByteCharacter {
  char final_byte;
  std::string_view key;
};
constexpr FinalByteCharacter kKeypadKeys[] = {
    {.final_byte = 'M', .key = pc::kEnterKey}, {.final_byte = 'j', .key = "*"sv},
    {.final_byte = 'k', .key = "+"sv},         {.final_byte = 'l', .key = ","sv},
    {.final_byte = 'm', .key = "-"sv},         {.final_byte = 'n', .key = "."sv},
    {.final_byte = 'o', .key = "/"sv},         {.final_byte = 'p', .key = "0"sv},
    {.final_byte = 'q', .key = "1"sv},         {.final_byte = 'r', .key = "2"sv},
    {.final_byte = 's', .key = "3"sv},         {.final_byte = 't', .key = "4"sv},
    {.final_byte = 'u', .key = "5"sv},         {.final_byte = 'v', .key = "6"sv},
    {.final_byte = 'w', .key = "7"sv},         {.final_byte = 'x', .key = "8"sv},
    {.final_byte = 'y', .key = "9"sv},
};

// The Linux console's F1 to F5: "ESC [ [ A" to "ESC [ [ E".
constexpr unsigned char kLinuxFunctionKeyBase = FunctionKeyScanCode(1);

DecodedKey NeedMore() {
  return {};
}

DecodedKey Unknown(std::size_t length) {
  return {.key = pc::ExtendedKey(kUnknownScanCode), .length = length};
}

std::optional<std::string> FindFinal(std::span<const FinalByteKey> table, char final_byte) {
  for (const FinalByteKey& entry : table) {
    if (entry.final_byte == final_byte) return pc::ExtendedKey(entry.scan_code);
  }
  return std::nullopt;
}

std::optional<std::string> FindFinal(std::span<const FinalByteCharacter> table, char final_byte) {
  for (const FinalByteCharacter& entry : table) {
    if (entry.final_byte == final_byte) return std::string(entry.key);
  }
  return std::nullopt;
}

std::string ExtendedFromNumber(int number) {
  for (const NumberedKey& entry : kNumberedKeys) {
    if (entry.number == number) return pc::ExtendedKey(entry.scan_code);
  }
  return pc::ExtendedKey(kUnknownScanCode);
}

bool IsParameterByte(unsigned char byte) {
  return byte >= 0x30 && byte <= 0x3F;
}
bool IsIntermediateByte(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x2F;
}
bool IsFinalByte(unsigned char byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

// "ESC [" or "ESC O" followed by parameters, intermediates and one final byte.
DecodedKey DecodeSequence(std::string_view bytes, bool more_may_follow) {
  const bool csi = bytes[1] == '[';
  if (csi && bytes.size() >= 3 && bytes[2] == '[') {  // Linux console function keys
    if (bytes.size() < 4) return more_may_follow ? NeedMore() : Unknown(bytes.size());
    char letter = bytes[3];
    if (letter >= 'A' && letter <= 'E') {
      return {.key = pc::ExtendedKey(
                  static_cast<unsigned char>(kLinuxFunctionKeyBase + (letter - 'A'))),
              .length = 4};
    }
    return Unknown(4);
  }
  std::size_t at = 2;
  int first_number = 0;
  bool in_first_number = true;
  while (at < bytes.size() && at < kLongestSequence) {
    auto byte = static_cast<unsigned char>(bytes[at]);
    if (IsParameterByte(byte)) {
      if (byte >= '0' && byte <= '9' && in_first_number) {
        first_number = first_number * 10 + (byte - '0');
        if (first_number > 9999) first_number = 9999;
      } else {
        in_first_number = false;
      }
      ++at;
      continue;
    }
    if (IsIntermediateByte(byte)) {
      in_first_number = false;
      ++at;
      continue;
    }
    if (!IsFinalByte(byte)) return Unknown(at);  // a control byte cuts the sequence short
    std::size_t length = at + 1;
    char final_byte = static_cast<char>(byte);
    if (csi && final_byte == '~')
      return {.key = ExtendedFromNumber(first_number), .length = length};
    if (!csi) {
      if (auto key = FindFinal(kKeypadKeys, final_byte)) return {.key = *key, .length = length};
    }
    if (auto key = FindFinal(kFinalByteKeys, final_byte)) return {.key = *key, .length = length};
    return Unknown(length);
  }
  if (at >= kLongestSequence) return Unknown(at);
  return more_may_follow ? NeedMore() : Unknown(bytes.size());
}

// A typed character beyond ASCII: its code page 437 byte, or an extended key.
DecodedKey DecodeCharacter(std::string_view bytes, bool more_may_follow) {
  system::Utf8Char character = system::DecodeUtf8(bytes);
  switch (character.status) {
    case system::Utf8Char::Status::kIncomplete:
      return more_may_follow ? NeedMore() : Unknown(bytes.size());
    case system::Utf8Char::Status::kInvalid:
      return Unknown(character.length);
    case system::Utf8Char::Status::kComplete:
      break;
  }
  std::optional<std::uint8_t> byte = pc::UnicodeToCp437(character.code_point);
  // Only the glyphs of the upper half: a character key below 128 is typed as ASCII.
  if (!byte || *byte < 0x80) return Unknown(character.length);
  return {.key = std::string(1, static_cast<char>(*byte)), .length = character.length};
}

}  // namespace

DecodedKey DecodeKey(std::string_view bytes, bool more_may_follow, bool utf8) {
  if (bytes.empty()) return NeedMore();
  auto first = static_cast<unsigned char>(bytes[0]);
  if (first != kEscape) {
    if (first == '\r' || first == '\n') return {.key = "\r", .length = 1};
    if (first == 0x7F) return {.key = "\b", .length = 1};
    if (first == 0x00)
      return {.key = pc::ExtendedKey(scan_code::kCtrlAt), .length = 1};  // as the PC gives it
    if (first < 0x80 || !utf8) return {.key = std::string(1, bytes[0]), .length = 1};
    return DecodeCharacter(bytes, more_may_follow);
  }
  if (bytes.size() == 1) {
    return more_may_follow ? NeedMore()
                           : DecodedKey{.key = std::string(pc::kEscapeKey), .length = 1};
  }
  auto second = static_cast<unsigned char>(bytes[1]);
  if (second == '[' || second == 'O') return DecodeSequence(bytes, more_may_follow);
  // Escape and then a byte that begins no sequence: two keys typed one after the other (or the
  // terminal's Alt and a key, which reads the same). Each acts in the order typed, Escape first.
  return {.key = std::string(pc::kEscapeKey), .length = 1};
}

}  // namespace kv::console
