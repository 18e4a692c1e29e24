#include "helpset/text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "pc/cp437.h"
#include "system/utf8.h"

namespace kv::helpset {

namespace {

std::string CodePointName(char32_t code_point) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code_point));
  return name;
}

// The code page 437 byte of the well-formed two or three byte UTF-8 character at `at` (no
// overlong form, no surrogate), with its length; -1 for anything else, which the careful way
// then judges.
struct ShortChar {
  int byte = -1;
  std::size_t length = 0;
};

ShortChar DecodeShort(const unsigned char* at, const unsigned char* end) {
  if (end - at >= 3) {
    // Lead byte 1110xxxx and two continuation bytes 10xxxxxx, tested at once.
    const std::uint32_t bytes = at[0] | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16);
    if ((bytes & 0xC0C0F0u) == 0x8080E0u) {
      const auto code_point = static_cast<char32_t>(
          ((bytes & 0x0Fu) << 12) | ((bytes & 0x3F00u) >> 2) | ((bytes & 0x3F0000u) >> 16));
      if (code_point < 0x800 || (code_point >= 0xD800 && code_point <= 0xDFFF)) return {};
      std::optional<std::uint8_t> byte = pc::UnicodeToCp437(code_point);
      return byte ? ShortChar{.byte = *byte, .length = 3} : ShortChar{};
    }
  }
  const unsigned lead = at[0];
  if (lead >= 0xC2 && lead <= 0xDF && end - at >= 2 && (at[1] & 0xC0) == 0x80) {
    auto code_point = static_cast<char32_t>(((lead & 0x1F) << 6) | (at[1] & 0x3Fu));
    std::optional<std::uint8_t> byte = pc::UnicodeToCp437(code_point);
    return byte ? ShortChar{.byte = *byte, .length = 2} : ShortChar{};
  }
  return {};
}

// What to write instead of a character that code page 437 lacks: the nearest that it has.
struct StandIn {
  char32_t code_point;
  std::string_view instead;  // as it is to be quoted in a message
  bool one_way = true;       // `instead` names one replacement, `replacement`
  std::string_view replacement = {};
};

constexpr std::string_view kDash = "a dash '-'";
constexpr std::string_view kDoubleQuote = "a straight quote '\"'";
constexpr std::string_view kSingleQuote = "a straight quote \"'\"";

constexpr StandIn kStandIns[] = {
    {.code_point = U'\u2014', .instead = kDash, .replacement = "-"},  // em dash
    {.code_point = U'\u2013', .instead = kDash, .replacement = "-"},  // en dash
    {.code_point = U'\u2010', .instead = kDash, .replacement = "-"},  // hyphen
    {.code_point = U'\u2011', .instead = kDash, .replacement = "-"},  // non-breaking hyphen
    {.code_point = U'\u2212', .instead = kDash, .replacement = "-"},  // minus sign
    // Quotation marks: left, right and low double, double prime; then the single ones, the
    // right one also the apostrophe.
    {.code_point = U'\u201C', .instead = kDoubleQuote, .replacement = "\""},
    {.code_point = U'\u201D', .instead = kDoubleQuote, .replacement = "\""},
    {.code_point = U'\u201E', .instead = kDoubleQuote, .replacement = "\""},
    {.code_point = U'\u2033', .instead = kDoubleQuote, .replacement = "\""},
    {.code_point = U'\u2018', .instead = kSingleQuote, .replacement = "'"},
    {.code_point = U'\u2019', .instead = kSingleQuote, .replacement = "'"},
    {.code_point = U'\u201A', .instead = kSingleQuote, .replacement = "'"},
    {.code_point = U'\u2032', .instead = kSingleQuote, .replacement = "'"},
    {.code_point = U'\u2026', .instead = "three dots '...'", .replacement = "..."},  // ellipsis
    {.code_point = U'\u20AC', .instead = "'EUR' or the word euro", .one_way = false},
    {.code_point = U'\u00A9', .instead = "'(c)'", .replacement = "(c)"},
    {.code_point = U'\u00AE', .instead = "'(R)'", .replacement = "(R)"},
    {.code_point = U'\u2122', .instead = "'TM'", .replacement = "TM"},
    {.code_point = U'\u00D7', .instead = "'x'", .replacement = "x"},      // multiplication sign
    {.code_point = U'\u2260', .instead = "'<>'", .replacement = "<>"},    // not equal to
    {.code_point = U'\u2009', .instead = "a blank", .replacement = " "},  // thin space
    {.code_point = U'\u202F', .instead = "a blank", .replacement = " "},  // narrow no-break space
    {.code_point = U'\u200B', .instead = "nothing", .replacement = ""},   // zero width space
};

// The stand-in for a character without a code page 437 form; nothing when there is none.
const StandIn* NearestCp437(char32_t code_point) {
  for (const StandIn& stand_in : kStandIns) {
    if (stand_in.code_point == code_point) return &stand_in;
  }
  return nullptr;
}

}  // namespace

