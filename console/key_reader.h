// The keyboard as both back ends read it: the terminal modes the program runs its input in,
// and the bytes of the input turned into the console's keys one at a time by the key decoder,
// an Escape told from the start of an escape sequence by the escape delay. Reads never wait
// but for the rest of a sequence, and then no longer than that delay.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace kv::console {

// How long Escape waits for the rest of a key's sequence, unless the settings say otherwise.
inline constexpr int kEscapeDelayMs = 25;

// The modes of the program's input: keys one at a time, unechoed, Enter as a carriage return,
// Ctrl-C and Ctrl-Z still signals (without flushing what was typed ahead), and no flow control:
// Ctrl-S and Ctrl-Q are keys like any other, so that nothing typed can freeze the output.
// Output modes are left as found.
termios ProgramModes(const termios& found);

struct KeyReaderSettings {
  int fd = 0;         // the input
  bool utf8 = false;  // it sends UTF-8
  int escape_delay_ms = kEscapeDelayMs;
  // A keyboard (a terminal) is read as far as it has bytes; input that is not (a file, a pipe
  // of keys) no further ahead than the longest key, so that a long file is taken key by key.
  bool keyboard = true;
};

class KeyReader {
 public:
  explicit KeyReader(const KeyReaderSettings& settings) : settings_(settings) {}

  // Takes what the input has at once, without waiting; the end of the input (or a terminal
  // that hung up) is remembered. Keys typed ahead beyond a bound are dropped rather than held.
  void ReadAvailable();
  // The next key, or empty when no byte is there. The start of an escape sequence waits for the
  // rest within the escape delay of its last byte, else it is Escape pressed alone.
  std::string TakeKey();

  bool HasBytes() const { return !pending_.empty(); }
  bool Ended() const { return input_ended_; }
  int fd() const { return settings_.fd; }

 private:
  KeyReaderSettings settings_;
  std::string pending_;  // bytes read, not yet taken as keys
  std::chrono::steady_clock::time_point last_arrival_{};
  bool input_ended_ = false;
};

}  // namespace kv::console
