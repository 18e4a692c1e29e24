/*
 * Runs the viewer on scripted keys and gathers what came of it. The overload without a sink calls
 * the one with a sink, passing a lambda that stores each screen, so both take the same path. That
 * path sets up the console, screen and chain as locals, hands them to RunViewer and reads the
 * chain afterwards.
 */
#include "viewer/headless_run.h"

#include "console/headless/headless.h"
#include "data/key_legends.h"
#include "pc/chain.h"
#include "pc/handover_block.h"
#include "screen/paged_host_screen.h"
#include "viewer/option_select.h"

namespace kv::viewer {

HeadlessOutcome RunHeadless(const HeadlessRun& run, const pc::DriveSet& drives) {
  std::vector<pc::ScreenModel> screens;
  HeadlessOutcome outcome = RunHeadless(
      run, drives, [&screens](const pc::ScreenModel& screen) { screens.push_back(screen); });
  outcome.screens = std::move(screens);
  return outcome;
}

HeadlessOutcome RunHeadless(const HeadlessRun& run, const pc::DriveSet& drives,
                            const ScreenSink& at_wait) {
  pc::HandoverBlock block = pc::HandoverBlock::InMemory(run.block);
  headless::HeadlessConsole headless;
  headless.trace.Stop();  // nobody reads it: a long run must not keep a line for every call
  screen::PagedHostScreen host_screen(headless.console);
  pc::RecordingChain chain;
  // Keys and sink have to be in place before RunViewer starts, because its waits use them.
  headless.device.ScriptAtWaits(run.keys);
  headless.device.OnEveryWait(at_wait);

  HeadlessOutcome outcome;
  outcome.result = RunViewer({.console = headless.console,
                              .host_screen = host_screen,
                              .drives = drives,
                              .block = block,
                              .chain = chain,
                              .pause_ms = run.pause_ms});
  // Stays unset when the run recorded no chain call.
  if (!chain.calls.empty()) outcome.host_program = chain.calls.front().program;
  return outcome;
}

// Option 3 with 2 pages gives space, the option's key and one Enter; the overview with 1 page
// gives no keys.
std::vector<std::string> KeysToPage(std::int16_t option_number, int pages) {
  std::vector<std::string> keys;
  if (option_number > 0) {
    keys.emplace_back(data::kSpaceKey);
    keys.push_back(KeyForOption(option_number));
  }
  for (int page = 2; page <= pages; ++page) keys.emplace_back(data::kEnterKey);
  return keys;
}

}  // namespace kv::viewer
