#include "app/preview_watch.h"

#include <poll.h>
#include <sys/epoll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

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

// Changes ASCII letters only, whatever the locale; the bytes of a UTF-8 name pass through as they
// are.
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

// The keys are copied before Clear wipes them. ReadKey records them again as they are played, so a
// later reload finds the same sequence.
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

// Playback ends here and not in ReadKey: with two keys to play, the first two waits return at once
// and the third reaches the real device.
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

namespace {

// The names of the pair in a watched directory: KV.HLP and KV.IDX in any letter case.
bool PairName(std::string_view name) {
  const std::string upper = Upper(name);
  return upper == format::kHelpFileName || upper == format::kIndexFileName ||
         upper == helpset::kAlternativesFileName;
}

}  // namespace

PreviewWatch::PreviewWatch(fs::path given, std::optional<fs::path> po)
    : given_(std::move(given)),
      po_(std::move(po)),
      source_(helpset::IsHelpSource(given_)),
      watch_(given_, source_ ? std::function<bool(std::string_view)>() : PairName) {
  if (!po_) return;
  po_watch_.emplace(*po_);
  both_ = system::UniqueFd(::epoll_create1(EPOLL_CLOEXEC));
  for (const int watch : {watch_.fd(), po_watch_->fd()}) {
    epoll_event readable{.events = EPOLLIN, .data = {.fd = watch}};
    if (!both_ || ::epoll_ctl(both_.get(), EPOLL_CTL_ADD, watch, &readable) < 0) {
      throw system::FileError("cannot watch " + given_.string() + " and " + po_->string() + ": " +
                              std::strerror(errno));
    }
  }
}

PreviewNews PreviewWatch::TakeChanges(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    PreviewNews news = TakeChangesOnce(timeout_ms);
    if (news.changed || news.write_ended || !news.gone.empty() || timeout_ms <= 0) return news;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return news;
    timeout_ms = static_cast<int>(left.count());
  }
}

PreviewNews PreviewWatch::TakeChangesOnce(int timeout_ms) {
  PreviewNews news = Taken(timeout_ms);
  write_ended_ = write_ended_ || news.write_ended;
  return news;
}

PreviewNews PreviewWatch::Taken(int timeout_ms) {
  PreviewNews news;
  auto take = [&news](system::FileWatch& watch, const fs::path& path, int timeout) {
    const system::FileWatch::News taken = watch.Take(timeout);
    news.changed = news.changed || taken.changed;
    news.write_ended = news.write_ended || taken.write_ended;
    if (taken.gone) news.gone.push_back(path);
  };
  if (!po_watch_) {
    take(watch_, given_, timeout_ms);
    return news;
  }
  pollfd waits[] = {{.fd = watch_.fd(), .events = POLLIN, .revents = 0},
                    {.fd = po_watch_->fd(), .events = POLLIN, .revents = 0}};
  if (::poll(waits, 2, timeout_ms) <= 0) return news;
  take(watch_, given_, 0);
  take(*po_watch_, *po_, 0);
  return news;
}

LoadedSet PreviewWatch::Load() {
  if (!source_) return LoadPair();
  LoadedSet loaded;
  helpset::CompiledSource compiled = helpset::CompileSourceFile(
      given_.string(), po_ ? std::optional<std::string>(po_->string()) : std::nullopt);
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
  auto taken = [&](std::pair<std::string, std::string> pair) {
    LoadedSet loaded;
    loaded.files = helpset::MemoryFiles(std::move(pair.first), std::move(pair.second));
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
  };
  // Once kvhc's write has ended, the pair read now is the one it wrote, whole: taken where it
  // fits, with no settle. Unless another write began before the read ended: its temporaries
  // are made before it renames anything, so the events taken after the read tell of it.
  auto written = [&]() -> std::optional<std::pair<std::string, std::string>> {
    if (!std::exchange(write_ended_, false)) return std::nullopt;
    auto pair = read();
    const PreviewNews since = TakeChangesOnce(0);
    if (since.changed || since.write_ended || watch_.writing() ||
        !helpset::PairFits(pair.first, pair.second)) {
      return std::nullopt;
    }
    return pair;
  };
  if (auto pair = written()) return taken(std::move(*pair));
  const auto deadline = std::chrono::steady_clock::now() + kMostSettling;
  auto pair = read();
  for (;;) {
    // The pair is taken once it reads the same after a moment without a change, and fits
    // (or, not fitting, has stayed so long enough to be the pair as it is).
    const bool fits = helpset::PairFits(pair.first, pair.second);
    const bool changed = TakeChanges(fits ? kSettleMs : kUnfitWaitMs).changed;
    if (auto done = written()) return taken(std::move(*done));
    auto again = read();
    if (!changed && again == pair) {
      LoadedSet loaded = taken(std::move(again));
      loaded.settled = true;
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
