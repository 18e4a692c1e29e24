#include "console/terminal/terminfo.h"

#include <charconv>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "system/printable.h"

// Our headers before term.h: it defines macros with the names of capabilities (columns, lines)
// that would otherwise rewrite our parameter names.
#include "console/terminal/terminal_device.h"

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

// The other parametrised strings of ANSI terminals, formatted here as tiparm formats them:
// cuf, and setaf and setab in their eight-colour form and in xterm's 256-colour form (3 or 4
// and the colour below 8, 9 or 10 and the colour less 8 below 16, else 38;5; or 48;5;).
constexpr char kAnsiRight[] = "\x1b[%p1%dC";
constexpr char kAnsiForeground[] = "\x1b[3%p1%dm";
constexpr char kAnsiBackground[] = "\x1b[4%p1%dm";
constexpr char kRichForeground[] =
    "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
constexpr char kRichBackground[] =
    "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";

// Appends CSI, `prefix` and `value` in decimal, then `final`.
void AppendControl(std::string& out, std::string_view prefix, long long value, char final) {
  out += "\x1b[";
  out += prefix;
  AppendDecimal(out, value);
  out += final;
}

// Formats `template_string` without tiparm where it is one of the forms above; false otherwise.
bool FormatCommonForm(std::string& out, const char* template_string, int first) {
  if (std::strcmp(template_string, kAnsiRight) == 0) {
    AppendControl(out, "", first, 'C');
  } else if (std::strcmp(template_string, kAnsiForeground) == 0) {
    AppendControl(out, "3", first, 'm');
  } else if (std::strcmp(template_string, kAnsiBackground) == 0) {
    AppendControl(out, "4", first, 'm');
  } else if (const bool foreground = std::strcmp(template_string, kRichForeground) == 0;
             foreground || std::strcmp(template_string, kRichBackground) == 0) {
    if (first < 8) {
      AppendControl(out, foreground ? "3" : "4", first, 'm');
    } else if (first < 16) {
      AppendControl(out, foreground ? "9" : "10", static_cast<long long>(first) - 8, 'm');
    } else {
      AppendControl(out, foreground ? "38;5;" : "48;5;", first, 'm');
    }
  } else {
    return false;
  }
  return true;
}

// The standard capabilities that kvhelp reads, straight from the loaded entry (term.h's names
// of them) instead of through tigetstr and its kind: the same values, without building the
// table of every capability's name that a lookup by name builds first.
struct StandardString {
  std::string_view name;
  char* (*value)();
};
const StandardString kStandardStrings[] = {
    {"cup", [] { return cursor_address; }},       {"cuf", [] { return parm_right_cursor; }},
    {"setaf", [] { return set_a_foreground; }},   {"setab", [] { return set_a_background; }},
    {"clear", [] { return clear_screen; }},       {"el", [] { return clr_eol; }},
    {"sgr0", [] { return exit_attribute_mode; }}, {"op", [] { return orig_pair; }},
    {"bold", [] { return enter_bold_mode; }},     {"rev", [] { return enter_reverse_mode; }},
    {"ich1", [] { return insert_character; }},    {"smir", [] { return enter_insert_mode; }},
    {"rmir", [] { return exit_insert_mode; }},    {"smcup", [] { return enter_ca_mode; }},
    {"rmcup", [] { return exit_ca_mode; }},       {"civis", [] { return cursor_invisible; }},
    {"cnorm", [] { return cursor_normal; }},
};
struct StandardFlag {
  std::string_view name;
  int (*value)();
};
const StandardFlag kStandardFlags[] = {
    {"bce", [] { return static_cast<int>(back_color_erase); }},
    {"am", [] { return static_cast<int>(auto_right_margin); }},
    {"xenl", [] { return static_cast<int>(eat_newline_glitch); }},
};
// term.h's numbers are kept as shorts, a larger one as the largest short: that one is read by
// name (tigetnum), which has the entry's own value.
struct StandardNumber {
  std::string_view name;
  short (*value)();
};
const StandardNumber kStandardNumbers[] = {
    {"colors", [] { return static_cast<short>(max_colors); }},
    {"lines", [] { return static_cast<short>(lines); }},
    {"cols", [] { return static_cast<short>(columns); }},
};
constexpr short kLargestShort = 32767;

