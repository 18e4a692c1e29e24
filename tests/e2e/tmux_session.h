// Running kvhelp for the end-to-end tests: a command run to its end with its output, and a
// tmux session on a private server (its own socket, killed at the end) in which kvhelp runs
// in a pane of 80 x 25, typed at with send-keys and read with capture-pane. Every wait polls
// with a deadline, so a test that goes wrong fails instead of hanging.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kv::e2e {

struct CommandResult {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string output;
  std::string errors;
};

// A program to start without a shell: its arguments, and our environment with `environment`
// added, made ready before the fork, so that the child only has to call Exec.
class ProgramToStart {
 public:
  ProgramToStart(const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment);
  // Replaces the process with the program (looked for on PATH); exits with 127 if it cannot.
  [[noreturn]] void Exec();

 private:
  std::vector<std::string> arguments_;
  std::vector<std::string> variables_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// Runs `arguments` (no shell) with `environment` added to ours and standard input from
// /dev/null; gives up (killing it) after `timeout_ms`.
CommandResult RunCommand(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment = {},
                         int timeout_ms = 10000);

// Polls `done` every few milliseconds until it holds or `timeout_ms` passes.
bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 5000);

using kv::testing::ReadFile;

bool TmuxAvailable();

class TmuxSession {
 public:
  // `directory` holds the run: kvhelp runs there, and leaves there stty.before, stty.after,
  // status (its exit status), stderr.txt and kvhelp.pid.
  explicit TmuxSession(std::filesystem::path directory);
  ~TmuxSession();

  // Starts kvhelp with `arguments` in a pane of `columns` x `rows`, with `environment` set.
  void Start(const std::vector<std::string>& arguments,
             const std::map<std::string, std::string>& environment, int columns = 80,
             int rows = 25);

  // From now on Start runs kvhelp as a job of an interactive shell (sh -i, with job control)
  // in the pane, typing its command there, so that Ctrl-Z stops it and "fg" continues it.
  void UseInteractiveShell() { interactive_shell_ = true; }

  // The pane's rows as text (trailing blanks removed), or with colours and attributes.
  std::vector<std::string> Rows();
  std::string Screen();
  std::string ScreenWithAttributes();
  // Waits until the screen holds `text`; false at the deadline.
  bool WaitForText(const std::string& text, int timeout_ms = 5000);

  // tmux key names ("Escape", "Enter", "Space", "C-c") or literal text.
  void SendKey(const std::string& key);
  void SendLiteral(const std::string& text);
  // Several keys in one send-keys: they reach kvhelp together, as keys typed ahead do.
  void SendKeys(const std::vector<std::string>& keys);
  void Resize(int columns, int rows);
  // A tmux format of the pane, e.g. "#{alternate_on}".
  std::string Format(const std::string& format);

  // Waits for kvhelp (or the host it chained to) to end; its exit status, or nothing.
  std::optional<int> WaitForExit(int timeout_ms = 5000);
  int Pid();
  // Waits until kvhelp sits in its key wait (poll with no timeout), that is, after the screen
  // is drawn and the keys typed ahead before it were thrown away: a key sent then is read, not
  // flushed. Where the kernel does not show the system call, waits until it sleeps. False at
  // the deadline.
  bool WaitForKeyWait(int timeout_ms = 5000);

 private:
  std::string Tmux(const std::vector<std::string>& arguments);
  std::filesystem::path directory_;
  std::string socket_;
  bool started_ = false;
  bool interactive_shell_ = false;
};

}  // namespace kv::e2e
