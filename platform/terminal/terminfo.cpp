#include "platform/terminal/terminfo.h"

#include <charconv>
#include <cstring>

#include "platform/printable.h"

// Our headers before term.h: it defines macros with the names of capabilities (columns, lines)
// that would otherwise rewrite our parameter names.
#include "platform/terminal/terminal_device.h"

#include <curses.h>
#include <term.h>

namespace kv::terminal {

namespace {

// tputs hands its bytes to a function of one character; this is where they go.
thread_local std::string* g_padded = nullptr;

int AppendPadded(int c) {
  g_padded->push_back(static_cast<char>(c));
  return c;
}

void AppendWithPadding(std::string& out, const char* text) {
  if (std::strstr(text, "$<") == nullptr) {  // no padding to apply
    out += text;
    return;
  }
  g_padded = &out;
  ::tputs(text, 1, AppendPadded);
  g_padded = nullptr;
}

bool Present(const char* value) {
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

// cup as ANSI terminals have it: CSI row;column H, both counted from 1.
constexpr char kAnsiMove[] = "\x1b[%i%p1%d;%p2%dH";

void AppendDecimal(std::string& out, long long value) {
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

}  // namespace

std::string QuotedTerminalType(std::string_view terminal_type) {
  return "'" + platform::Printable(terminal_type) + "'";
}

Terminfo::Terminfo(const std::string& terminal_type, int fd) {
  int status = 0;
  if (::setupterm(terminal_type.c_str(), fd, &status) != OK) {
    if (cur_term != nullptr) ::del_curterm(cur_term);
    if (status == -1) throw TerminalError("no terminfo database can be read");
    throw TerminalError("unknown terminal type " + QuotedTerminalType(terminal_type) +
                        " (TERM); set TERM to the type of this terminal");
  }
  const char* move = Template("cup");
  if (move != nullptr && std::strcmp(move, kAnsiMove) == 0) ansi_move_ = move;
}

Terminfo::~Terminfo() {
  if (cur_term != nullptr) ::del_curterm(cur_term);
}

const char* Terminfo::Template(const char* name) const {
  const char* value = ::tigetstr(name);
  return Present(value) ? value : nullptr;
}

std::string Terminfo::String(const char* name) const {
  std::string out;
  if (const char* value = Template(name)) AppendWithPadding(out, value);
  return out;
}

int Terminfo::Number(const char* name) const {
  int value = ::tigetnum(name);
  return value < 0 ? -1 : value;
}

bool Terminfo::Flag(const char* name) const {
  return ::tigetflag(name) > 0;
}

void Terminfo::Format(std::string& out, const char* template_string, int first, int second) const {
  if (template_string == nullptr) return;
  if (template_string == ansi_move_) {
    out += "\x1b[";
    AppendDecimal(out, static_cast<long long>(first) + 1);
    out += ';';
    AppendDecimal(out, static_cast<long long>(second) + 1);
    out += 'H';
    return;
  }
  if (const char* formatted = ::tiparm(template_string, first, second)) {
    AppendWithPadding(out, formatted);
  }
}

}  // namespace kv::terminal