template <typename Row, std::size_t size>
const Row* FindStandard(const Row (&rows)[size], const char* name) {
  const std::string_view wanted(name);
  for (const Row& row : rows) {
    if (row.name == wanted) return &row;
  }
  return nullptr;
}

}  // namespace

std::string QuotedTerminalType(std::string_view terminal_type) {
  return "'" + system::Printable(terminal_type) + "'";
}

Terminfo::Terminfo(const std::string& terminal_type, int fd) {
  // Every capability read through this class (by kvhelp, and by kvhc for its colours) is a
  // standard one, so the entry's extended (user-defined) capabilities are not read: ncurses then
  // neither parses that part of the entry nor copies its names, a third of what loading the
  // entry costs.
  ::use_extended_names(FALSE);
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
  const StandardString* standard = FindStandard(kStandardStrings, name);
  const char* value = standard != nullptr ? standard->value() : ::tigetstr(name);
  return Present(value) ? value : nullptr;
}

std::string Terminfo::String(const char* name) const {
  return Ready(Template(name));
}

std::string Terminfo::Ready(const char* template_string) const {
  std::string out;
  if (template_string != nullptr) AppendWithPadding(out, template_string);
  return out;
}

int Terminfo::Number(const char* name) const {
  const StandardNumber* standard = FindStandard(kStandardNumbers, name);
  int value = standard != nullptr ? standard->value() : kLargestShort;
  if (value == kLargestShort) value = ::tigetnum(name);
  return value < 0 ? -1 : value;
}

bool Terminfo::Flag(const char* name) const {
  const StandardFlag* standard = FindStandard(kStandardFlags, name);
  return (standard != nullptr ? standard->value() : ::tigetflag(name)) > 0;
}

bool Terminfo::IsAnsiMove(const char* template_string) {
  return template_string != nullptr && std::strcmp(template_string, kAnsiMove) == 0;
}

bool Terminfo::IsAnsiRight(const char* template_string) {
  return template_string != nullptr && std::strcmp(template_string, kAnsiRight) == 0;
}

namespace {
// The decimal digits of `value` (and its sign) at `at`, room for any long long being left.
char* PutDecimal(char* at, long long value) {
  constexpr std::size_t kMostChars = 20;  // a sign and 19 digits
  return std::to_chars(at, at + kMostChars, value).ptr;
}
}  // namespace

// Both are put together in a few bytes on the stack and appended at once.
void Terminfo::AppendAnsiMove(std::string& out, int row, int column) {
  char bytes[48] = {'\x1b', '['};
  char* at = PutDecimal(bytes + 2, static_cast<long long>(row) + 1);
  *at++ = ';';
  at = PutDecimal(at, static_cast<long long>(column) + 1);
  *at++ = 'H';
  out.append(bytes, static_cast<std::size_t>(at - bytes));
}

void Terminfo::AppendAnsiRight(std::string& out, int count) {
  char bytes[24] = {'\x1b', '['};
  char* at = PutDecimal(bytes + 2, count);
  *at++ = 'C';
  out.append(bytes, static_cast<std::size_t>(at - bytes));
}

void Terminfo::Format(std::string& out, const char* template_string, int first, int second) const {
  if (template_string == nullptr) return;
  if (template_string == ansi_move_) {
    AppendAnsiMove(out, first, second);
    return;
  }
  if (FormatCommonForm(out, template_string, first)) return;
  if (const char* formatted = ::tiparm(template_string, first, second)) {
    AppendWithPadding(out, formatted);
  }
}

}  // namespace kv::terminal
