/*
 * Prints along one row of the screen: the column moves on by the text's full length, even where
 * PutText cuts it at the edge.
 */
#include "pc/text_console.h"

#include <string>

namespace kv::pc {

namespace {
std::uint8_t Colour(int number) {
  return static_cast<std::uint8_t>(number & 0x0F);
}
}  // namespace

void TextConsole::SetColours(int foreground, int background) {
  foreground_ = Colour(foreground);
  background_ = Colour(background);
}

void TextConsole::SetForeground(int foreground) {
  foreground_ = Colour(foreground);
}

void TextConsole::Print(std::string_view text) {
  screen_.PutText(row_, column_, text, Colour(foreground_), Colour(background_));
  column_ += static_cast<int>(text.size());
}

void TextConsole::PrintInteger(std::int16_t value) {
  std::string text = value < 0 ? "-" : " ";
  // Negated as an int, -32768 gives 32768, which an int16_t cannot hold; 7 prints as " 7 ", -7 as
  // "-7 ".
  text += std::to_string(value < 0 ? -static_cast<int>(value) : static_cast<int>(value));
  text += ' ';
  Print(text);
}

}  // namespace kv::pc
