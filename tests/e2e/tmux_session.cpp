/*
 * Drives a terminal program inside a private tmux server and observes it through screen captures,
 * files in the session directory and /proc. Each tmux request goes through RunCommand, which forks
 * a client, collects its output and enforces a deadline. Start must come first, since it writes
 * the scripts that leave the pid, exit status and terminal modes in that directory; Pid,
 * WaitForExit and WaitForKeyWait then poll for those results. Nothing here is notified of a
 * change: waiting means retrying a condition through WaitUntil.
 */
#include "tests/e2e/tmux_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kv::e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPollMs = 15;

// Single quotes keep the shell from expanding anything, so only a quote itself needs care: close,
// add an escaped quote, reopen. For example, it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

// Everything that allocates happens here, before the fork, so the child only has to use finished
// arrays.
ProgramToStart::ProgramToStart(const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment)
    : arguments_(arguments) {
  for (char** variable = environ; *variable != nullptr; ++variable) {
    std::string entry = *variable;
    // An inherited entry is dropped when the caller overrides its name; otherwise the child would
    // receive two values for one variable.
    if (!environment.contains(entry.substr(0, entry.find('=')))) variables_.push_back(entry);
  }
  for (const auto& [name, value] : environment) variables_.push_back(name + "=" + value);
  // Pointers are taken only once the vector is complete, because a later push_back could move the
  // strings and leave them dangling. The same holds for the arguments below.
  for (std::string& variable : variables_) envp_.push_back(variable.data());
  envp_.push_back(nullptr);
  for (std::string& argument : arguments_) argv_.push_back(argument.data());
  argv_.push_back(nullptr);
}

// Returns to no caller: if the exec fails, the child leaves with 127, the shell's code for a
// command not found. _exit avoids flushing stdio buffers copied from the parent.
void ProgramToStart::Exec() {
  ::execvpe(argv_[0], argv_.data(), envp_.data());
  ::_exit(127);
}

