// A real program run for the tests that need its streams as they are: standard output on a
// full device, closed, or a pipe nobody reads; standard error read back; whether a text shows
// as it is on a terminal.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "system/printable.h"

namespace kv::testing {

// How the real program's standard output is set up for a run.
enum class Stdout {
  kFullDevice,
  kClosed,
  kBrokenPipe,  // nobody reads it, and SIGPIPE is ignored
  kPipe,        // read back once the program ends: for outputs that fit a pipe (64 KiB)
};

struct ProgramRun {
  int status = -1;  // the exit status; -1 when it did not exit
  std::string out;  // with Stdout::kPipe
  std::string err;
};

// Runs the program and arguments of `command`, standard output as `how` (`full` is a full device of
// the test's own), standard error read back; the child is killed after 30 s.
inline ProgramRun RunProgram(std::vector<std::string> command, Stdout how,
                             const std::filesystem::path& full = {}) {
  std::vector<char*> argv;
  for (std::string& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int err_pipe[2];
  int out_pipe[2];
  if (::pipe2(err_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) return {};
  // Nobody reads it from before the program starts: its first write already finds it broken.
  if (how != Stdout::kPipe) ::close(out_pipe[0]);
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(30);
    ::dup2(err_pipe[1], 2);
    if (how == Stdout::kFullDevice) {
      ::dup2(::open(full.c_str(), O_WRONLY), 1);
    } else if (how == Stdout::kClosed) {
      ::close(1);
    } else if (how == Stdout::kBrokenPipe) {
      ::signal(SIGPIPE, SIG_IGN);  // kept across exec: writes fail with EPIPE instead
      ::dup2(out_pipe[1], 1);
    } else {
      ::dup2(out_pipe[1], 1);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(err_pipe[1]);
  ::close(out_pipe[1]);
  ProgramRun run;
  auto read_all = [](int fd, std::string& text) {
    char buffer[4096];
    for (;;) {
      pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
      if (::poll(&ready, 1, 30000) <= 0) break;
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
  };
  read_all(err_pipe[0], run.err);
  if (how == Stdout::kPipe) read_all(out_pipe[0], run.out);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

// Whether every line of `text` shows as it is: no control byte, nothing but valid UTF-8.
inline bool ShowsAsText(const std::string& text) {
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    if (system::Printable(line) != line) return false;
  }
  return system::Printable(text.substr(start)) == text.substr(start);
}

}  // namespace kv::testing
