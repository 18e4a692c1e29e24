// What a key read or a key wait of either console back end raises beside the keys: a
// termination request (a signal that ends the run without the host), and the reload of a
// watched preview's help set. Neither is caught by the viewer; both pass out of its run.
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>

namespace kv::console {

// A termination, hang-up or quit signal arrived: the run ends without chaining, the signal
// re-raised.
class TerminalSignalled : public std::runtime_error {
 public:
  explicit TerminalSignalled(int signal_number)
      : std::runtime_error(std::string("ended by signal ") + ::strsignal(signal_number)),
        signal_number_(signal_number) {}
  int signal_number() const { return signal_number_; }

 private:
  int signal_number_;
};

// The reload descriptor became ready during a key wait: the run is to start again on new help
// files, on the same device, which keeps the terminal.
class ReloadRequested : public std::runtime_error {
 public:
  ReloadRequested() : std::runtime_error("the help files changed") {}
};

}  // namespace kv::console
