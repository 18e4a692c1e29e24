// Which back end a kvhelp run draws on: the terminal, painted through its terminfo entry, or
// the linear one, which says the screen as plain lines. --linear (or KV_LINEAR=1) asks for the
// linear one; without it, a terminal type that cannot move the cursor (dumb), or none at all,
// gets the linear one by itself, with a notice saying so, rather than no help at all. A type
// that terminfo does not know goes to the terminal back end, which refuses it naming TERM: a
// misspelt TERM is better told than worked around.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kv::terminal {
class Terminfo;
}  // namespace kv::terminal

namespace kv::app {

enum class BackEnd : std::uint8_t { kTerminal, kLinear };

// What terminfo says of a terminal type.
enum class TerminalType : std::uint8_t {
  kNotSet,              // TERM unset or empty
  kUnknown,             // no entry (or no database)
  kNoCursorAddressing,  // an entry without cup, as dumb and editors' shell buffers have
  kScreen,              // an entry that can address the cursor
};

struct BackEndChoice {
  BackEnd back_end = BackEnd::kTerminal;
  std::string notice;  // said once on standard error; empty when there is nothing to say
};

// Pure: the choice for `linear_asked` and a terminal type `terminal_type` of kind `kind`.
BackEndChoice ChooseBackEnd(bool linear_asked, std::string_view terminal_type, TerminalType kind);

// The refusal of the terminal back end as the user reads it: where standard input or output is
// not a terminal at all, it adds that --linear gives help without one.
std::string TerminalRefusal(std::string_view refusal, bool not_a_terminal);

// Asks terminfo about `terminal_type` (for the terminal on standard output). An entry that can
// address the cursor is handed on in `loaded`, when given, for the terminal back end to draw with
// instead of reading it again.
TerminalType ProbeTerminalType(const std::string& terminal_type,
                               std::shared_ptr<const terminal::Terminfo>* loaded = nullptr);

}  // namespace kv::app
