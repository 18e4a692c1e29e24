// UTF-8, both ways: the one decoder of the program (strict: no overlong form, no surrogate,
// nothing above U+10FFFF) for what the terminal sends and what a help author writes, and the
// encoder for what is drawn and exported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::system {

struct Utf8Char {
  enum class Status : std::uint8_t {
    kComplete,    // `code_point` takes the first `length` bytes
    kIncomplete,  // a valid beginning of a character that the text ends within
    kInvalid,     // the first `length` bytes (at least 1) belong to no character
  };
  Status status = Status::kInvalid;
  char32_t code_point = 0;
  std::size_t length = 0;
};

// The character at the start of `text`, which must not be empty.
Utf8Char DecodeUtf8(std::string_view text);

// The UTF-8 form of one code point (no check for surrogates; callers pass table values).
std::string EncodeUtf8(char32_t code_point);
// The same into `bytes`; gives how many of them it takes (1 to 4).
std::size_t EncodeUtf8(char32_t code_point, char (&bytes)[4]);

}  // namespace kv::system
