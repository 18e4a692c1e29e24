/*
 * Runs a program in a pseudo-terminal and stands in for the person at it: sends keys, collects
 * what is printed, reports the exit. The constructor starts the child with standard error going to
 * stderr.txt in the given directory. Nothing reads in the background: output_ grows only while
 * WaitFor, Send or WaitForExit calls ReadSome. Searches and marks are positions in that output
 * with line-end carriage returns dropped, and seen_ moves past each match. status_ is set once the
 * child is reaped; WaitForExit and the destructor then leave the pid alone.
 */
#include "tests/e2e/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

extern char** environ;

namespace kv::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Stops at 0, because poll takes a negative timeout as waiting forever.
int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Undoes ONLCR, which sends "\n" as "\r\n"; other carriage returns stay. Output cut between the
// two keeps its length when the rest comes ("a\r", then "a\n"), so positions taken earlier still
// hold.
std::string WithoutCarriageReturns(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    plain += text[i];
  }
  return plain;
}

}  // namespace

PtySession::PtySession(const std::vector<std::string>& arguments,
                       const EnvironmentChanges& environment,
                       const std::filesystem::path& directory) {
  // Everything the child needs is made before the fork.
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    std::string entry = *variable;
    // A name in `environment` is dropped here whether it gets a new value below or, with nullopt,
    // is to be unset.
    if (!environment.contains(entry.substr(0, entry.find('=')))) variables.push_back(entry);
  }
  for (const auto& [name, value] : environment) {
    if (value) variables.push_back(name + "=" + *value);
  }
  // argv and envp point into these strings, so neither vector of strings may change before the
  // exec.
  std::vector<std::string> argument_copies = arguments;
  std::vector<char*> argv;
  std::vector<char*> envp;
  for (std::string& argument : argument_copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const std::string where = directory.string();
  const std::string errors = (directory / "stderr.txt").string();
  int errors_fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (errors_fd < 0) throw std::runtime_error("cannot create " + errors);

  // The modes of a fresh terminal, named here so that the test can tell they came back.
  termios modes{};
  modes.c_iflag = ICRNL | IXON | IUTF8;
  modes.c_oflag = OPOST | ONLCR;
  modes.c_cflag = CS8 | CREAD | B38400;
  modes.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
  modes.c_cc[VINTR] = 3;
  modes.c_cc[VQUIT] = 28;
  modes.c_cc[VERASE] = 127;
  modes.c_cc[VKILL] = 21;
  modes.c_cc[VEOF] = 4;
  modes.c_cc[VSUSP] = 26;
  modes.c_cc[VMIN] = 1;
  modes_at_start_ = modes;
  winsize size{.ws_row = 25, .ws_col = 80, .ws_xpixel = 0, .ws_ypixel = 0};
  pid_ = ::forkpty(&master_, nullptr, &modes, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    // _exit, not exit: the child must not flush buffers or run exit handlers copied from the test
    // process.
    if (::chdir(where.c_str()) != 0) ::_exit(126);
    ::dup2(errors_fd, STDERR_FILENO);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(errors_fd);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
}

PtySession::~PtySession() {
  // Once status_ is set the pid may belong to another process, so only an unreaped child is
  // killed.
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

// Waits up to wait_ms for the first bytes, then takes all there are. True also when nothing came;
// false only once the terminal is closed.
bool PtySession::ReadSome(int wait_ms) {
  if (closed_) return false;
  pollfd ready{.fd = master_, .events = POLLIN, .revents = 0};
  if (::poll(&ready, 1, wait_ms) <= 0) return true;
  for (;;) {
    char bytes[4096];
    ssize_t got = ::read(master_, bytes, sizeof bytes);
    if (got > 0) {
      output_.append(bytes, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    closed_ = true;  // EIO: every holder of the terminal's other side has closed it
    return false;
  }
}

bool PtySession::WaitFor(const std::string& text, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::string seen = Text();
    std::size_t found = seen.find(text, seen_);
    if (found != std::string::npos) {
      seen_ = found + text.size();
      return true;
    }
    int left = MillisecondsLeft(deadline);
    if (left == 0 || !ReadSome(left)) {
      // The read that met the close may have added the last bytes first, so they are searched too.
      if (closed_) {
        seen = Text();
        found = seen.find(text, seen_);
        if (found != std::string::npos) {
          seen_ = found + text.size();
          return true;
        }
      }
      return false;
    }
  }
}

void PtySession::Send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t done = ::write(master_, bytes.data() + sent, bytes.size() - sent);
    if (done < 0 && errno == EINTR) continue;
    // The terminal's input is full: reading output lets a child blocked on writing go on and take
    // keys.
    if (done < 0 && errno == EAGAIN) {
      ReadSome(10);
      continue;
    }
    if (done <= 0) return;
    sent += static_cast<std::size_t>(done);
  }
}

std::optional<int> PtySession::WaitForExit(int timeout_ms) {
  if (status_) return status_;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Reads in short turns while waiting, since a child blocked on a full terminal would never
    // exit.
    ReadSome(std::min(MillisecondsLeft(deadline), 20));
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // Output can still be on its way after the exit: read until the terminal closes or stays
      // quiet for 50 ms.
      while (ReadSome(0) && !closed_) {
        pollfd ready{.fd = master_, .events = POLLIN, .revents = 0};
        if (::poll(&ready, 1, 50) <= 0) break;
      }
      // A death by signal is given as a shell gives it: SIGTERM, 15, becomes 143.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    if (MillisecondsLeft(deadline) == 0) return std::nullopt;
  }
}

std::string PtySession::Text() const {
  return WithoutCarriageReturns(output_);
}

std::string PtySession::TextSince(std::size_t mark) const {
  std::string text = Text();
  return mark < text.size() ? text.substr(mark) : std::string();
}

termios PtySession::Modes() const {
  termios modes{};
  ::tcgetattr(master_, &modes);
  return modes;
}

}  // namespace kv::e2e
