/*
 * Replaces the process by exec: the argument and environment vectors are built first, then the
 * prepare hook, the flush, the signal reset and the descriptor marking run in that order, and code
 * after execve is reached only when it failed.
 */
#include "pc/chain.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace kv::pc {

namespace {
void ResetSignals() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    std::signal(signal_number, SIG_DFL);  // fails harmlessly for SIGKILL, SIGSTOP and gaps
  }
}

void MarkDescriptorsCloseOnExec() {
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  long highest = ::sysconf(_SC_OPEN_MAX);
  // sysconf gives -1 for no fixed limit; the cap bounds the loop either way.
  if (highest < 0 || highest > 65536) highest = 65536;
  for (int fd = 3; fd < highest; ++fd) {
    int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}
}  // namespace

void ExecChain::ChainTo(std::string_view, const std::filesystem::path& handover_path) {
  std::string host = host_path_.string();
  std::string handover = handover_path.string();
  std::string handover_variable = "KV_HANDOVER=" + handover;

  std::vector<char*> environment;
  for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
    // An inherited KV_HANDOVER is left out, else the host could find the old value first.
    if (std::strncmp(*variable, "KV_HANDOVER=", 12) != 0) environment.push_back(*variable);
  }
  environment.push_back(handover_variable.data());
  environment.push_back(nullptr);
  std::vector<char*> arguments = {host.data(), handover.data(), nullptr};

  if (prepare_) prepare_();
  // Stream buffers live in memory that exec discards, so unwritten output would be lost.
  std::fflush(nullptr);  // the C++ standard streams write through C's, synchronised with them
  ResetSignals();
  MarkDescriptorsCloseOnExec();
  ::execve(host.c_str(), arguments.data(), environment.data());
  // Saved at once: building the message may change errno.
  int error = errno;
  throw ChainFailure("cannot start the host program " + host_name_ + ": " + std::strerror(error));
}

}  // namespace kv::pc
