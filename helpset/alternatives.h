// Text alternatives: the words a help author gives a drawing (the source's @alt lines), kept in
// a file of their own beside the pair, KV.ALT, which the host never reads (KV.HLP and KV.IDX
// are as they would be without it). Linear mode says them in place of the drawing's lines and
// kvhc's site makes them the screen's caption.
//
// KV.ALT is text, UTF-8, one line each, ending in a line end:
//   kvhelp-alt 1
//   GROUP OPTION FIRST LAST HASH WORDS
// after its first line (the format and its version) one line a drawing: its text's group (1 to
// 18) and option number (0 for the overview), the drawing's first and last record in KV.HLP
// (from 1, as KV.IDX counts them; at most 23 records), HASH the drawing's lines hashed
// (DrawingHash, 16 lower-case hexadecimal digits) so that a KV.ALT left over from another build
// names no other lines, and WORDS (printable characters that code page 437 has, one blank
// between each and the next field). Outside input: it is read at most kMostAlternativesBytes,
// every field checked, and a file with a line in any other form is refused whole.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/drives.h"

namespace kv::helpset {

inline constexpr std::string_view kAlternativesFileName = "KV.ALT";
inline constexpr std::string_view kAlternativesHeader = "kvhelp-alt 1";
inline constexpr std::size_t kMostAlternativesBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMostWordsBytes = 2000;
inline constexpr int kMostDrawingRecords = 23;

struct TextAlternative {
  std::int16_t group = 0;
  std::int16_t option_number = 0;
  std::int32_t first_record = 0;
  std::int32_t last_record = 0;
  std::uint64_t drawing_hash = 0;
  std::string words;  // code page 437 bytes, none a control
  friend bool operator==(const TextAlternative&, const TextAlternative&) = default;
};

// The hash of a drawing's lines (FNV-1a, 64 bits): each line's code page 437 bytes, trailing
// blanks dropped and at most 79 of them, followed by a line end.
class DrawingHash {
 public:
  void Add(std::string_view line);
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// KV.ALT's text for `alternatives`.
std::string AlternativesText(std::span<const TextAlternative> alternatives);

struct ReadAlternativesResult {
  std::vector<TextAlternative> alternatives;
  std::string fault;  // why some or all were not taken ("KV.ALT line 3: ..."); empty: none
};

// KV.ALT's text read back; a fault refuses it whole.
ReadAlternativesResult ParseAlternatives(std::string_view text);

// KV.ALT beside KV.HLP on `drive` ("" for the current drive, "B:") of `drives`: nothing when
// there is none; each alternative whose drawing is no longer in KV.HLP as it was left out.
ReadAlternativesResult ReadAlternatives(const pc::DriveSet& drives, std::string_view drive);

}  // namespace kv::helpset
