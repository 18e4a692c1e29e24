/*
 * Reads raw bytes from a descriptor and hands them out as single keys. TakeKey first drains what
 * is ready into pending_, then has DecodeKey find the first key and erases the bytes it took. Only
 * an unfinished key makes it wait, against a deadline counted from the last arrival.
 */
#include "console/key_reader.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "console/key_decoder.h"
#include "system/deadline.h"
#include "system/io.h"

namespace kv::console {

namespace {

// Keys typed ahead beyond this are dropped rather than held without bound.
constexpr std::size_t kMostPendingBytes = 4096;
// Input that is not a keyboard is read no further ahead than this: enough for the longest key.
constexpr std::size_t kLookAheadBytes = 32;

}  // namespace

termios ProgramModes(const termios& found) {
  termios modes = found;
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  modes.c_lflag |= ISIG | NOFLSH;
  modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON | IXOFF);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

void KeyReader::ReadAvailable() {
  while (!input_ended_) {
    char bytes[256];
    std::size_t room = sizeof bytes;
    if (!settings_.keyboard) {
      if (pending_.size() >= kLookAheadBytes) return;
      // With 20 bytes pending, at most 12 more are read.
      room = std::min(room, kLookAheadBytes - pending_.size());
    }
    pollfd input{.fd = settings_.fd, .events = POLLIN, .revents = 0};
    // The zero timeout returns at once, so the read below is reached only when poll reports
    // something.
    int ready = ::poll(&input, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    if ((input.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return;
    ssize_t got = system::ReadOnce(settings_.fd, bytes, room);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (got <= 0) {  // end of input, or the terminal hung up (EIO)
      input_ended_ = true;
      return;
    }
    // A full buffer still lets the input drain, but the chunk is dropped whole. One that starts
    // below the bound is kept whole, so pending_ can reach 4095 + 256 bytes.
    if (pending_.size() < kMostPendingBytes) pending_.append(bytes, static_cast<std::size_t>(got));
    last_arrival_ = system::SteadyClock::now();
  }
}

std::string KeyReader::TakeKey() {
  ReadAvailable();
  if (pending_.empty()) return {};
  DecodedKey decoded = DecodeKey(pending_, true, settings_.utf8);
  while (decoded.length == 0 && !input_ended_) {
    auto deadline = last_arrival_ + std::chrono::milliseconds(settings_.escape_delay_ms);
    int wait_ms = system::MillisecondsUntil(deadline);
    if (wait_ms == 0) break;
    pollfd input{.fd = settings_.fd, .events = POLLIN, .revents = 0};
    ::poll(&input, 1, wait_ms);
    std::size_t before = pending_.size();
    ReadAvailable();
    // A poll cut short by a signal brings no bytes, yet the wait goes on while time remains.
    if (pending_.size() == before && system::MillisecondsUntil(deadline) == 0) break;
    decoded = DecodeKey(pending_, true, settings_.utf8);
  }
  // With no more bytes expected, a lone ESC becomes Escape and ESC [ an unknown extended key.
  // Either takes at least one byte, so pending_ shrinks.
  if (decoded.length == 0) decoded = DecodeKey(pending_, false, settings_.utf8);
  pending_.erase(0, decoded.length);
  return decoded.key;
}

}  // namespace kv::console
