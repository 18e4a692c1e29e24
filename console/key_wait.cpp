#include "console/key_wait.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "console/requests.h"
#include "pc/text_console.h"
#include "system/deadline.h"
#include "system/io.h"

namespace kv::console {

ProgramInput::ProgramInput(int fd) : fd_(fd) {
  // Reading the modes is what tells a terminal (isatty reads them too).
  is_terminal_ = ::tcgetattr(fd, &found_) == 0;
  if (is_terminal_) program_ = ProgramModes(found_);
}

void ProgramInput::Take() const {
  if (is_terminal_) ::tcsetattr(fd_, TCSANOW, &program_);
}

void ProgramInput::GiveBack() const {
  if (is_terminal_) ::tcsetattr(fd_, TCSANOW, &found_);
}

std::vector<int> TakeSignals(SignalCatcher& catcher) {
  std::vector<int> caught = catcher.Take();
  const auto end = std::find_if(caught.begin(), caught.end(), IsEndSignal);
  if (end != caught.end()) throw TerminalSignalled(*end);
  return caught;
}

void AwaitInput(KeyReader& keys, const SignalCatcher& catcher, int reload_fd,
                const std::function<void()>& handle_signals, std::string_view ended,
                int output_fd) {
  // Coming in with nothing read ahead, the wait itself tells whether anything is at hand: a
  // key waiting, the input's end or the output's come back from it at once, to be looked at
  // below, so the first pass need not ask the same without waiting.
  bool look_first = keys.HasBytes() || keys.Ended();
  for (;;) {
    handle_signals();
    if (look_first) {
      keys.ReadAvailable();
      if (keys.Ended() && !keys.HasBytes()) throw pc::InputEnded(std::string(ended));
      // An output that nobody reads any more ends the run even while no key brings anything
      // to write to it.
      if (system::OutputGone(output_fd)) throw pc::InputEnded(std::string(kOutputClosed));
      if (keys.HasBytes()) return;
    }
    look_first = true;
    // The output is waited on for its end alone (POLLERR, POLLHUP: no event asked for).
    pollfd waits[4] = {{.fd = keys.fd(), .events = POLLIN, .revents = 0},
                       {.fd = catcher.wake_fd(), .events = POLLIN, .revents = 0},
                       {.fd = output_fd, .events = 0, .revents = 0},
                       {.fd = reload_fd, .events = POLLIN, .revents = 0}};
    ::poll(waits, reload_fd < 0 ? 3 : 4, -1);
    if ((waits[3].revents & POLLIN) != 0 && (waits[0].revents & POLLIN) == 0) {
      throw ReloadRequested();
    }
  }
}

void HoldFor(int delay_ms, const SignalCatcher& catcher,
             const std::function<void()>& handle_signals) {
  const auto deadline =
      system::SteadyClock::now() + std::chrono::milliseconds(std::max(delay_ms, 0));
  for (;;) {
    handle_signals();
    const int wait_ms = system::MillisecondsUntil(deadline);
    if (wait_ms == 0) return;
    pollfd wake{.fd = catcher.wake_fd(), .events = POLLIN, .revents = 0};
    ::poll(&wake, 1, wait_ms);
  }
}

}  // namespace kv::console
