// The real kvhc run under strace for the tests that watch or fail its system calls.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kv::kvhc {

/// Runs `strace STRACE_OPTIONS... kvhc ARGUMENTS...`, its standard output into `out` and its
// standard error into `err` (one file where both are the same), in `workdir` where one is
// given; kvhc's exit status, or -1 when it did not exit.
inline int KvhcUnderStrace(const std::vector<std::string>& strace_options,
                           const std::vector<std::string>& arguments,
                           const std::filesystem::path& out, const std::filesystem::path& err,
                           const std::filesystem::path& workdir = {}) {
  std::vector<std::string> words = {"/usr/bin/strace"};
  words.insert(words.end(), strace_options.begin(), strace_options.end());
  words.push_back(KV_KVHC_PROGRAM);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    // A sanitizer build's leak check cannot run under ptrace, and would end the run 1.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd =
        err == out ? out_fd : ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out_fd < 0 || err_fd < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0) ::_exit(125);
    if (!workdir.empty() && ::chdir(workdir.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace kv::kvhc
