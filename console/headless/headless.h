// The headless back end, for tests and for the viewer's public headless run (screens runs and
// exports): a console device that plays a key script and cannot hang, and a host screen that
// records every call in order before drawing it. Both write one shared
// trace of host screen calls, key reads, waits (with what the prompt rows show) and pauses.
//
// Scripted keys say when they arrive: when the viewer waits for a key (one key per wait, as a
// person types), while a page is being drawn (they are waiting before the legend's flush), or
// during a pause. When the viewer waits and the next scripted key is not one typed at a wait,
// or no key is left, the device raises InputEnded and the run ends cleanly.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/screen_model.h"
#include "pc/text_console.h"
#include "screen/host_screen.h"

namespace kv::headless {

// The lines of a run, kept while the trace records (from the start, unless it is stopped): a
// run that nobody reads back, such as a fuzzer's, stops it and saves the snapshots of the
// prompt rows at every wait.
class Trace {
 public:
  void Add(std::string line) {
    if (recording_) lines_.push_back(std::move(line));
  }
  const std::vector<std::string>& lines() const { return lines_; }
  std::string Text() const;  // one line each, joined by line ends
  void Stop() { recording_ = false; }
  bool recording() const { return recording_; }

 private:
  std::vector<std::string> lines_;
  bool recording_ = true;
};

// How a key is written in the trace: printable characters in quotes, <ESC>, <CR>, <SPACE>,
// and extended keys as <0,code>.
std::string DescribeKey(std::string_view key);

// kRightAfter: typed right after the key before it, before the viewer has acted on that one.
// kLeaveRequest: no key but a request to leave (an interrupt) while the viewer waits.
enum class Arrival : std::uint8_t {
  kAtWait,
  kDuringPage,
  kDuringPause,
  kRightAfter,
  kLeaveRequest
};

struct ScriptedKey {
  std::string key;
  Arrival arrival = Arrival::kAtWait;
};

// Shorthands for scripts: At(" ") a key at a wait, DuringPage("x"), DuringPause("x"),
// RightAfter("x").
inline ScriptedKey At(std::string key) {
  return {std::move(key), Arrival::kAtWait};
}
inline ScriptedKey DuringPage(std::string key) {
  return {std::move(key), Arrival::kDuringPage};
}
inline ScriptedKey DuringPause(std::string key) {
  return {std::move(key), Arrival::kDuringPause};
}
inline ScriptedKey RightAfter(std::string key) {
  return {std::move(key), Arrival::kRightAfter};
}
inline ScriptedKey LeaveRequest() {
  return {"", Arrival::kLeaveRequest};
}

class ScriptedDevice : public pc::ConsoleDevice {
 public:
  ScriptedDevice(const pc::ScreenModel& screen, Trace& trace) : screen_(screen), trace_(trace) {}

  void Script(std::vector<ScriptedKey> keys);
  // Keys typed one at each wait after the script, taken from `keys` one at a time as the run
  // needs them, so that a long run holds them once, where the caller keeps them (they must
  // outlive the run).
  void ScriptAtWaits(std::span<const std::string> keys) { at_waits_ = keys; }
  // Keys already waiting before the run starts.
  void TypeAhead(std::string key) { waiting_.push_back(std::move(key)); }

  std::string ReadKey() override;
  void AwaitKey() override;
  void Hold(int delay_ms) override;
  void HideCursor() override {}  // a script has no cursor to see
  // Called by the recording host screen at every PageEnd.
  void OnPageEnd();

  // Keeps a copy of the screen at every wait, for tests that look at colours over a run.
  void KeepScreensAtWaits() { keep_screens_ = true; }
  // Hands the screen to `at_wait` at every wait, as it is reached, before the wait takes its
  // key; nothing is kept. An exception from it leaves the wait as it came.
  void OnEveryWait(std::function<void(const pc::ScreenModel&)> at_wait) {
    at_wait_ = std::move(at_wait);
  }
  const std::vector<pc::ScreenModel>& screens_at_waits() const { return screens_; }

  int waits() const { return waits_; }
  int pauses() const { return pauses_; }

 private:
  // Moves the next key of ScriptAtWaits into the script once the script is used up.
  void Refill();
  // Moves the scripted keys that arrive now (and those typed right after them) to the waiting
  // keys; at a wait a person types one key.
  void Deliver(Arrival arrival, bool just_one = false);
  const pc::ScreenModel& screen_;
  Trace& trace_;
  std::deque<ScriptedKey> script_;
  std::span<const std::string> at_waits_;
  std::deque<std::string> waiting_;
  int waits_ = 0;
  int pauses_ = 0;
  bool keep_screens_ = false;
  std::vector<pc::ScreenModel> screens_;
  std::function<void(const pc::ScreenModel&)> at_wait_;
};

// The whole headless console: the screen model, the trace, the scripted keyboard and the text
// console over them, wired together.
struct HeadlessConsole {
  pc::ScreenModel screen;
  Trace trace;
  ScriptedDevice device{screen, trace};
  pc::TextConsole console{screen, device};
};

struct HostCall {
  std::string name;  // ScreenReset, ScreenSetup, PageBegin, PrintAt, PageEnd
  screen::HostEntry entry;
  std::string text;                  // PrintAt only
  std::vector<std::int16_t> args;    // the numbers, in call order
  std::uintptr_t stack_address = 0;  // where the call stood on the stack
  std::string Describe() const;      // e.g. PrintAt("D R A W", 1, 1, 0, 15, 1)
};

class RecordingHostScreen : public screen::HostScreen {
 public:
  RecordingHostScreen(screen::HostScreen& inner, Trace& trace, ScriptedDevice* device)
      : inner_(inner), trace_(trace), device_(device) {}

  void ScreenReset(screen::HostEntry entry) override;
  void ScreenSetup(screen::HostEntry entry, screen::ScreenMode mode) override;
  void PageBegin(screen::HostEntry entry, std::int16_t page) override;
  void PrintAt(screen::HostEntry entry, std::string_view text, std::int16_t row,
               std::int16_t column, std::int16_t background, std::int16_t foreground,
               std::int16_t page) override;
  void PageEnd(screen::HostEntry entry, std::int16_t page) override;

  const std::vector<HostCall>& calls() const { return calls_; }

 private:
  void Record(HostCall call);
  screen::HostScreen& inner_;
  Trace& trace_;
  ScriptedDevice* device_;
  std::vector<HostCall> calls_;
};

}  // namespace kv::headless
