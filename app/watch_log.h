// The log of a watched preview: what every save of the set brought (its diagnostics, a failure,
// the set gone), each line after the time and the save's number. The file --watch-log names, to
// which a run adds and which is never removed; else a file of its own in the user's runtime
// directory ($XDG_RUNTIME_DIR, else TMPDIR, else /tmp), one per run, removed at a clean end when
// no save failed, so that logs do not pile up.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "system/io.h"

namespace kv::app {

class WatchLog {
 public:
  /// The clock the entries are stamped by (the wall clock but for tests).
  using Clock = std::function<std::timespec()>;
  /// Opens the log: `named` (added to; refused, FileError, when it is one of `inputs`), or a new
  // file of the runtime directory `lookup` gives. Throws system::FileError.
  WatchLog(const std::optional<std::filesystem::path>& named,
           std::span<const std::filesystem::path> inputs,
           const std::function<std::optional<std::string>(const char*)>& lookup, Clock clock = {});
  WatchLog(const WatchLog&) = delete;
  WatchLog& operator=(const WatchLog&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// Adds `lines` as what save number `save` brought (0: the start); `failed` when the save was
  // not shown. A failed write is noted, not thrown: the preview goes on.
  void Add(int save, const std::vector<std::string>& lines, bool failed);
  /// Whether a save failed since the run began.
  bool any_failed() const { return any_failed_; }
  /// Why a write to the log failed, or 0.
  int write_failed() const { return write_failed_; }
  /// At the end of the run: a log of its own goes when the run ended cleanly and no save
  // failed; true when the log stays (and so is worth naming).
  bool Finish(bool clean_end);

 private:
  std::filesystem::path path_;
  bool named_ = false;
  system::UniqueFd fd_;
  Clock clock_;
  bool any_failed_ = false;
  int write_failed_ = 0;
};

}  // namespace kv::app
