// The viewer's public headless run: the real viewer, on the headless console, for the tools
// that show or print what the viewer shows (kvhelp --screens, kvhc export). It runs on the
// drives it is given (a help directory, or a pair in memory) and a handover block held in memory,
// types the given keys one at each key wait (as a person types), and hands back the screen at every
// wait in the order the waits happen (kept all together, or each handed on as it is reached and
// none kept), how the run ended and which host program leaving help would start. It writes no file,
// starts no program, and its pause before an error prompt takes no time. The run's steps stay
// private to viewer.cpp; this is the one way in for a tool.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc/drives.h"
#include "pc/screen_model.h"
#include "viewer/viewer.h"

namespace kv::viewer {

struct HeadlessRun {
  std::vector<std::uint8_t> block;  // the handover block's bytes; the run works on a copy
  // Key values as the keyboard gives them, one at each wait; the caller keeps them for the run.
  std::span<const std::string> keys;
  int pause_ms = kDefaultPauseMs;  // the pause the viewer asks for; it takes no real time
};

struct HeadlessOutcome {
  std::vector<pc::ScreenModel> screens;  // the screen at each key wait, in order
  RunResult result;  // kInputEnded when the keys were used up before the viewer left
  std::optional<std::string> host_program;  // the program leaving help would start
};

// Each screen as the run reaches it; what it throws (other than the viewer's own failures) ends
// the run and comes out of RunHeadless.
using ScreenSink = std::function<void(const pc::ScreenModel&)>;

/// The run on `drives`, every screen kept in the outcome. Throws pc::HandoverError when the
/// viewer refuses the block.
HeadlessOutcome RunHeadless(const HeadlessRun& run, const pc::DriveSet& drives);
/// The same, every screen handed to `at_wait` as it is reached; the outcome's screens stay
/// empty, so that a run of any length holds one screen at a time.
HeadlessOutcome RunHeadless(const HeadlessRun& run, const pc::DriveSet& drives,
                            const ScreenSink& at_wait);

// The keys that, from the start of a run, bring up the help of option `option_number` (0: the
// group's overview) and page through `pages` of its pages: the space bar for the menu and the
// option's key, then Enter for each page after the first.
std::vector<std::string> KeysToPage(std::int16_t option_number, int pages);

}  // namespace kv::viewer
