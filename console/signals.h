// The signals the terminal back end answers, caught without doing any work in the handler:
// each one is written to a self-pipe that the back end's waits poll alongside the keyboard.
// A crash signal is the one exception: its handler puts the terminal modes back and leaves
// the alternate screen at once (async-signal-safe calls only, and a write that never waits for
// a terminal nobody reads), then lets the signal end the process as it would have. One catcher
// at a time; it puts back the dispositions it found.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

namespace kv::console {

class SignalCatcher {
 public:
  SignalCatcher();  // throws std::system_error when the pipe or a handler cannot be set up
  ~SignalCatcher() { Uninstall(); }
  SignalCatcher(const SignalCatcher&) = delete;
  SignalCatcher& operator=(const SignalCatcher&) = delete;

  // The descriptor that becomes readable when a signal has been caught.
  int wake_fd() const;
  // The signals caught since the last call, in order.
  std::vector<int> Take();
  // The first termination request (IsEndSignal) caught and not yet taken, or 0. Signals it
  // reads on the way are held for the next Take, in order.
  int PendingEnd();

  // What a crash gives back: these terminal modes, and these bytes written to the terminal.
  // Standard output's file status flags are read here too (output_flags).
  void SetCrashRestore(const termios& modes, const std::string& bytes);
  /// Standard output's file status flags as read by SetCrashRestore and again after every stop
  /// (the shell may change them meanwhile), or -1 before SetCrashRestore or where unreadable.
  int output_flags() const { return output_flags_; }

  // Lets one signal take its default action for a moment (suspending), then catches it again.
  void RaiseWithDefault(int signal_number);

  // Puts back every disposition found at construction. Safe to call more than once.
  void Uninstall();

 private:
  void Drain();
  void ReadOutputFlags();

  bool installed_ = false;
  int output_flags_ = -1;
  std::vector<int> held_;  // read from the pipe by PendingEnd, not yet taken
};

// How a write beside the catcher ended.
struct WriteOutcome {
  int end_signal = 0;   // the termination request that cut it short, or 0
  bool failed = false;  // the output takes nothing more (a closed pipe, a terminal hung up)
};

// Writes `bytes` to `fd` without ever blocking in write(2), so that no output (a terminal or a
// log nobody reads) can hold a termination request up: the descriptor is non-blocking for the
// moment (standard output's flags known to the catcher are not read again: no other process
// writes to the terminal while help is shown), and room is waited for with poll() beside the
// catcher's pipe, unless `wait_for_room`
// is false (then what the output does not take at once is dropped). A termination request
// seen while waiting ends the write, and stays pending for the next Take.
WriteOutcome WriteBeside(SignalCatcher& catcher, int fd, std::string_view bytes,
                         bool wait_for_room);

// A termination request (a logout, a shutdown, a supervisor), a hang-up or a quit: the signals
// that end the run, not the user asking for the host.
bool IsEndSignal(int signal_number);

// Ends the process by `signal_number` with its default action, as if never caught.
[[noreturn]] void EndBySignal(int signal_number);

}  // namespace kv::console
