/*
 * Recognises a letter-spaced line and joins its words in a single pass, building the result while
 * it checks the spacing. The first character or gap that does not fit ends the pass with nothing,
 * so a partly built result never gets out.
 */
#include "system/letter_spacing.h"

#include "system/utf8.h"

namespace kv::system {

namespace {

bool IsLetter(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
         (c >= 0x80 && (c < 0x2500 || c > 0x25FF));
}

}  // namespace

std::optional<std::string> LetterSpacedWords(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  line = line.substr(first, line.find_last_not_of(' ') - first + 1);
  std::string words;
  int characters = 0;
  bool letter = false;
  std::size_t at = 0;
  while (at < line.size()) {
    // One character, then a blank run: none at the end, one inside a word, three or more
    // between words.
    const Utf8Char c = DecodeUtf8(line.substr(at));
    if (c.status != Utf8Char::Status::kComplete) return std::nullopt;
    words.append(line.substr(at, c.length));
    ++characters;
    letter = letter || IsLetter(c.code_point);
    at += c.length;
    std::size_t blanks = 0;
    while (at < line.size() && line[at] == ' ') {
      ++blanks;
      ++at;
    }
    // Must come before the test below: the last character has no blanks after it, which anywhere
    // else means two characters touch and the line is refused.
    if (at == line.size()) break;
    if (blanks == 2 || blanks == 0) return std::nullopt;
    if (blanks >= 3) words += ' ';
  }
  if (characters < 3 || !letter) return std::nullopt;
  return words;
}

}  // namespace kv::system
