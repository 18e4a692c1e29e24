/*
 * Keeps a run's log on one descriptor, opened by the constructor either on the caller's named file
 * or on a fresh temporary one. Add stamps and appends each save's lines, and remembers failures in
 * flags that are never cleared. Finish reads those flags to decide whether the temporary file is
 * removed, so it belongs after the last Add.
 */
#include "app/watch_log.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "system/failure.h"
#include "system/file_identity.h"
#include "system/printable.h"

namespace kv::app {

namespace {

std::timespec WallClock() {
  std::timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// "14:03:27.412": the local time of day to the millisecond.
std::string TimeOfDay(const std::timespec& at) {
  std::tm local{};
  ::localtime_r(&at.tv_sec, &local);
  char text[32];
  // The division truncates: 412999999 ns gives 412, so the field stays within 000 to 999.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min,
                local.tm_sec, static_cast<long>(at.tv_nsec / 1000000));
  return text;
}

// The directory for a log of the run's own: the user's runtime directory where it is one.
std::string LogDirectory(const std::function<std::optional<std::string>(const char*)>& lookup) {
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const std::optional<std::string> value = lookup(variable);
    struct stat info {};
    // An unset or empty variable, or one that doesn't lead to a directory, passes the choice to
    // the next.
    if (value && !value->empty() && ::stat(value->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      return *value;
    }
  }
  return "/tmp";
}

}  // namespace

WatchLog::WatchLog(const std::optional<std::filesystem::path>& named,
                   std::span<const std::filesystem::path> inputs,
                   const std::function<std::optional<std::string>(const char*)>& lookup,
                   Clock clock)
    : clock_(clock ? std::move(clock) : Clock(WallClock)) {
  if (named) {
    // Must come before the open, which would already create the file or ready it for appending.
    system::RefuseInputAsOutput(*named, *named, inputs);
    named_ = true;
    path_ = *named;
    fd_ = system::UniqueFd(system::Retrying([&] {
      return ::open(named->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
    }));
    if (!fd_) {
      throw system::FileError("cannot open the log " + named->string() + ": " +
                              std::strerror(errno));
    }
    return;
  }
  std::string name = LogDirectory(lookup) + "/kvhelp-watch-XXXXXX.log";
  // The 4 is the length of ".log", kept as the suffix. The call overwrites the X's inside name, so
  // path_ can be taken only afterwards.
  fd_ = system::UniqueFd(::mkostemps(name.data(), 4, O_CLOEXEC));
  if (!fd_) {
    throw system::FileError("cannot make the log of the watch " + name + ": " +
                            std::strerror(errno));
  }
  path_ = name;
}

void WatchLog::Add(int save, const std::vector<std::string>& lines, bool failed) {
  any_failed_ = any_failed_ || failed;
  // Taken once per call, so one save's lines share a time: save 3 might give "14:03:27.412 save 3:
  // " before each.
  const std::string stamp =
      TimeOfDay(clock_()) + (save == 0 ? " start: " : " save " + std::to_string(save) + ": ");
  std::string text;
  for (const std::string& line : lines) text += stamp + system::Printable(line) + "\n";
  // The write stands first in the condition, so later saves are still tried after a failure, while
  // only the first error is kept.
  if (!system::WriteFully(fd_.get(), text.data(), text.size()) && write_failed_ == 0) {
    write_failed_ = errno;
  }
}

bool WatchLog::Finish(bool clean_end) {
  if (named_) return true;
  if (!clean_end || any_failed_ || write_failed_ != 0) return true;
  fd_.Reset();
  // A failed unlink yields true, since the file is still there.
  return ::unlink(path_.c_str()) != 0;
}

}  // namespace kv::app
