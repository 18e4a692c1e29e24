// Lines fitted to a narrow output: prose wrapped at its blanks, laid-out lines kept whole. Pure.
//
// A line is laid out, and kept whole however wide, when its columns carry meaning: when it holds
// a box drawing, block or shade glyph (code page 437 bytes 176 to 223), begins with three or more
// blanks (an indented table or drawing), or holds three or more blanks in a row between two
// other characters (columns of a table). Every other line is prose: wider than the output, it is
// wrapped at its blanks, each line after the first indented as the first, a word wider than the
// room standing alone on its line, whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv::linear {

// Whether a row (code page 437 bytes) is laid out, as above.
bool IsLaidOut(std::string_view cp437_row);

// A prose line (UTF-8, one column a character) as lines of at most `width` columns, wrapped as
// above; the line itself when it fits or `width` is 0 or less.
std::vector<std::string> WrapProse(std::string_view line, int width);

}  // namespace kv::linear
