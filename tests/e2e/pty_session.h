// One program run in a pseudo-terminal of its own (forkpty), with no terminal emulator between
// it and the test: what it writes arrives as the bytes it wrote (the line discipline turning
// each line end into a carriage return and a line end), and what the test sends arrives as
// typed. Standard error goes to a file of the run's directory, apart from the output. Every
// wait has a deadline and the program is killed when the session ends, so a test that goes
// wrong fails instead of hanging.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kv::e2e {

// Variables to set (a value) or to remove (none) from our environment for the program.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

class PtySession {
 public:
  // Starts `arguments` (no shell, looked for on PATH) in `directory`, in a terminal of 80 x 25
  // in the modes of a fresh terminal, its standard error in `directory`/stderr.txt.
  PtySession(const std::vector<std::string>& arguments, const EnvironmentChanges& environment,
             const std::filesystem::path& directory);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Waits until the output, after what earlier waits matched, holds `text`; then later waits
  // look after it. False at the deadline.
  bool WaitFor(const std::string& text, int timeout_ms = 5000);
  void Send(const std::string& bytes);
  // Reads until the program (or the program it became) ends; its exit status, or 128 + the
  // signal that ended it; nothing at the deadline.
  std::optional<int> WaitForExit(int timeout_ms = 5000);
  pid_t pid() const { return pid_; }

  // Everything written so far, as written; and as lines, the carriage returns of the line
  // discipline taken out.
  const std::string& output() const { return output_; }
  std::string Text() const;
  // The text after the end of the last match before this one (from `mark`, a Mark()).
  std::size_t Mark() const { return seen_; }
  std::string TextSince(std::size_t mark) const;
  // The terminal's modes now, and as they were given at the start.
  termios Modes() const;
  const termios& modes_at_start() const { return modes_at_start_; }

 private:
  // Reads what is there, waiting up to `wait_ms`; false once the terminal is closed.
  bool ReadSome(int wait_ms);
  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string output_;
  std::size_t seen_ = 0;
  termios modes_at_start_{};
  bool closed_ = false;
};

}  // namespace kv::e2e
