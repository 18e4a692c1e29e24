// Help lines between the two forms they take: UTF-8 in a help source, code page 437 bytes in
// the help text file. A help line holds at most 79 characters; every character must have a
// code page 437 form. Conversion from bytes never fails: each of the 256 bytes has one glyph.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helpset/format.h"

namespace kv::helpset {

struct LineError {
  int column = 0;               // counted in characters from 1
  int length = 1;               // the characters of the bad run
  std::size_t byte_offset = 0;  // where the bad run starts in the line, and its bytes
  std::size_t byte_length = 0;
  std::string message;
  // What the run is to be replaced with, where the message names exactly one replacement.
  std::optional<std::string> fix;
};

// Converts one source line (UTF-8, without its line end) into code page 437 bytes in `bytes`.
// Trailing blanks are dropped: the record pads the line with blanks anyway. Returns every
// fault in column order: invalid UTF-8, a tab, a character with no code page 437 form (with the
// nearest one that has, where there is one), and once a line over 79 columns (its run the
// columns past the 79th).
std::vector<LineError> Utf8LineToCp437(std::string_view utf8, std::string& bytes);

// The UTF-8 form of code page 437 bytes, one character per byte.
std::string Cp437ToUtf8(std::string_view bytes);
// The same written at `utf8`, which holds at least Cp437ToUtf8Room(bytes.size()) bytes, for a
// caller converting line after line into one buffer; returns the length written.
std::size_t Cp437ToUtf8(std::string_view bytes, char* utf8);
std::size_t Cp437ToUtf8Room(std::size_t byte_count);

// The column (from 1) of the character that starts at `byte_offset` of a UTF-8 line.
int ColumnAt(std::string_view utf8, std::size_t byte_offset);
// The characters of `utf8` (each byte that does not continue a character counts one).
inline int CharacterCount(std::string_view utf8) {
  return ColumnAt(utf8, utf8.size()) - 1;
}

}  // namespace kv::helpset
