// kv_launch: starts one program and measures it from outside, for bench/run. In a new
// pseudo-terminal (--pty), its window size set before the program runs, it times the program
// from just before the fork to the last byte of a marker the caller names (the first frame's
// end), reads the program's counters once it waits, types keys and waits for its end; without
// one it only times the whole run. Every wait is bounded: at its end the program is killed.
// The figures are one line of NAME=VALUE fields (see Report below).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

constexpr char kUsage[] =
    "usage: kv_launch [--pty] [--size ROWSxCOLUMNS] [--ready MARKER] [--follow MARKER]...\n"
    "                 [--settle-ms N] [--idle-ms N] [--keys BYTES] [--timeout-ms N]\n"
    "                 [--env NAME=VALUE]... [--cpu N] [--dir DIR] [--output FILE]\n"
    "                 [--report FILE] -- PROGRAM [ARGUMENT]...\n";

struct Options {
  bool pty = false;
  unsigned short rows = 25, columns = 80;
  std::string ready;                ///< the first frame's last bytes; empty: none awaited
  std::vector<std::string> follow;  ///< markers awaited in turn after the first frame
  long settle_ms = 0;               ///< the wait after the first frame before the counters
  long idle_ms = 0;                 ///< a second wait, for the counters while idle
  std::string keys;                 ///< typed once the waits above are over
  long timeout_ms = 30000;          ///< the bound of every wait
  std::vector<std::string> env;     ///< the program's whole environment, when given
  bool env_given = false;
  int cpu = -1;  ///< the processor the program runs on; -1 any
  std::string dir, output, report;
  std::vector<char*> argv;
};

long long Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "kv_launch: %s: %s\n", what, std::strerror(errno));
  std::exit(125);
}

[[noreturn]] void Usage(const char* what) {
  std::fprintf(stderr, "kv_launch: %s\n%s", what, kUsage);
  std::exit(2);
}

long Number(const char* text, long least, long most) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < least || value > most) {
    Usage("a number out of range");
  }
  return value;
}

Options Parse(int argc, char** argv) {
  Options o;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--pty") {
      o.pty = true;
      continue;
    }
    static constexpr std::string_view kValued[] = {
        "--size",       "--ready", "--follow", "--settle-ms", "--idle-ms", "--keys",
        "--timeout-ms", "--env",   "--cpu",    "--dir",       "--output",  "--report"};
    bool known = false;
    for (const std::string_view name : kValued) known = known || a == name;
    if (!known) Usage("an unknown option");
    if (i + 1 >= argc) Usage("an option without its value");
    char* v = argv[++i];
    if (a == "--size") {
      unsigned rows = 0, columns = 0;
      char rest = 0;
      if (std::sscanf(v, "%ux%u%c", &rows, &columns, &rest) != 2 || rows == 0 || columns == 0 ||
          rows > 1000 || columns > 1000) {
        Usage("--size takes ROWSxCOLUMNS");
      }
      o.rows = static_cast<unsigned short>(rows);
      o.columns = static_cast<unsigned short>(columns);
    } else if (a == "--ready") {
      o.ready = v;
    } else if (a == "--follow") {
      o.follow.emplace_back(v);
    } else if (a == "--settle-ms") {
      o.settle_ms = Number(v, 0, 600000);
    } else if (a == "--idle-ms") {
      o.idle_ms = Number(v, 0, 600000);
    } else if (a == "--keys") {
      o.keys = v;
    } else if (a == "--timeout-ms") {
      o.timeout_ms = Number(v, 1, 3600000);
    } else if (a == "--env") {
      if (std::strchr(v, '=') == nullptr) Usage("--env takes NAME=VALUE");
      o.env.emplace_back(v);
      o.env_given = true;
    } else if (a == "--cpu") {
      o.cpu = static_cast<int>(Number(v, 0, CPU_SETSIZE - 1));
    } else if (a == "--dir") {
      o.dir = v;
    } else if (a == "--output") {
      o.output = v;
    } else {
      o.report = v;  // --report, the last of kValued
    }
  }
  if (i >= argc) Usage("no program");
  for (; i < argc; ++i) o.argv.push_back(argv[i]);
  o.argv.push_back(nullptr);
  if (!o.pty && (!o.ready.empty() || !o.follow.empty() || !o.keys.empty())) {
    Usage("--ready, --follow and --keys need --pty");
  }
  if (o.ready.empty() && (!o.follow.empty() || o.settle_ms > 0 || o.idle_ms > 0)) {
    Usage("--follow, --settle-ms and --idle-ms need --ready");
  }
  return o;
}

