// Letter-spaced headings read as words. A heading typed with a blank between its letters and
// three blanks between its words ("D R A W   C O M M A N D S") is spelled letter by letter by a
// speech synthesiser and fills a braille line with blanks; read as the words it shows
// ("DRAW COMMANDS"), it is said and felt as a sighted reader sees it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv::system {

// The words of a letter-spaced line (UTF-8), or nothing when the line is not one. A line is
// letter-spaced when, its leading and trailing blanks dropped, it is words apart by three or more
// blanks, each word characters (anything but a blank) apart by single blanks, with at least
// three characters in all and at least one of them a letter (A to Z, a to z, or any character
// beyond ASCII but the box drawing, block and shade glyphs, U+2500 to U+25FF). Its words are each
// said without their blanks, apart by one blank: "D R A W   C O M M A N D S" is
// "DRAW COMMANDS", "P A N" is "PAN"; "1 2 3", "a b" and "TWO  BLANKS" are not letter-spaced.
std::optional<std::string> LetterSpacedWords(std::string_view line);

}  // namespace kv::system
