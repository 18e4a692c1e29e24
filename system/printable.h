// The one escape for names and values that go into a message: paths, file names, TERM, a
// pattern, anything that came from outside. Valid UTF-8 that a terminal shows as text passes
// through unchanged; every other byte is shown as an escape of printable ASCII, so no byte of a
// name can move the cursor, set a title or ring the bell:
//   ESC                                       \e
//   every other control byte (0x00-0x1F, 0x7F) \xHH   (two lower-case hex digits: \x07, \x0a)
//   a C1 control (U+0080-U+009F), a character  \xHH for each of its bytes (\xc2\x9b)
//     that reorders text (U+061C, U+200E, U+200F, U+2028-U+202E, U+2066-U+2069)
//   a byte that begins no valid UTF-8           \xHH (overlong forms and surrogates included)
// A backslash stays as it is, so that escaping twice changes nothing: a message may be composed
// of escaped parts and escaped again where it is written.
#pragma once

#include <string>
#include <string_view>

namespace kv::system {

std::string Printable(std::string_view bytes);

}  // namespace kv::system
