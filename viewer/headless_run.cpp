#include "viewer/headless_run.h"

#include "data/key_legends.h"
#include "platform/chain.h"
#include "platform/handover_block.h"
#include "platform/headless/headless.h"
#include "screen/paged_host_screen.h"
#include "viewer/option_select.h"

namespace kv::viewer {

HeadlessOutcome RunHeadless(const HeadlessRun& run) {
  platform::HandoverBlock block = platform::HandoverBlock::InMemory(run.block);
  headless::HeadlessConsole headless;
  screen::PagedHostScreen host_screen(headless.console);
  platform::Drives drives(run.drives);
  platform::RecordingChain chain;
  std::vector<headless::ScriptedKey> script;
  script.reserve(run.keys.size());
  for (const std::string& key : run.keys) script.push_back(headless::At(key));
  headless.device.Script(std::move(script));
  headless.device.KeepScreensAtWaits();

  HeadlessOutcome outcome;
  outcome.result = RunViewer({.console = headless.console,
                              .host_screen = host_screen,
                              .drives = drives,
                              .block = block,
                              .chain = chain,
                              .pause_ms = run.pause_ms});
  outcome.screens = headless.device.screens_at_waits();
  if (!chain.calls.empty()) outcome.host_program = chain.calls.front().program;
  return outcome;
}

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
