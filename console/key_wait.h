// What both console back ends do alike around their keys: the program's input taken from the
// terminal and given back as found, the caught signals taken with a termination request first,
// the wait for a key (poll on the input, the caught signals and a watched preview's reload), and
// the pause that signals still cut into. No wait spins: each is one poll() without a timeout, or
// with the pause's.
#pragma once

#include <termios.h>

#include <functional>
#include <string_view>
#include <vector>

#include "console/key_reader.h"
#include "console/signals.h"

namespace kv::console {

/// The input in the program's modes (ProgramModes) while a back end runs, when it is a terminal;
/// any other input (a file, a pipe of keys) is left alone.
class ProgramInput {
 public:
  /// Reads the modes of `fd`; is_terminal() is false where it is no terminal or they cannot be
  /// read.
  explicit ProgramInput(int fd);
  bool is_terminal() const { return is_terminal_; }
  const termios& found_modes() const { return found_; }
  /// The program's modes, at once (TCSANOW: never waiting for the output to drain).
  void Take() const;
  /// The modes as found, at once.
  void GiveBack() const;

 private:
  int fd_;
  bool is_terminal_ = false;
  termios found_{};
  termios program_{};
};

/// The signals caught since the last call, in order; a termination request among them is
/// thrown as TerminalSignalled before any other is acted on.
std::vector<int> TakeSignals(SignalCatcher& catcher);

/// What a run that ends because nobody reads its output says.
inline constexpr std::string_view kOutputClosed = "the output was closed: nobody reads it";

/// Waits until a byte of the input waits to be taken as a key. `handle_signals` acts on the
/// caught signals first, and again at every wake-up. The end of the input throws InputEnded with
/// `ended`, and so does an output (`output_fd`) that nobody reads any more, found without
/// writing (system::OutputGone), with kOutputClosed; a reload descriptor (>= 0) ready while the
/// input is not throws ReloadRequested.
void AwaitInput(KeyReader& keys, const SignalCatcher& catcher, int reload_fd,
                const std::function<void()>& handle_signals, std::string_view ended, int output_fd);

/// The pause: `delay_ms` (0 when below) spent in poll() on the caught signals, `handle_signals`
/// acting on each as it comes.
void HoldFor(int delay_ms, const SignalCatcher& catcher,
             const std::function<void()>& handle_signals);

}  // namespace kv::console