// The program's path as execvp would find it, looked up before the clock starts.
std::string Resolve(const char* name, const std::vector<char*>& envp) {
  if (std::strchr(name, '/') != nullptr) return name;
  const char* path = nullptr;
  for (char* e : envp) {
    if (e != nullptr && std::strncmp(e, "PATH=", 5) == 0) path = e + 5;
  }
  if (path == nullptr) path = "/usr/bin:/bin";
  std::string_view rest = path;
  while (true) {
    const size_t colon = rest.find(':');
    std::string candidate(rest.substr(0, colon));
    candidate += candidate.empty() ? "" : "/";
    candidate += name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  errno = ENOENT;
  Fail(name);
}

// What the kernel counts of a running process: faults, switches, peak memory and CPU time.
struct Counters {
  long long minflt = -1, majflt = -1, hwm_kb = -1, nvcsw = -1, nivcsw = -1, cpu_ns = -1;
};

std::string ReadSmall(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  close(fd);
  return text;
}

long long Field(const std::string& status, const char* name) {
  const size_t at = status.find(name);
  return at == std::string::npos ? -1 : std::atoll(status.c_str() + at + std::strlen(name));
}

Counters Read(pid_t pid) {
  Counters c;
  const std::string base = "/proc/" + std::to_string(pid) + "/";
  const std::string stat = ReadSmall(base + "stat");
  const size_t paren = stat.rfind(')');
  if (paren != std::string::npos) {
    // After the name: state (3), ppid ... minflt is field 10, majflt field 12.
    std::vector<long long> fields;
    const char* p = stat.c_str() + paren + 2;
    for (int f = 3; f <= 12 && *p != '\0'; ++f) {
      fields.push_back(f == 3 ? 0 : std::atoll(p));
      p = std::strchr(p, ' ');
      if (p == nullptr) break;
      ++p;
    }
    if (fields.size() >= 10) {
      c.minflt = fields[7];
      c.majflt = fields[9];
    }
  }
  const std::string status = ReadSmall(base + "status");
  c.hwm_kb = Field(status, "\nVmHWM:");
  c.nvcsw = Field(status, "\nvoluntary_ctxt_switches:");
  c.nivcsw = Field(status, "\nnonvoluntary_ctxt_switches:");
  const std::string schedstat = ReadSmall(base + "schedstat");
  if (!schedstat.empty()) c.cpu_ns = std::atoll(schedstat.c_str());
  return c;
}

class Launch {
 public:
  explicit Launch(Options o) : o_(std::move(o)) {}

  int Run() {
    std::vector<char*> envp;
    for (std::string& e : o_.env) envp.push_back(e.data());
    if (!o_.env_given) {
      for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    }
    envp.push_back(nullptr);
    const std::string path = Resolve(o_.argv[0], envp);
    OpenReport();
    if (!o_.dir.empty() && chdir(o_.dir.c_str()) != 0) Fail(o_.dir.c_str());
    int child_side = -1;
    if (o_.pty) {
      winsize size{};
      size.ws_row = o_.rows;
      size.ws_col = o_.columns;
      if (openpty(&master_, &child_side, nullptr, nullptr, &size) != 0) Fail("openpty");
      if (fcntl(master_, F_SETFD, FD_CLOEXEC) != 0 ||
          fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) {
        Fail("the terminal's flags");
      }
    }
    start_ = Now();
    pid_ = fork();
    if (pid_ < 0) Fail("fork");
    if (pid_ == 0) Child(path, child_side, envp);
    if (child_side >= 0) close(child_side);
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd_ < 0) {
      kill(pid_, SIGKILL);
      Fail("pidfd_open (Linux 5.3 and later)");
    }
    return o_.pty ? Terminal() : Plain();
  }

 private:
  [[noreturn]] void Child(const std::string& path, int child_side, std::vector<char*>& envp) {
    if (child_side >= 0 && login_tty(child_side) != 0) _exit(126);
    if (o_.cpu >= 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(o_.cpu, &set);
      if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(126);
    }
    execve(path.c_str(), o_.argv.data(), envp.data());
    _exit(127);
  }

  void OpenReport() {
    report_ = o_.report.empty() ? stdout : std::fopen(o_.report.c_str(), "we");
    if (report_ == nullptr) Fail(o_.report.c_str());
    if (!o_.output.empty()) {
      output_ = open(o_.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (output_ < 0) Fail(o_.output.c_str());
    }
  }

  int Plain() {
    if (!AwaitEnd()) return TimedOut("the end");
    return Finish();
  }

  int Terminal() {
    if (!o_.ready.empty()) {
      if (!Await(o_.ready, &ready_ns_)) return TimedOut("the first frame");
      ready_bytes_ = static_cast<long long>(seen_);
      if (!Pause(o_.settle_ms)) return TimedOut("the settle");
      at_ready_ = Read(pid_);
      if (o_.idle_ms > 0) {
        if (!Pause(o_.idle_ms)) return TimedOut("the idle wait");
        after_idle_ = Read(pid_);
      }
      // With markers to follow, each is a line as it arrives, the first frame's first.
      if (!o_.follow.empty()) {
        std::fprintf(report_, "seen=0 at_ns=%lld\n", start_ + ready_ns_);
        std::fflush(report_);
      }
      for (size_t i = 0; i < o_.follow.size(); ++i) {
        long long at = 0;
        if (!Await(o_.follow[i], &at)) return TimedOut("a followed marker");
        std::fprintf(report_, "seen=%zu at_ns=%lld\n", i + 1, start_ + at);
        std::fflush(report_);
      }
    }
    if (!Type(o_.keys)) return TimedOut("the keys typed");
    if (!AwaitEnd()) return TimedOut("the end");
    return Finish();
  }

  long long Left(long long deadline) const {
    const long long left = (deadline - Now()) / 1000000;
    return left < 0 ? 0 : left;
  }

  // Reads what the terminal holds now; false once the program's side is closed.
  bool Drain() {
    char buffer[65536];
    while (true) {
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got > 0) {
        bytes_.append(buffer, static_cast<size_t>(got));
        arrivals_.push_back({bytes_.size(), Now() - start_});
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno == EAGAIN) return true;
      return false;  // EIO: every descriptor of the program's side is closed
    }
  }

  // Waits for the marker after what was seen already; `at` is its last byte's time.
  bool Await(const std::string& marker, long long* at) {
    const long long deadline = Now() + o_.timeout_ms * 1000000LL;
    while (true) {
      const size_t from = seen_ > marker.size() ? seen_ - marker.size() : 0;
      const size_t found = bytes_.find(marker, from);
      if (found != std::string::npos) {
        seen_ = found + marker.size();
        *at = ArrivalOf(seen_);
        return true;
      }
      const long long left = Left(deadline);
      if (left == 0 || !master_open_) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) Fail("poll");
      if (p.revents != 0) master_open_ = Drain();
    }
  }

  // When the byte before offset `end` was read, from the start.
  long long ArrivalOf(size_t end) const {
    for (const Arrival& a : arrivals_) {
      if (a.end >= end) return a.at_ns;
    }
    return arrivals_.empty() ? 0 : arrivals_.back().at_ns;
  }

  // Waits `ms` reading what the program writes meanwhile; false if it ended.
  bool Pause(long ms) {
    if (ms == 0) return true;
    const long long deadline = Now() + ms * 1000000LL;
    while (master_open_) {
      const long long left = Left(deadline);
      if (left == 0) return true;
      pollfd p[2] = {{master_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
      if (poll(p, 2, static_cast<int>(left)) < 0 && errno != EINTR) Fail("poll");
      if (p[1].revents != 0) return false;
      if (p[0].revents != 0) master_open_ = Drain();
    }
    return false;
  }

  bool Type(const std::string& keys) {
    const long long deadline = Now() + o_.timeout_ms * 1000000LL;
    size_t done = 0;
    while (done < keys.size()) {
      const ssize_t put = write(master_, keys.data() + done, keys.size() - done);
      if (put > 0) {
        done += static_cast<size_t>(put);
        continue;
      }
      if (put < 0 && errno != EAGAIN && errno != EINTR) return false;
      const long long left = Left(deadline);
      if (left == 0) return false;
      pollfd p[2] = {{master_, POLLOUT | POLLIN, 0}, {pidfd_, POLLIN, 0}};
      if (poll(p, 2, static_cast<int>(left)) < 0 && errno != EINTR) Fail("poll");
      if (p[1].revents != 0) return false;
      if ((p[0].revents & POLLIN) != 0) master_open_ = Drain();
    }
    return true;
  }

  // Waits for the program's end, reading its terminal meanwhile.
  bool AwaitEnd() {
    const long long deadline = Now() + o_.timeout_ms * 1000000LL;
    while (true) {
      const long long left = Left(deadline);
      if (left == 0) return false;
      pollfd p[2] = {{pidfd_, POLLIN, 0}, {master_, POLLIN, 0}};
      const nfds_t count = o_.pty && master_open_ ? 2 : 1;
      if (poll(p, count, static_cast<int>(left)) < 0 && errno != EINTR) Fail("poll");
      if (p[0].revents != 0) break;
      if (count == 2 && p[1].revents != 0) master_open_ = Drain();
    }
    if (wait4(pid_, &status_, 0, &usage_) != pid_) Fail("wait4");
    end_ns_ = Now() - start_;
    if (o_.pty && master_open_) master_open_ = Drain();
    return true;
  }

  int TimedOut(const char* what) {
    kill(pid_, SIGKILL);
    wait4(pid_, &status_, 0, &usage_);
    std::fprintf(report_, "status=timeout waiting=\"%s\" bytes=%zu\n", what, bytes_.size());
    const size_t tail = bytes_.size() > 300 ? bytes_.size() - 300 : 0;
    std::fprintf(stderr, "kv_launch: %s: waited for %s %ld ms in vain (killed); the last bytes: ",
                 o_.argv[0], what, o_.timeout_ms);
    for (size_t i = tail; i < bytes_.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(bytes_[i]);
      std::fprintf(stderr, c >= 32 && c < 127 ? "%c" : "\\x%02x", c);
    }
    std::fputc('\n', stderr);
    WriteOutput();
    std::fclose(report_);
    return 3;
  }

  void WriteOutput() {
    if (output_ < 0) return;
    size_t done = 0;
    while (done < bytes_.size()) {
      const ssize_t put = write(output_, bytes_.data() + done, bytes_.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) Fail(o_.output.c_str());
      done += static_cast<size_t>(put);
    }
    if (close(output_) != 0) Fail(o_.output.c_str());
  }

  // The one line: how the program ended; start (absolute, CLOCK_MONOTONIC), the first frame
  // and the end (from the start), in ns; the kernel's counters of the whole run (rusage), and
  // where a first frame was awaited, its bytes and the counters once it was drawn (ready_*)
  // and after the idle wait (idle_*).
  int Finish() {
    WriteOutput();
    const int code = WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    std::fprintf(report_, "status=%d start_ns=%lld wall_ns=%lld", code, start_, end_ns_);
    if (!o_.ready.empty())
      std::fprintf(report_, " ready_ns=%lld ready_bytes=%lld", ready_ns_, ready_bytes_);
    const auto us = [](const timeval& t) {
      return static_cast<long long>(t.tv_sec) * 1000000LL + t.tv_usec;
    };
    std::fprintf(
        report_,
        " maxrss_kb=%ld minflt=%ld majflt=%ld nvcsw=%ld nivcsw=%ld utime_us=%lld stime_us=%lld"
        " bytes=%zu",
        usage_.ru_maxrss, usage_.ru_minflt, usage_.ru_majflt, usage_.ru_nvcsw, usage_.ru_nivcsw,
        us(usage_.ru_utime), us(usage_.ru_stime), bytes_.size());
    PrintCounters("ready", at_ready_);
    PrintCounters("idle", after_idle_);
    std::fputc('\n', report_);
    if (std::fclose(report_) != 0) Fail("the report");
    return 0;
  }

  void PrintCounters(const char* name, const Counters& c) {
    if (c.minflt < 0) return;
    std::fprintf(
        report_,
        " %s_minflt=%lld %s_majflt=%lld %s_hwm_kb=%lld %s_nvcsw=%lld %s_nivcsw=%lld %s_cpu_ns=%lld",
        name, c.minflt, name, c.majflt, name, c.hwm_kb, name, c.nvcsw, name, c.nivcsw, name,
        c.cpu_ns);
  }

  Options o_;
  FILE* report_ = nullptr;
  int output_ = -1;
  int master_ = -1;
  bool master_open_ = true;
  int pidfd_ = -1;
  pid_t pid_ = -1;
  long long start_ = 0, ready_ns_ = 0, end_ns_ = 0, ready_bytes_ = 0;
  struct Arrival {
    size_t end;       ///< the offset after the bytes of one read
    long long at_ns;  ///< when that read returned, from the start
  };
  std::string bytes_;
  std::vector<Arrival> arrivals_;
  size_t seen_ = 0;
  int status_ = 0;
  rusage usage_{};
  Counters at_ready_, after_idle_;
};

}  // namespace

// SIGPIPE keeps its default: a signal ignored here would stay ignored in the program measured.
int main(int argc, char** argv) {
  return Launch(Parse(argc, argv)).Run();
}
