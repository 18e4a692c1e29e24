/*
 * Turns text alternatives into the lines of KV.ALT and reads them back, trusting nothing it reads.
 * ParseAlternatives walks the text line by line and hands each line after the header to ParseLine,
 * which gives either a checked alternative or the reason for refusing it. ReadAlternatives adds a
 * second check against KV.HLP: it hashes the records each alternative names and keeps only those
 * whose hash still matches. The writer and the reader must therefore agree on the field order, the
 * hash digits and how DrawingHash treats a line.
 */
#include "helpset/alternatives.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "data/group_table.h"
#include "data/menu_table.h"
#include "helpset/format.h"
#include "helpset/text.h"
#include "pc/cp437.h"
#include "pc/files.h"
#include "system/failure.h"
#include "system/utf8.h"
#include "system/whole_number.h"

namespace kv::helpset {

namespace {

constexpr std::size_t kHashDigits = 16;

// Pads with zeros to the full width because ParseHex takes no shorter number: 255 becomes
// 00000000000000ff.
std::string Hex(std::uint64_t value) {
  char digits[kHashDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
  return digits;
}

// Sixteen digits of four bits fill the 64 bits exactly, so the length check also rules out
// overflow. Upper-case digits are refused.
std::optional<std::uint64_t> ParseHex(std::string_view text) {
  if (text.size() != kHashDigits) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return value;
}

// The words as code page 437 bytes: characters that are glyphs of code page 437, those below
// 32 and the house (127) among them, as the words of an @alt may hold (control characters have
// no glyph, so none is taken).
std::optional<std::string> WordsFrom(std::string_view utf8) {
  // Empty input gives an empty string, not a refusal, so ParseLine has to check for missing words
  // itself.
  std::string bytes;
  while (!utf8.empty()) {
    const system::Utf8Char c = system::DecodeUtf8(utf8);
    if (c.status != system::Utf8Char::Status::kComplete) return std::nullopt;
    std::optional<std::uint8_t> byte = pc::UnicodeToCp437(c.code_point);
    if (!byte) return std::nullopt;
    bytes += static_cast<char>(*byte);
    utf8.remove_prefix(c.length);
  }
  return bytes;
}

// One line after the first: the fields, each checked, or why not.
std::optional<TextAlternative> ParseLine(std::string_view line, std::string& why) {
  std::string_view fields[5];
  // Each field ends at a single blank. What is left in the line after the fifth is the words,
  // which may hold blanks of their own.
  for (std::string_view& field : fields) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) {
      why = "expected GROUP OPTION FIRST LAST HASH WORDS";
      return std::nullopt;
    }
    field = line.substr(0, blank);
    line.remove_prefix(blank + 1);
  }
  TextAlternative alternative;
  std::optional<int> group =
      system::ParseWholeNumber(fields[0], data::kFirstGroup, data::kLastGroup);
  if (!group || data::ReturnsToHostAtOnce(static_cast<std::int16_t>(*group))) {
    why = "no group '" + std::string(fields[0]) + "' has help";
    return std::nullopt;
  }
  alternative.group = static_cast<std::int16_t>(*group);
  const data::OptionMenu* menu = data::FindOptionMenu(alternative.group);
  // A group without a menu has an upper limit of 0, so only its overview can be named.
  std::optional<int> option =
      system::ParseWholeNumber(fields[1], 0, menu == nullptr ? 0 : data::OptionCount(*menu));
  if (!option) {
    why = "group " + std::to_string(*group) + " has no option '" + std::string(fields[1]) + "'";
    return std::nullopt;
  }
  alternative.option_number = static_cast<std::int16_t>(*option);
  std::optional<int> first = system::ParseWholeNumber(fields[2], 1, format::kLastRecord);
  std::optional<int> last = system::ParseWholeNumber(fields[3], 1, format::kLastRecord);
  // Both ends count, so records 1 to 23 pass (a difference of 22) and 1 to 24 do not.
  if (!first || !last || *last < *first || *last - *first >= kMostDrawingRecords) {
    why = "records '" + std::string(fields[2]) + "' to '" + std::string(fields[3]) +
          "' are no drawing of 1 to " + std::to_string(kMostDrawingRecords) + " records";
    return std::nullopt;
  }
  alternative.first_record = *first;
  alternative.last_record = *last;
  std::optional<std::uint64_t> hash = ParseHex(fields[4]);
  if (!hash) {
    why = "the hash must be 16 hexadecimal digits";
    return std::nullopt;
  }
  alternative.drawing_hash = *hash;
  std::optional<std::string> words = WordsFrom(line);
  // The size is counted after conversion, one byte a character, so the limit is on characters and
  // not on UTF-8 bytes.
  if (!words || words->empty() || words->size() > kMostWordsBytes) {
    why = "the words must be 1 to " + std::to_string(kMostWordsBytes) +
          " printable characters of code page 437";
    return std::nullopt;
  }
  alternative.words = std::move(*words);
  return alternative;
}

}  // namespace

