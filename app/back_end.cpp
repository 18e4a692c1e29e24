/*
 * Settles where a run draws in two steps. ProbeTerminalType loads the terminfo entry and sorts the
 * terminal type into a kind, and ChooseBackEnd maps that kind, together with the user's own
 * request, to a back end and a notice. TerminalRefusal words the error for when the terminal back
 * end turns the run down.
 */
#include "app/back_end.h"

#include <unistd.h>

#include "console/terminal/capabilities.h"
#include "console/terminal/terminal_device.h"
#include "console/terminal/terminfo.h"

namespace kv::app {

namespace {
// Joined to the end of both notices, hence the leading colon.
constexpr std::string_view kLinearNote = ": kvhelp shows help as plain lines (--linear)";
}

BackEndChoice ChooseBackEnd(bool linear_asked, std::string_view terminal_type, TerminalType kind) {
  // The request is tested before the kind, so asking for linear mode with TERM unset gives no
  // notice.
  if (linear_asked) return {.back_end = BackEnd::kLinear, .notice = {}};
  switch (kind) {
    case TerminalType::kNotSet:
      return {.back_end = BackEnd::kLinear,
              .notice = "the terminal type (TERM) is not set" + std::string(kLinearNote)};
    case TerminalType::kNoCursorAddressing:
      return {.back_end = BackEnd::kLinear,
              .notice = "the terminal type " + terminal::QuotedTerminalType(terminal_type) +
                        " (TERM) cannot move the cursor" + std::string(kLinearNote)};
    case TerminalType::kUnknown:
    case TerminalType::kScreen:
      break;
  }
  return {.back_end = BackEnd::kTerminal, .notice = {}};
}

std::string TerminalRefusal(std::string_view refusal, bool not_a_terminal) {
  std::string message(refusal);
  if (not_a_terminal) message += "; kvhelp --linear shows help as plain lines without one";
  return message;
}

TerminalType ProbeTerminalType(const std::string& terminal_type,
                               std::shared_ptr<const terminal::Terminfo>* loaded) {
  if (terminal_type.empty()) return TerminalType::kNotSet;
  try {
    auto terminfo = std::make_shared<const terminal::Terminfo>(terminal_type, STDOUT_FILENO);
    // The one capability the full screen cannot do without is cursor addressing.
    if (terminal::MissingRequired(*terminfo)) return TerminalType::kNoCursorAddressing;
    // Reached only for kScreen: on every other result `loaded` keeps what the caller had in it.
    if (loaded != nullptr) *loaded = std::move(terminfo);
    return TerminalType::kScreen;
  } catch (const terminal::TerminalError&) {
    return TerminalType::kUnknown;
  }
}

}  // namespace kv::app
