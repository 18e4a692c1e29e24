#include "tools/kvhc/help_text.h"

#include <cstdint>
#include <cstdio>

#include "platform/cp437.h"

namespace kv::kvhc {

namespace {

struct Decoded {
  char32_t code_point = 0;
  std::size_t length = 0;  // 0: not valid UTF-8 at this position
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
Decoded DecodeUtf8(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  std::uint8_t lead = byte(at);
  if (lead < 0x80) return {.code_point = lead, .length = 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    return {};
  }
  if (at + length > text.size()) return {};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {};
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
  return {.code_point = value, .length = length};
}

std::string CodePointName(char32_t code_point) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code_point));
  return name;
}

}  // namespace

std::optional<LineError> Utf8LineToCp437(std::string_view utf8, std::string& bytes) {
  while (!utf8.empty() && utf8.back() == ' ') utf8.remove_suffix(1);
  bytes.clear();
  int column = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    ++column;
    Decoded decoded = DecodeUtf8(utf8, at);
    if (decoded.length == 0) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(utf8[at]));
      return LineError{.column = column,
                       .message = std::string("invalid UTF-8 (byte ") + hex + ")"};
    }
    std::string_view shown = utf8.substr(at, decoded.length);
    at += decoded.length;
    if (decoded.code_point == U'\t') {
      return LineError{.column = column,
                       .message = "tab character; help lines are drawn as written, use blanks"};
    }
    std::optional<std::uint8_t> byte = platform::UnicodeToCp437(decoded.code_point);
    if (!byte) {
      std::string what =
          decoded.code_point < 0x20 || decoded.code_point == 0x7F
              ? "control character " + CodePointName(decoded.code_point)
              : "'" + std::string(shown) + "' (" + CodePointName(decoded.code_point) + ")";
      return LineError{.column = column, .message = what + " has no code page 437 form"};
    }
    if (column > format::kTextFieldLength) {
      int length = column + ColumnAt(utf8.substr(at), utf8.size() - at) - 1;
      return LineError{.column = format::kTextFieldLength + 1,
                       .message = "line is " + std::to_string(length) +
                                  " columns long; a help line holds at most " +
                                  std::to_string(format::kTextFieldLength)};
    }
    bytes += static_cast<char>(*byte);
  }
  return std::nullopt;
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    out += platform::EncodeUtf8(platform::Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  }
  return out;
}

int ColumnAt(std::string_view utf8, std::size_t byte_offset) {
  int column = 1;
  for (std::size_t i = 0; i < byte_offset && i < utf8.size(); ++i) {
    if ((static_cast<std::uint8_t>(utf8[i]) & 0xC0) != 0x80) ++column;
  }
  return column;
}

}  // namespace kv::kvhc
