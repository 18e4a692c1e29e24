#include "app/preview_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "helpset/alternatives.h"
#include "helpset/format.h"
#include "helpset/help_set.h"
#include "helpset/pair.h"
#include "pc/pc_keyboard.h"
#include "system/failure.h"

namespace kv::app {

namespace {

namespace fs = std::filesystem;

// How long a pair must stay as read before it is used, and how long a pair that does not fit
// is waited on for the rest of a build before it is shown as it is.
constexpr int kSettleMs = 50;
constexpr int kUnfitWaitMs = 1000;
// A pair that keeps changing longer than this is left for the next change to bring back.
constexpr auto kMostSettling = std::chrono::seconds(3);

std::string Upper(std::string_view name) {
  std::string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  });
  return upper;
}

}  // namespace

void TextKeys::Delivered(std::string_view key) {
  if (key == pc::kSpaceKey) {
    left_overview_ = true;
    keys_.clear();
    return;
  }
  keys_.emplace_back(key);
}

std::vector<std::string> TextKeys::Replay() const {
  std::vector<std::string> replay;
  if (left_overview_) replay.emplace_back(pc::kSpaceKey);
  replay.insert(replay.end(), keys_.begin(), keys_.end());
  return replay;
}

void ReplayingDevice::ReplayCurrentText() {
  replay_ = keys_.Replay();
  keys_.Clear();
  next_ = 0;
  replaying_ = true;
  key_due_ = false;
}

std::string ReplayingDevice::ReadKey() {
  std::string key;
  if (replaying_) {
    // Keys played back are delivered only at a wait: a flush of typed-ahead keys takes none.
    if (!key_due_ || next_ >= replay_.size()) return {};
    key_due_ = false;
    key = replay_[next_++];
  } else {
    key = device_.ReadKey();
  }
  if (!key.empty()) keys_.Delivered(key);
  return key;
}

void ReplayingDevice::AwaitKey() {
  if (replaying_ && next_ < replay_.size()) {
    key_due_ = true;
    return;
  }
  replaying_ = false;
  device_.AwaitKey();
}

void ReplayingDevice::Hold(int delay_ms) {
  if (!replaying_) device_.Hold(delay_ms);
}

PreviewWatch::PreviewWatch(fs::path given) : given_(std::move(given)) {
  source_ = helpset::IsHelpSource(given_);
  fs::path folder = given_;
  if (source_) folder = given_.has_parent_path() ? given_.parent_path() : fs::path(".");
  watch_ = system::UniqueFd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!watch_ || ::inotify_add_watch(watch_.get(), folder.c_str(),
                                     IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR) < 0) {
    throw system::FileError("cannot watch " + folder.string() + ": " + std::strerror(errno));
  }
}

bool PreviewWatch::Watched(std::string_view name) const {
  if (source_) return name == given_.filename().string();
  const std::string upper = Upper(name);
  return upper == format::kHelpFileName || upper == format::kIndexFileName ||
         upper == helpset::kAlternativesFileName;
}

bool PreviewWatch::TakeChanges(int timeout_ms) {
  bool changed = false;
  pollfd wait{.fd = watch_.get(), .events = POLLIN, .revents = 0};
  if (::poll(&wait, 1, timeout_ms) <= 0) return false;
  for (;;) {
    alignas(inotify_event) char events[4096];
    const ssize_t got = ::read(watch_.get(), events, sizeof events);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return changed;  // nothing more waiting
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->len > 0 && Watched(event->name)) changed = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

LoadedSet PreviewWatch::Load() {
  if (!source_) return LoadPair();
  LoadedSet loaded;
  helpset::CompiledSource compiled =
      helpset::CompileSource(helpset::ReadWholeFile(given_.string()));
  for (const helpset::Diagnostic& diagnostic : compiled.parsed.diagnostics) {
    loaded.diagnostics.push_back(helpset::FormatDiagnostic(given_.string(), diagnostic));
  }
  // A save with errors is not shown: the preview keeps the texts it shows.
  if (!compiled.parsed.HasErrors()) loaded.files = helpset::MemoryFiles(compiled.files);
  return loaded;
}

LoadedSet PreviewWatch::LoadPair() {
  const helpset::HelpPairPaths paths = helpset::FindHelpPair(given_);
  auto read = [&] {
    return std::make_pair(helpset::ReadWholeFile(paths.help.string()),
                          helpset::ReadWholeFile(paths.index.string()));
  };
  const auto deadline = std::chrono::steady_clock::now() + kMostSettling;
  auto pair = read();
  for (;;) {
    // The pair is taken once it reads the same after a moment without a change, and fits
    // (or, not fitting, has stayed so long enough to be the pair as it is).
    const bool fits = helpset::PairFits(pair.first, pair.second);
    const bool changed = TakeChanges(fits ? kSettleMs : kUnfitWaitMs);
    auto again = read();
    if (!changed && again == pair) {
      LoadedSet loaded;
      loaded.files = helpset::MemoryFiles(std::move(again.first), std::move(again.second));
      // The words of the drawings, where the directory has them, as they are now: linear mode
      // takes only those whose drawings are still in KV.HLP.
      const fs::path alternatives = helpset::FindAlternatives(given_);
      std::error_code error;
      if (fs::is_regular_file(alternatives, error) &&
          fs::file_size(alternatives, error) <= helpset::kMostAlternativesBytes && !error) {
        try {
          loaded.files->emplace(std::string(helpset::kAlternativesFileName),
                                helpset::ReadWholeFile(alternatives.string()));
        } catch (const system::FileError&) {  // gone meanwhile: the drawings as they are
        }
      }
      return loaded;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      throw system::FileError(paths.help.string() + " and " + paths.index.string() +
                              " kept changing; read again at their next change");
    }
    pair = std::move(again);
  }
}

}  // namespace kv::app