void DrawingHash::Add(std::string_view line) {
  line = line.substr(0, format::kTextFieldLength);
  // For a line of blanks only, the search gives npos and adding 1 wraps to 0, which leaves the
  // line empty. Cutting to the text field comes first, so blanks that end up last through the cut
  // are dropped too.
  line = line.substr(0, line.find_last_not_of(' ') + 1);
  // The cast keeps bytes above 127 from being sign-extended where char is signed, which would
  // change the hash.
  for (char c : line) hash_ = (hash_ ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ULL;
  // The line end marks where lines divide: "ab" then "c" hashes other bytes than "a" then "bc".
  hash_ = (hash_ ^ static_cast<std::uint8_t>('\n')) * 0x100000001b3ULL;
}

std::string AlternativesText(std::span<const TextAlternative> alternatives) {
  std::string text = std::string(kAlternativesHeader) + "\n";
  for (const TextAlternative& alternative : alternatives) {
    text += std::to_string(alternative.group) + " " + std::to_string(alternative.option_number) +
            " " + std::to_string(alternative.first_record) + " " +
            std::to_string(alternative.last_record) + " " + Hex(alternative.drawing_hash) + " " +
            Cp437ToUtf8(alternative.words) + "\n";
  }
  return text;
}

ReadAlternativesResult ParseAlternatives(std::string_view text) {
  ReadAlternativesResult result;
  if (text.size() > kMostAlternativesBytes) {
    result.fault = std::string(kAlternativesFileName) + " is larger than " +
                   std::to_string(kMostAlternativesBytes) + " bytes";
    return result;
  }
  int number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    // A last line without its line end is refused even if its fields are good, as the file may
    // have been cut short.
    if (end == std::string_view::npos) {
      result.fault =
          std::string(kAlternativesFileName) + " line " + std::to_string(number) + ": no line end";
      break;
    }
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    std::string why;
    if (number == 1) {
      if (line == kAlternativesHeader) continue;
      why = "not '" + std::string(kAlternativesHeader) + "'";
    } else if (std::optional<TextAlternative> alternative = ParseLine(line, why)) {
      result.alternatives.push_back(std::move(*alternative));
      continue;
    }
    result.fault =
        std::string(kAlternativesFileName) + " line " + std::to_string(number) + ": " + why;
    break;
  }
  if (number == 0) result.fault = std::string(kAlternativesFileName) + " is empty";
  if (!result.fault.empty()) result.alternatives.clear();
  return result;
}

ReadAlternativesResult ReadAlternatives(const pc::DriveSet& drives, std::string_view drive) {
  std::unique_ptr<pc::ByteSource> file;
  try {
    file = drives.Open(std::string(drive) + std::string(kAlternativesFileName));
  } catch (const system::RunFailure&) {
    return {};  // none, or none that can be read: the drawings are said as they are
  }
  // Room for one byte more than the limit lets ParseAlternatives see that a file is too large and
  // refuse it, instead of taking its first part as the whole.
  std::string text(
      static_cast<std::size_t>(std::min<std::int64_t>(file->size(), kMostAlternativesBytes + 1)),
      '\0');
  text.resize(file->ReadAt(0, text.data(), text.size()));
  ReadAlternativesResult result = ParseAlternatives(text);
  // A refused file, or one with only the header, needs no look at KV.HLP.
  if (result.alternatives.empty()) return result;
  std::unique_ptr<pc::ByteSource> help;
  try {
    help = drives.Open(std::string(drive) + std::string(format::kHelpFileName));
  } catch (const system::RunFailure&) {
    return {};
  }
  std::size_t left_out = 0;
  std::string records;
  std::erase_if(result.alternatives, [&](const TextAlternative& alternative) {
    const std::int32_t count = alternative.last_record - alternative.first_record + 1;
    records.resize(static_cast<std::size_t>(count) * format::kRecordLength);
    // Records count from 1, so first record 3 is read from byte 160.
    const std::size_t got = help->ReadAt(
        static_cast<std::int64_t>(alternative.first_record - 1) * format::kRecordLength,
        records.data(), records.size());
    DrawingHash hash;
    for (std::size_t at = 0; at + format::kTextFieldLength <= got; at += format::kRecordLength) {
      hash.Add(std::string_view(records).substr(at, format::kTextFieldLength));
    }
    // A short read means the drawing runs past the end of KV.HLP. With 79 of a single record's 80
    // bytes the loop still hashes the text field, but the alternative is left out.
    const bool gone = got < records.size() || hash.value() != alternative.drawing_hash;
    left_out += gone ? 1 : 0;
    return gone;
  });
  // Unlike a fault from ParseAlternatives, this one can come with alternatives that still hold, so
  // a caller must not take a fault to mean that there are none.
  if (left_out > 0) {
    result.fault = std::to_string(left_out) + " of the drawings " +
                   std::string(kAlternativesFileName) + " gives words for are no longer in " +
                   std::string(format::kHelpFileName) + " (build the set again)";
  }
  return result;
}

}  // namespace kv::helpset
