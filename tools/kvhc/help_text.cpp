/*
 * Converts single help lines between UTF-8 and code page 437, counting columns in characters
 * rather than bytes so that an error points where an author sees it. Utf8LineToCp437 decodes one
 * character at a time and stops at the first problem; ColumnAt lets it measure the rest of an
 * overlong line without decoding it. Cp437ToUtf8 goes the other way, byte by byte, and reports no
 * errors.
 */
#include "tools/kvhc/help_text.h"

#include <cstdint>
#include <cstdio>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace kv::kvhc {

namespace {

std::string CodePointName(char32_t code_point) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code_point));
  return name;
}

}  // namespace

// Trailing blanks are dropped first, so they do not count toward the length limit. After an error
// `bytes` holds only the characters converted before it.
std::optional<LineError> Utf8LineToCp437(std::string_view utf8, std::string& bytes) {
  while (!utf8.empty() && utf8.back() == ' ') utf8.remove_suffix(1);
  bytes.clear();
  int column = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    ++column;
    platform::Utf8Char decoded = platform::DecodeUtf8(utf8.substr(at));
    if (decoded.status != platform::Utf8Char::Status::kComplete) {
      char hex[8];
      // The cast keeps a byte such as 0xFF from being sign-extended where char is signed.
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
      std::string what = decoded.code_point < 0x20 || decoded.code_point == 0x7F
                             ? "control character " + CodePointName(decoded.code_point)
                             : std::string(1, '\'').append(shown).append("' (") +
                                   CodePointName(decoded.code_point) + ")";
      return LineError{.column = column, .message = what + " has no code page 437 form"};
    }
    if (column > format::kTextFieldLength) {
      // `column` already counts the current character and ColumnAt starts from 1, hence the - 1:
      // three characters over a limit of L, column is L + 1, two characters remain, and L + 1 + 3
      // - 1 gives L + 3.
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
    // Continuation bytes (10xxxxxx) are not counted: after one two-byte letter, offset 2 gives
    // column 2.
    if ((static_cast<std::uint8_t>(utf8[i]) & 0xC0) != 0x80) ++column;
  }
  return column;
}

}  // namespace kv::kvhc
