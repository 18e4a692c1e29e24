// The viewer's run: start-up, the restart point, the group dispatch, the help pages, the menus,
// option selection, the error trap and the return to the host. RunViewer drives a whole run on
// the back ends it is given, from the handover block to the chain back to the host, and reports
// how the run ended; what that means for the process (an exit status, a message) is the
// caller's to decide.
//
// The transfers that never return (to the restart point, to the group dispatch, to the host)
// are values handed back to one loop, and failures are one exception type caught there, so a
// run of any length keeps the stack at the depth of its first pass.
#pragma once

#include <string>
#include <string_view>

#include "helpset/format.h"
#include "pc/chain.h"
#include "pc/drives.h"
#include "pc/handover_block.h"
#include "pc/text_console.h"
#include "screen/host_screen.h"
#include "viewer/help_pages.h"

namespace kv::viewer {

// The host program that every way out chains to.
inline constexpr std::string_view kHostProgram = "KV3.EXE";

// How long the pause before an error prompt takes a key, unless the caller says otherwise.
inline constexpr int kDefaultPauseMs = 1500;

// A help page as the viewer shows it: which text (its group, its option number, 0 for the
// overview, and its index entry) and which of its lines, from which row.
struct ShownHelpPage {
  std::int16_t group = 0;
  std::int16_t option_number = 0;
  format::HelpIndexEntry entry;
  PageView view;
};

// Told what the screen shows before each wait at it, for a back end that says where the user
// is: a help page under its legend, or something else (a menu, an error prompt).
class ShowingListener {
 public:
  virtual ~ShowingListener() = default;
  virtual void HelpPage(const ShownHelpPage& page) = 0;
  virtual void NoHelpPage() = 0;
};

struct ViewerPorts {
  pc::TextConsole& console;
  screen::HostScreen& host_screen;
  const pc::DriveSet& drives;  // on disk or in memory: the run is the same
  pc::HandoverBlock& block;
  pc::Chain& chain;
  int pause_ms = kDefaultPauseMs;
  ShowingListener* showing = nullptr;  // none: nobody is told
};

enum class RunEnd {
  kDone,              // ReturnFlag written and the chain to the host made (it returned: a stand-in)
  kInputEnded,        // no key could ever come: the run stopped at a prompt, the block untouched
  kStartFailed,       // a failure before the error trap was armed
  kReturnFlagFailed,  // ReturnFlag could not be written: the host is not started
  kHostNotStarted,    // ReturnFlag written, but the host program could not be started
};

struct RunResult {
  RunEnd end = RunEnd::kDone;
  std::string message;  // what went wrong, for the user; empty when all went well
};

RunResult RunViewer(const ViewerPorts& ports);

}  // namespace kv::viewer