std::vector<LineError> Utf8LineToCp437(std::string_view utf8, std::string& bytes) {
  while (!utf8.empty() && utf8.back() == ' ') utf8.remove_suffix(1);
  // The line is built here, one byte a column, and copied out once. A fault takes its column
  // (as a '?') so that the columns of the faults after it stay right.
  char line[format::kTextFieldLength];
  int column = 0;  // the characters read so far; only the first 79 are kept
  std::vector<LineError> faults;
  std::size_t past_field = utf8.size();  // where the columns past the 79th begin
  auto keep = [&](char byte) {
    if (column < format::kTextFieldLength) line[column] = byte;
    ++column;
  };
  // A fault of the character from `start` to `stop`, which takes its column.
  auto fault = [&](std::size_t start, std::size_t stop, std::string message,
                   std::optional<std::string> fix = std::nullopt) {
    faults.push_back({.column = column + 1,
                      .length = 1,
                      .byte_offset = start,
                      .byte_length = stop - start,
                      .message = std::move(message),
                      .fix = std::move(fix)});
    keep('?');
  };
  const auto* begin = reinterpret_cast<const unsigned char*>(utf8.data());
  const unsigned char* const end = begin + utf8.size();
  for (std::size_t at = 0; at < utf8.size();) {
    if (column == format::kTextFieldLength && past_field == utf8.size()) past_field = at;
    // Printable ASCII is its own code page 437 form, taken a run at a time; a well-formed two
    // or three byte character that code page 437 has is decoded at once. Anything else, and
    // anything past column 79, is judged the careful way below.
    while (at < utf8.size() && column < format::kTextFieldLength &&
           static_cast<unsigned char>(begin[at] - 0x20) < 0x5F) {
      line[column++] = static_cast<char>(begin[at++]);
    }
    if (column == format::kTextFieldLength && past_field == utf8.size()) past_field = at;
    if (at == utf8.size()) break;
    if (column < format::kTextFieldLength) {
      ShortChar fast = DecodeShort(begin + at, end);
      if (fast.byte >= 0) {
        line[column++] = static_cast<char>(fast.byte);
        at += fast.length;
        continue;
      }
    }
    system::Utf8Char decoded = system::DecodeUtf8(utf8.substr(at));
    if (decoded.status != system::Utf8Char::Status::kComplete) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(utf8[at]));
      // One fault for a broken character: its lead byte and the continuation bytes after it.
      const std::size_t start = at;
      at += std::max<std::size_t>(decoded.length, 1);
      while (at < utf8.size() && (begin[at] & 0xC0) == 0x80) ++at;
      fault(start, at, std::string("invalid UTF-8 (byte ") + hex + ")");
      continue;
    }
    const std::size_t start = at;
    std::string_view shown = utf8.substr(at, decoded.length);
    at += decoded.length;
    if (decoded.code_point == U'\t') {
      fault(start, at, "tab character; help lines are drawn as written, use blanks");
      continue;
    }
    std::optional<std::uint8_t> byte = pc::UnicodeToCp437(decoded.code_point);
    if (!byte) {
      std::string what = decoded.code_point < 0x20 || decoded.code_point == 0x7F
                             ? "control character " + CodePointName(decoded.code_point)
                             : std::string(1, '\'').append(shown).append("' (") +
                                   CodePointName(decoded.code_point) + ")";
      const StandIn* nearest = NearestCp437(decoded.code_point);
      std::optional<std::string> fix;
      if (nearest != nullptr && nearest->one_way) fix = std::string(nearest->replacement);
      fault(start, at,
            what + " has no code page 437 form" +
                (nearest == nullptr ? std::string()
                                    : "; write " + std::string(nearest->instead) + " instead"),
            std::move(fix));
      continue;
    }
    keep(static_cast<char>(*byte));
  }
  if (column > format::kTextFieldLength) {
    LineError long_line{.column = format::kTextFieldLength + 1,
                        .length = column - format::kTextFieldLength,
                        .byte_offset = past_field,
                        .byte_length = utf8.size() - past_field,
                        .message = "line is " + std::to_string(column) +
                                   " columns long; a help line holds at most " +
                                   std::to_string(format::kTextFieldLength),
                        .fix = std::nullopt};
    auto place = std::find_if(faults.begin(), faults.end(), [](const LineError& error) {
      return error.column > format::kTextFieldLength;
    });
    faults.insert(place, std::move(long_line));
  }
  bytes.assign(line, static_cast<std::size_t>(std::min(column, format::kTextFieldLength)));
  return faults;
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string utf8(Cp437ToUtf8Room(bytes.size()), '\0');
  utf8.resize(Cp437ToUtf8(bytes, utf8.data()));
  return utf8;
}

// Each glyph's form is copied whole, the length counting only its own bytes: the room allows
// for the last one's copy.
std::size_t Cp437ToUtf8Room(std::size_t byte_count) {
  return byte_count * pc::kLongestUtf8Form + sizeof(pc::GlyphForm::bytes);
}

std::size_t Cp437ToUtf8(std::string_view bytes, char* utf8) {
  constexpr std::size_t kCopied = sizeof(pc::GlyphForm::bytes);
  char* at = utf8;
  const auto convert = [&at](std::string_view part) {
    for (char c : part) {
      const pc::GlyphForm& form = pc::kGlyphForms.utf8[static_cast<std::uint8_t>(c)];
      std::memcpy(at, form.bytes, kCopied);
      at += form.length;
    }
  };
  // Printable ASCII is its own UTF-8: eight such bytes at a time are copied as they are.
  constexpr std::uint64_t kEach = 0x0101010101010101;
  constexpr std::size_t kWord = sizeof(std::uint64_t);
  for (; bytes.size() >= kWord; bytes.remove_prefix(kWord)) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data(), kWord);
    // A byte's top bit set: over 0x7F, below 0x20 (borrowing) or 0x7F itself (carrying).
    if (((word | (word - 0x20 * kEach) | (word + kEach)) & (0x80 * kEach)) == 0) {
      std::memcpy(at, &word, kWord);
      at += kWord;
    } else {
      convert(bytes.substr(0, kWord));
    }
  }
  convert(bytes);
  return static_cast<std::size_t>(at - utf8);
}

int ColumnAt(std::string_view utf8, std::size_t byte_offset) {
  int column = 1;
  for (std::size_t i = 0; i < byte_offset && i < utf8.size(); ++i) {
    if ((static_cast<std::uint8_t>(utf8[i]) & 0xC0) != 0x80) ++column;
  }
  return column;
}

}  // namespace kv::helpset
