#include "system/printable.h"

#include "system/utf8.h"

namespace kv::system {

namespace {

constexpr char kEscape = '\x1b';

// Code points whose UTF-8 is valid but that a terminal does not show as text: the C1 controls,
// and the marks and separators that reorder or break what follows them.
bool IsHidden(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void AppendHex(std::string& out, std::string_view bytes) {
  constexpr char kHex[] = "0123456789abcdef";
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
}

}  // namespace

std::string Printable(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const auto byte = static_cast<unsigned char>(bytes.front());
    if (byte >= 0x20 && byte < 0x7F) {
      out += bytes.front();
      bytes.remove_prefix(1);
      continue;
    }
    if (bytes.front() == kEscape) {
      out += "\\e";
      bytes.remove_prefix(1);
      continue;
    }
    const Utf8Char decoded = DecodeUtf8(bytes);
    const std::size_t length = decoded.status == Utf8Char::Status::kComplete ? decoded.length : 1;
    if (decoded.status == Utf8Char::Status::kComplete && decoded.code_point >= 0xA0 &&
        !IsHidden(decoded.code_point)) {
      out.append(bytes.substr(0, length));
    } else {
      AppendHex(out, bytes.substr(0, length));
    }
    bytes.remove_prefix(length);
  }
  return out;
}

}  // namespace kv::system