CommandResult RunCommand(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, int timeout_ms) {
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec removes the original pipe ends from the program; the dup2 copies on 1 and 2 do
  // not inherit the flag and stay open.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2 failed");
  }
  ProgramToStart program(arguments, environment);
  pid_t child = ::fork();
  if (child == 0) {
    int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    program.Exec();
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  CommandResult result;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // Both pipes are watched together, so a child that fills one of them cannot block while the
  // parent waits on the other.
  pollfd fds[2] = {{.fd = out_pipe[0], .events = POLLIN, .revents = 0},
                   {.fd = err_pipe[0], .events = POLLIN, .revents = 0}};
  int open_pipes = 2;
  while (open_pipes > 0) {
    // The remaining time is recomputed each round, so steady output cannot extend the deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      ::kill(child, SIGKILL);
      break;
    }
    // A timeout or an interrupted poll goes back to the deadline check above.
    if (::poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        ::close(fds[i].fd);
        // poll ignores negative descriptors, and the cleanup loop below uses the same mark to
        // avoid closing twice.
        fds[i].fd = -1;
        --open_pipes;
        continue;
      }
      (i == 0 ? result.output : result.errors).append(buffer, static_cast<std::size_t>(got));
    }
  }
  for (pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Death by signal is reported as a shell would: a child killed at the deadline gives 128 + 9 =
  // 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// The condition is tested before the clock, so it runs at least once even with a zero timeout, and
// once more after the last sleep.
bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

bool TmuxAvailable() {
  return RunCommand({"tmux", "-V"}, {}, 5000).status == 0;
}

TmuxSession::TmuxSession(fs::path directory) : directory_(std::move(directory)) {
  static std::atomic<int> counter{0};
  // The pid separates concurrent test processes and the counter separates sessions within one, so
  // no two share a server.
  socket_ = "kvhelp-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

TmuxSession::~TmuxSession() {
  if (started_) Tmux({"kill-server"});
}

std::string TmuxSession::Tmux(const std::vector<std::string>& arguments) {
  // The private socket name and empty configuration keep the user's own tmux server and settings
  // out of the tests. Only standard output is returned; the exit status is dropped.
  std::vector<std::string> command = {"tmux", "-u", "-L", socket_, "-f", "/dev/null"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunCommand(command, {{"LC_ALL", "C.UTF-8"}}, 5000).output;
}

void TmuxSession::Start(const std::vector<std::string>& arguments,
                        const std::map<std::string, std::string>& environment, int columns,
                        int rows) {
  // The pane runs this script: the terminal's modes are taken before and after kvhelp, whose
  // pid and exit status are kept; the pane then stays open until the server is killed.
  std::ofstream script(directory_ / "run.sh");
  // Result files are written under a .part name and then renamed, so a waiter that sees the final
  // name reads complete content. The trap keeps Ctrl-C from ending the script, yet a caught signal
  // returns to its default in the executed program. The inner sh records its own pid, which exec
  // preserves. stty.after comes last, so its presence implies that status exists.
  script << "#!/bin/sh\n"
         << "trap : INT QUIT\n"
         << "stty -g > stty.before\n"
         << "sh -c 'echo $$ > kvhelp.pid.part && mv kvhelp.pid.part kvhelp.pid && exec \"$@\"' "
            "kvhelp \"$@\" 2> stderr.txt\n"
         << "echo $? > status.part && mv status.part status\n"
         << "stty -g > stty.after.part && mv stty.after.part stty.after\n"
         << "exec sleep 120\n";
  script.close();
  fs::permissions(directory_ / "run.sh", fs::perms::owner_all);
  // As a job of an interactive shell, kvhelp must be the job's own process, so that the shell
  // sees it stop only once it has given the terminal back: this script ends in kvhelp by exec,
  // and WaitForExit has the shell write the status and the modes once the job has ended.
  std::ofstream job(directory_ / "job.sh");
  job << "#!/bin/sh\n"
      << "stty -g > stty.before\n"
      << "echo $$ > kvhelp.pid.part && mv kvhelp.pid.part kvhelp.pid\n"
      << "exec \"$@\" 2> stderr.txt\n";
  job.close();
  fs::permissions(directory_ / "job.sh", fs::perms::owner_all);
  std::string command = "cd " + Quote(directory_.string()) + " && exec env";
  for (const auto& [name, value] : environment) command += " " + Quote(name + "=" + value);
  std::string run = interactive_shell_ ? "./job.sh" : "./run.sh";
  for (const std::string& argument : arguments) run += " " + Quote(argument);
  if (interactive_shell_) {
    command += " PS1='$ ' ENV= sh -i";
  } else {
    command += " " + run;
  }
  Tmux({"new-session", "-d", "-s", "e2e", "-x", std::to_string(columns), "-y", std::to_string(rows),
        command});
  started_ = true;
  if (interactive_shell_) {
    // The prompt set through PS1 shows that the shell is ready to read the command line.
    WaitUntil([&] { return Screen().find('$') != std::string::npos; });
    SendLiteral(run);
    SendKey("Enter");
  }
}

std::vector<std::string> TmuxSession::Rows() {
  std::vector<std::string> rows;
  std::istringstream text(Tmux({"capture-pane", "-p", "-t", "e2e"}));
  for (std::string row; std::getline(text, row);) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rows.push_back(row);
  }
  return rows;
}

std::string TmuxSession::Screen() {
  std::string screen;
  for (const std::string& row : Rows()) screen += row + "\n";
  return screen;
}

std::string TmuxSession::ScreenWithAttributes() {
  return Tmux({"capture-pane", "-p", "-e", "-t", "e2e"});
}

bool TmuxSession::WaitForText(const std::string& text, int timeout_ms) {
  return WaitUntil([&] { return Screen().find(text) != std::string::npos; }, timeout_ms);
}

// tmux looks up key names here, so "Enter" presses the key, whereas SendLiteral would type its
// five letters.
void TmuxSession::SendKey(const std::string& key) {
  Tmux({"send-keys", "-t", "e2e", key});
}

void TmuxSession::SendLiteral(const std::string& text) {
  Tmux({"send-keys", "-t", "e2e", "-l", text});
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> command = {"send-keys", "-t", "e2e"};
  command.insert(command.end(), keys.begin(), keys.end());
  Tmux(command);
}

void TmuxSession::Resize(int columns, int rows) {
  Tmux({"resize-window", "-t", "e2e", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string TmuxSession::Format(const std::string& format) {
  std::string value = Tmux({"display-message", "-p", "-t", "e2e", format});
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

std::optional<int> TmuxSession::WaitForExit(int timeout_ms) {
  fs::path status = directory_ / "status";
  // Once stty.after exists, a repeated call skips typing the commands again and just reads the
  // stored status.
  if (interactive_shell_ && !fs::exists(directory_ / "stty.after")) {
    // The job (kvhelp, or the host it became) has ended once its process is gone; then the
    // shell, reading again, writes what run.sh writes.
    const int pid = Pid();
    // Signal 0 delivers nothing and only probes the pid. A stopped job, or one the shell has not
    // yet reaped, still counts as present.
    if (pid <= 0 || !WaitUntil([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }, timeout_ms)) {
      return std::nullopt;
    }
    SendLiteral(
        "echo $? > status.part && mv status.part status && stty -g > stty.after.part && "
        "mv stty.after.part stty.after");
    SendKey("Enter");
  }
  if (!WaitUntil([&] { return fs::exists(directory_ / "stty.after"); }, timeout_ms)) {
    return std::nullopt;
  }
  return std::stoi(ReadFile(status));
}

// Waits for the script to publish the pid, and gives -1 if it does not appear in time.
int TmuxSession::Pid() {
  fs::path pid = directory_ / "kvhelp.pid";
  if (!WaitUntil([&] { return fs::exists(pid); })) return -1;
  return std::stoi(ReadFile(pid));
}

bool TmuxSession::WaitForKeyWait(int timeout_ms) {
  const int pid = Pid();
  if (pid <= 0) return false;
  const std::string proc = "/proc/" + std::to_string(pid);
  return WaitUntil(
      [&] {
        // "NUMBER ARG1 ARG2 ARG3 ...": poll(fds, count, -1), or ppoll(fds, count, NULL, ...)
        // where the C library makes poll of it, is the wait for a key.
        std::istringstream call(ReadFile(proc + "/syscall"));
        std::string number, fds, count, timeout;
        // A running process shows just the word "running", so the four fields cannot be read and
        // the check falls through to the process state.
        if (call >> number >> fds >> count >> timeout) {
#ifdef SYS_poll
          if (number == std::to_string(SYS_poll)) {
            // The -1 timeout may appear as 32 bits or sign-extended to 64. A finite timeout such
            // as 0x64 does not count as waiting for a key.
            return timeout == "0xffffffff" || timeout == "0xffffffffffffffff";
          }
#endif
          return number == std::to_string(SYS_ppoll) && timeout == "0x0";
        }
        // No system call shown: asleep is the best sign there is.
        const std::string stat = ReadFile(proc + "/stat");
        // The process name may itself contain spaces or parentheses, so the search starts from the
        // last one. In "812 (kvhelp) S" it is at index 11 and the state letter at 13.
        const std::size_t after_name = stat.rfind(')');
        return after_name != std::string::npos && after_name + 2 < stat.size() &&
               stat[after_name + 2] == 'S';
      },
      timeout_ms);
}

}  // namespace kv::e2e
