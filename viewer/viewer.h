// The viewer's run: start-up, the restart point, the group dispatch and the return to the host,
// with the error trap around them. RunViewer drives a whole run on the back ends it is given,
// from the handover block to the chain back to the host, and reports how the run ended.
//
// The transfers that never return (to the restart point, to the group dispatch, to the host)
// are values handed back to one loop, and failures are one exception type caught there, so a
// run of any length keeps the stack at the depth of its first pass.
#pragma once

#include <string>
#include <string_view>

#include "platform/chain.h"
#include "platform/drives.h"
#include "platform/handover_block.h"
#include "platform/text_console.h"
#include "screen/host_screen.h"

namespace kv::viewer {

inline constexpr std::string_view kHostProgram = "KV3.EXE";

struct ViewerPorts {
  platform::TextConsole& console;
  screen::HostScreen& host_screen;
  const platform::Drives& drives;
  platform::HandoverBlock& block;
  platform::Chain& chain;
  int pause_ms = 1500;
};

enum class RunEnd {
  kChained,       // ReturnFlag written and the chain to the host made (it returned: a stand-in)
  kInputEnded,    // no key could ever come: the run stopped at a prompt
  kStartFailed,   // a failure before the error trap was armed
  kReturnFailed,  // ReturnFlag could not be written, or the host could not be started
};

struct RunResult {
  RunEnd end = RunEnd::kChained;
  // 0 after the chain; 1 when input ended, the start failed or ReturnFlag could not be
  // written; 127 when the host could not be started.
  int exit_status = 0;
  std::string message;  // for standard error; empty when all went well
};

RunResult RunViewer(const ViewerPorts& ports);

}  // namespace kv::viewer
