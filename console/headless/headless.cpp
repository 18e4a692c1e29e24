/*
 * Feeds scripted keys to the console and logs the host screen calls, both into one shared trace. A
 * key moves from the script to a waiting queue when a wait, a pause or the end of a page calls
 * Deliver, and leaves the queue through ReadKey. The recording screen notes a call before passing
 * it to the inner screen. The device holds references to the screen and the trace, so both must
 * outlive it.
 */
#include "console/headless/headless.h"

namespace kv::headless {

std::string Trace::Text() const {
  std::string text;
  for (const std::string& line : lines_) text += line + "\n";
  return text;
}

std::string DescribeKey(std::string_view key) {
  if (key == pc::kEscapeKey) return "<ESC>";
  if (key == pc::kEnterKey) return "<CR>";
  if (key == pc::kSpaceKey) return "<SPACE>";
  // An extended key of bytes 0 and 72 becomes <0,72>.
  if (!key.empty() && key[0] == '\0') {
    std::string text = "<0";
    for (char c : key.substr(1))
      text.append(",").append(std::to_string(static_cast<unsigned char>(c)));
    return text + ">";
  }
  std::string text = "\"";
  for (char c : key) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte >= 127) {
      // The unsigned byte keeps both digit indexes within 0 to 15: 0x82 gives 8 and 2, written
      // \x82.
      text += "\\x" + std::string(1, "0123456789abcdef"[byte >> 4]) + "0123456789abcdef"[byte & 15];
    } else {
      text += c;
    }
  }
  return text + "\"";
}

void ScriptedDevice::Script(std::vector<ScriptedKey> keys) {
  script_.assign(keys.begin(), keys.end());
}

void ScriptedDevice::Refill() {
  // Nothing is taken from the span while the script still has keys, so those come first.
  if (!script_.empty() || at_waits_.empty()) return;
  script_.push_back(At(at_waits_.front()));
  at_waits_ = at_waits_.subspan(1);
}

void ScriptedDevice::Deliver(Arrival arrival, bool just_one) {
  bool delivered = false;
  for (Refill(); !script_.empty(); Refill()) {
    Arrival next = script_.front().arrival;
    // With just_one, the script At a, RightAfter b, At c delivers a and b and stops at c. A
    // RightAfter key cannot start a delivery, because it needs a key delivered before it in the
    // same call.
    bool take =
        next == arrival ? !(just_one && delivered) : delivered && next == Arrival::kRightAfter;
    if (!take) break;
    waiting_.push_back(std::move(script_.front().key));
    script_.pop_front();
    delivered = true;
  }
}

std::string ScriptedDevice::ReadKey() {
  if (waiting_.empty()) return "";
  std::string key = std::move(waiting_.front());
  waiting_.pop_front();
  if (trace_.recording()) trace_.Add("read " + DescribeKey(key));
  return key;
}

void ScriptedDevice::AwaitKey() {
  ++waits_;
  if (trace_.recording()) {
    std::string line = "wait";
    for (int row = 23; row <= 25; ++row) {
      std::string text = screen_.TrimmedRow(row);
      if (!text.empty()) line += " | " + std::to_string(row) + ": " + text;
    }
    trace_.Add(line);
  }
  if (keep_screens_) screens_.push_back(screen_);
  if (at_wait_) at_wait_(screen_);
  // Refilling comes before the test for an empty script, or a run with only ScriptAtWaits keys
  // would end at its first wait.
  Refill();
  if (script_.empty()) throw pc::InputEnded("the key script is used up");
  // The request is removed before the throw, so a later wait goes on with the entry behind it.
  if (script_.front().arrival == Arrival::kLeaveRequest) {
    script_.pop_front();
    trace_.Add("leave request");
    throw pc::LeaveRequested("the key script asks to leave");
  }
  if (script_.front().arrival != Arrival::kAtWait) {
    throw pc::InputEnded("the key script is out of step: the viewer waits for a key");
  }
  Deliver(Arrival::kAtWait, /*just_one=*/true);
}

// No time is spent here: the delay is only traced, and all pause keys in a row at the front of the
// script arrive at once.
void ScriptedDevice::Hold(int delay_ms) {
  ++pauses_;
  if (trace_.recording()) trace_.Add("pause " + std::to_string(delay_ms) + " ms");
  Deliver(Arrival::kDuringPause);
}

void ScriptedDevice::OnPageEnd() {
  Deliver(Arrival::kDuringPage);
}

std::string HostCall::Describe() const {
  std::string text = name + "(";
  bool first = true;
  if (name == "PrintAt") {
    text += "\"" + this->text + "\"";
    first = false;
  }
  for (std::int16_t arg : args) {
    if (!first) text += ", ";
    text += std::to_string(arg);
    first = false;
  }
  return text + ")";
}

void RecordingHostScreen::Record(HostCall call) {
  // Describing comes before the move, which may leave the call's strings empty. Calls are kept
  // even when the trace is stopped.
  trace_.Add(call.Describe());
  calls_.push_back(std::move(call));
}

namespace {
std::uintptr_t StackAddress() {
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}
}  // namespace

void RecordingHostScreen::ScreenReset(screen::HostEntry entry) {
  Record({.name = "ScreenReset",
          .entry = entry,
          .text = {},
          .args = {},
          .stack_address = StackAddress()});
  inner_.ScreenReset(entry);
}

void RecordingHostScreen::ScreenSetup(screen::HostEntry entry, screen::ScreenMode mode) {
  Record({.name = "ScreenSetup",
          .entry = entry,
          .text = {},
          .args = {mode.first, mode.second, mode.third, mode.fourth},
          .stack_address = StackAddress()});
  inner_.ScreenSetup(entry, mode);
}

void RecordingHostScreen::PageBegin(screen::HostEntry entry, std::int16_t page) {
  Record({.name = "PageBegin",
          .entry = entry,
          .text = {},
          .args = {page},
          .stack_address = StackAddress()});
  inner_.PageBegin(entry, page);
}

void RecordingHostScreen::PrintAt(screen::HostEntry entry, std::string_view text, std::int16_t row,
                                  std::int16_t column, std::int16_t background,
                                  std::int16_t foreground, std::int16_t page) {
  // The text is copied because the view need only be valid during this call, while the record
  // stays in calls_.
  Record({.name = "PrintAt",
          .entry = entry,
          .text = std::string(text),
          .args = {row, column, background, foreground, page},
          .stack_address = StackAddress()});
  inner_.PrintAt(entry, text, row, column, background, foreground, page);
}

void RecordingHostScreen::PageEnd(screen::HostEntry entry, std::int16_t page) {
  Record({.name = "PageEnd",
          .entry = entry,
          .text = {},
          .args = {page},
          .stack_address = StackAddress()});
  inner_.PageEnd(entry, page);
  // Keys typed during a page arrive only after the inner screen has ended it; without a device
  // this step is skipped.
  if (device_ != nullptr) device_->OnPageEnd();
}

}  // namespace kv::headless
