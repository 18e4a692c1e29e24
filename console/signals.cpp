#include "console/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>
#include <utility>

#include "system/io.h"

namespace kv::console {

namespace {

// Signals turned into events for the waits: resize, leave (interrupt), end (termination,
// hang-up, quit), suspend and continue.
constexpr std::array kEventSignals = {SIGWINCH, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
// Signals that mean a crash: the terminal is given back from the handler itself.
constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

int g_pipe[2] = {-1, -1};
// Set by a handler before it writes to the pipe, cleared before the pipe is drained: a drain
// with nothing caught since the last one reads nothing.
volatile sig_atomic_t g_caught = 0;
struct sigaction g_previous[NSIG];

// The crash restore, filled in before the crash handlers can run.
termios g_crash_modes{};
volatile sig_atomic_t g_have_crash_modes = 0;
int g_crash_output_flags = 0;  // standard output's file status flags as found
char g_crash_bytes[256];
volatile sig_atomic_t g_crash_length = 0;

void OnEventSignal(int signal_number) {
  int saved_errno = errno;
  auto byte = static_cast<unsigned char>(signal_number);
  g_caught = 1;
  [[maybe_unused]] ssize_t written = ::write(g_pipe[1], &byte, 1);  // a full pipe drops it
  errno = saved_errno;
}

void OnCrashSignal(int signal_number) {
  if (g_have_crash_modes) {
    // What the terminal takes at once: a terminal nobody reads must not hold the crash up.
    ::fcntl(STDOUT_FILENO, F_SETFL, g_crash_output_flags | O_NONBLOCK);
    if (g_crash_length > 0) {
      [[maybe_unused]] ssize_t written =
          ::write(STDOUT_FILENO, g_crash_bytes, static_cast<std::size_t>(g_crash_length));
    }
    ::fcntl(STDOUT_FILENO, F_SETFL, g_crash_output_flags);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_crash_modes);
  }
  // SA_RESETHAND has put the default action back; SA_NODEFER lets it act at once.
  ::raise(signal_number);
}

void Install(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  if (::sigaction(signal_number, &action, &g_previous[signal_number]) != 0) {
    throw std::system_error(errno, std::generic_category(), "sigaction");
  }
}

void MakePipe() {
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  g_caught = 0;
}

}  // namespace

SignalCatcher::SignalCatcher() {
  MakePipe();
  installed_ = true;
  for (int signal_number : kEventSignals) Install(signal_number, OnEventSignal, SA_RESTART);
  for (int signal_number : kCrashSignals) {
    Install(signal_number, OnCrashSignal, SA_RESETHAND | SA_NODEFER);
  }
  sigset_t wanted;
  sigemptyset(&wanted);
  for (int signal_number : kEventSignals) sigaddset(&wanted, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &wanted, nullptr);
}

int SignalCatcher::wake_fd() const {
  return g_pipe[0];
}

void SignalCatcher::Drain() {
  if (g_caught == 0) return;
  g_caught = 0;
  unsigned char bytes[64];
  for (;;) {
    ssize_t got = system::ReadOnce(g_pipe[0], bytes, sizeof bytes);
    if (got <= 0) break;  // empty (the pipe does not block) or failed
    for (ssize_t i = 0; i < got; ++i) {
      held_.push_back(bytes[i]);
      if (bytes[i] == SIGCONT && output_flags_ >= 0) ReadOutputFlags();
    }
  }
}

void SignalCatcher::ReadOutputFlags() {
  output_flags_ = ::fcntl(STDOUT_FILENO, F_GETFL);
  g_crash_output_flags = output_flags_ < 0 ? 0 : output_flags_;
}

std::vector<int> SignalCatcher::Take() {
  Drain();
  return std::exchange(held_, {});
}

int SignalCatcher::PendingEnd() {
  Drain();
  auto end = std::find_if(held_.begin(), held_.end(), IsEndSignal);
  return end == held_.end() ? 0 : *end;
}

void SignalCatcher::SetCrashRestore(const termios& modes, const std::string& bytes) {
  g_have_crash_modes = 0;
  g_crash_length = 0;
  g_crash_modes = modes;
  ReadOutputFlags();
  std::size_t length = std::min(bytes.size(), sizeof g_crash_bytes);
  std::memcpy(g_crash_bytes, bytes.data(), length);
  g_crash_length = static_cast<sig_atomic_t>(length);
  g_have_crash_modes = 1;
}

void SignalCatcher::RaiseWithDefault(int signal_number) {
  struct sigaction ours {};
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal_number, &fallback, &ours);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  ::raise(signal_number);  // for a stop signal, returns once continued
  ::sigaction(signal_number, &ours, nullptr);
  if (output_flags_ >= 0) ReadOutputFlags();
}

void SignalCatcher::Uninstall() {
  if (!installed_) return;
  installed_ = false;
  g_have_crash_modes = 0;
  g_crash_length = 0;
  for (int signal_number : kEventSignals)
    ::sigaction(signal_number, &g_previous[signal_number], nullptr);
  for (int signal_number : kCrashSignals)
    ::sigaction(signal_number, &g_previous[signal_number], nullptr);
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

WriteOutcome WriteBeside(SignalCatcher& catcher, int fd, std::string_view bytes,
                         bool wait_for_room) {
  const int flags = fd == STDOUT_FILENO && catcher.output_flags() >= 0 ? catcher.output_flags()
                                                                       : ::fcntl(fd, F_GETFL);
  const bool toggle = flags >= 0 && (flags & O_NONBLOCK) == 0;
  if (toggle) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  WriteOutcome outcome;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
      continue;
    }
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      outcome.failed = true;
      break;
    }
    if (!wait_for_room) break;
    outcome.end_signal = catcher.PendingEnd();
    if (outcome.end_signal != 0) break;
    pollfd waits[2] = {{.fd = fd, .events = POLLOUT, .revents = 0},
                       {.fd = catcher.wake_fd(), .events = POLLIN, .revents = 0}};
    ::poll(waits, 2, -1);
  }
  if (toggle) ::fcntl(fd, F_SETFL, flags);
  return outcome;
}

bool IsEndSignal(int signal_number) {
  return signal_number == SIGTERM || signal_number == SIGHUP || signal_number == SIGQUIT;
}

void EndBySignal(int signal_number) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal_number, &fallback, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);  // a signal whose default is to be ignored
}

}  // namespace kv::console
