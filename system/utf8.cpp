/*
 * Converts between UTF-8 bytes and code points, one character at a time. DecodeUtf8 gives a length
 * of at least 1 even for bad input, so a caller that removes that many bytes each time always
 * moves on.
 */
#include "system/utf8.h"

namespace kv::system {

Utf8Char DecodeUtf8(std::string_view text) {
  using Status = Utf8Char::Status;
  const auto lead = static_cast<std::uint8_t>(text[0]);
  if (lead < 0x80) return {.status = Status::kComplete, .code_point = lead, .length = 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t lowest = 0;  // below this the form is overlong
  // C0 and C1 could only begin overlong forms, F5 and above would pass U+10FFFF, and 80 to BF are
  // continuation bytes; these fall to the last branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
    lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    lowest = 0x10000;
  } else {
    return {.status = Status::kInvalid, .code_point = 0, .length = 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= text.size()) return {.status = Status::kIncomplete, .code_point = 0, .length = i};
    const auto next = static_cast<std::uint8_t>(text[i]);
    // The length stops before the offending byte, which may begin a character itself: in E2 41,
    // one byte is invalid and 41 is decoded next as "A".
    if ((next & 0xC0) != 0x80) return {.status = Status::kInvalid, .code_point = 0, .length = i};
    // E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (next & 0x3F);
  }
  // Catches what the lead byte alone cannot show: E0 80 80 is overlong, ED A0 80 is a surrogate,
  // F4 90 80 80 is 0x110000.
  if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {.status = Status::kInvalid, .code_point = 0, .length = length};
  }
  return {.status = Status::kComplete, .code_point = value, .length = length};
}

std::string EncodeUtf8(char32_t code_point) {
  char bytes[4];
  // The array has no closing NUL, so the length has to be passed.
  return std::string(bytes, EncodeUtf8(code_point, bytes));
}

std::size_t EncodeUtf8(char32_t code_point, char (&bytes)[4]) {
  std::size_t length = 0;
  auto c = static_cast<std::uint32_t>(code_point);
  if (c < 0x80) {
    bytes[length++] = static_cast<char>(c);
  } else if (c < 0x800) {
    bytes[length++] = static_cast<char>(0xC0 | (c >> 6));
    bytes[length++] = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    bytes[length++] = static_cast<char>(0xE0 | (c >> 12));
    bytes[length++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[length++] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    bytes[length++] = static_cast<char>(0xF0 | (c >> 18));
    bytes[length++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes[length++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[length++] = static_cast<char>(0x80 | (c & 0x3F));
  }
  return length;
}

}  // namespace kv::system
