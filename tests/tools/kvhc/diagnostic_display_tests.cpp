// Diagnostics as compilers give them: the caret under the column on a terminal (none on a
// pipe), colour only where asked and allowed, and the machine formats for CI, JSON and a SARIF
// log holding the fields SARIF 2.1.0 requires.
#include "tools/kvhc/diagnostic_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "helpset/source.h"
#include "support/temp_dir.h"
#include "tests/tools/kvhc/kvhc_run.h"

namespace kv::kvhc {
namespace {

using helpset::Diagnostic;
using helpset::ParseHelpSource;

// The first diagnostic of `source` at `line`.
Diagnostic DiagnosticAt(const std::string& source, int line) {
  // The match is returned by value, so the caller's copy does not depend on the parse result,
  // which ends with the loop. When a line has several diagnostics the first in the parser's order
  // wins: for "\tx “" that is the tab, not the quote.
  for (const Diagnostic& d : ParseHelpSource(source).diagnostics) {
    if (d.line == line) return d;
  }
  // ADD_FAILURE marks the test failed and goes on, which a function that returns a value needs.
  // The caller then compares an empty Diagnostic.
  ADD_FAILURE() << "no diagnostic at line " << line;
  return {};
}

TEST(DiagnosticDisplay, TheCaretStandsUnderTheColumnOfTheLineAsShown) {
  const std::string header = "@group 1 overview\n";
  struct Case {
    std::string name;
    std::string line;  // line 2 of the source
    std::string shown;
  };
  // The caret line is measured on the text as shown, not on the source bytes. A mark at column 3
  // has two blanks before it, and one at column 80 has 79, with "^~" covering columns 80 and 81.
  // The single byte 0xFF is shown as the four characters \xff, so its underline is four wide, and
  // the escape character shown as \e gets two.
  const Case cases[] = {
      {"a curly quote, with its replacement", "a “curly” quote",
       "h.txt:2:3: error: '“' (U+201C) has no code page 437 form; write a straight quote '\"' "
       "instead\n"
       "    2 | a “curly” quote\n"
       "      |   ^\n"
       "      |   \"\n"},
      {"after a tab, shown as one blank", "\tx “",
       "h.txt:2:1: error: tab character; help lines are drawn as written, use blanks\n"
       "    2 |  x “\n"
       "      | ^\n"},
      {"an invalid byte, shown escaped and underlined whole", "ab\xFF",
       "h.txt:2:3: error: invalid UTF-8 (byte 0xFF)\n"
       "    2 | ab\\xff\n"
       "      |   ^~~~\n"},
      {"a line too long: the columns past the 79th", std::string(81, 'x'),
       "h.txt:2:80: error: line is 81 columns long; a help line holds at most 79\n"
       "    2 | " +
           std::string(81, 'x') + "\n      | " + std::string(79, ' ') + "^~\n"},
      {"an escape in the line never reaches the terminal", "a\x1b[2Jb",
       "h.txt:2:2: error: control character U+001B has no code page 437 form\n"
       "    2 | a\\e[2Jb\n"
       "      |  ^~\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Diagnostic d = DiagnosticAt(header + test.line + "\n", 2);
    // A null colours pointer means no colour, so the expected texts hold nothing but the layout.
    const DiagnosticStyle style{.show_line = true, .colours = nullptr};
    EXPECT_EQ(ShowDiagnostic("h.txt", d, style), test.shown);
    // Without the line, the plain line of today.
    EXPECT_EQ(ShowDiagnostic("h.txt", d, {}), FormatDiagnostic("h.txt", d) + "\n");
  }
}

TEST(DiagnosticDisplay, ColourOnlyWhereAskedAndAllowed) {
  // The colours are visible tags, so the expected text at the end shows where each one starts and
  // stops. The cases change only no_color on this object; whether the stream is a terminal goes to
  // StyleFor as its own argument.
  Display display{
      .out_is_terminal = true, .err_is_terminal = false, .no_color = false, .read_colours = [] {
        return TerminalColours{
            .bold = "<b>", .error = "<r>", .warning = "<m>", .fixit = "<g>", .reset = "</>"};
      }};
  struct Case {
    bool terminal;
    bool no_color;
    ColourWhen when;
    bool line;
    bool colour;
  };
  // The source line follows the terminal alone, in every row. Colour under kAuto needs a terminal
  // and no_color unset, kAlways overrides both, and kNever turns it off even on a terminal.
  const Case cases[] = {
      {true, false, ColourWhen::kAuto, true, true},
      {false, false, ColourWhen::kAuto, false, false},
      {true, true, ColourWhen::kAuto, true, false},
      {true, true, ColourWhen::kAlways, true, true},
      {false, false, ColourWhen::kAlways, false, true},
      {true, false, ColourWhen::kNever, true, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(::testing::Message() << test.terminal << test.no_color << int(test.when));
    display.no_color = test.no_color;
    const DiagnosticStyle style = StyleFor(display, test.terminal, test.when);
    EXPECT_EQ(style.show_line, test.line);
    EXPECT_EQ(style.colours != nullptr, test.colour);
  }
  // A terminal without colours has none, whatever is asked.
  EXPECT_EQ(StyleFor(Display{}, true, ColourWhen::kAlways).colours, nullptr);
  // Bold wraps the place, the error colour wraps both "error:" and the caret, and the fix colour
  // wraps the replacement. The message and the source line stay plain. The quote is at column 1,
  // so no blank stands before the caret.
  const Diagnostic d = DiagnosticAt("@group 1 overview\n“\n", 2);
  EXPECT_EQ(ShowDiagnostic("h.txt", d, StyleFor(display, true, ColourWhen::kAlways)),
            "<b>h.txt:2:1:</> <r>error:</> '“' (U+201C) has no code page 437 form; write a "
            "straight quote '\"' instead\n"
            "    2 | “\n"
            "      | <r>^</>\n"
            "      | <g>\"</>\n");
}

// ---- A small JSON reader, enough to hold the machine formats to what they must contain ----

struct Json;
using JsonObject = std::map<std::string, Json>;
using JsonArray = std::vector<Json>;
// Arrays and objects sit behind shared_ptr because Json is still incomplete where the variant is
// declared. Copying a Json therefore shares its containers rather than duplicating them.
struct Json {
  std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<JsonArray>,
               std::shared_ptr<JsonObject>>
      value;
  // std::get throws when the value holds another type, so a format with, say, a string where a
  // number belongs ends the test as failed instead of reading something wrong.
  const JsonObject& Object() const { return *std::get<std::shared_ptr<JsonObject>>(value); }
  const JsonArray& Array() const { return *std::get<std::shared_ptr<JsonArray>>(value); }
  const std::string& String() const { return std::get<std::string>(value); }
  double Number() const { return std::get<double>(value); }
  bool Has(const std::string& key) const { return Object().contains(key); }
  // The lookup uses at, which throws for a missing key, where the map's own operator[] would
  // insert one and could not be const.
  const Json& operator[](const std::string& key) const { return Object().at(key); }
};

// A recursive descent reader: Document reads one Value, and Value calls itself for members and
// elements. Each step leaves at_ just after what it consumed, and malformed text ends in an
// exception. The reader only views the text, which must outlive it; the Json it returns owns its
// strings.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}
  Json Document() {
    Json json = Value();
    Blanks();
    if (at_ != text_.size()) throw std::runtime_error("text after the document");
    return json;
  }

 private:
  void Blanks() {
    while (at_ < text_.size() &&
           std::string_view(" \n\r\t").find(text_[at_]) != std::string_view::npos)
      ++at_;
  }
  // Skips blanks and looks at the next byte without consuming it, so callers must step over it
  // themselves or use Expect.
  char Next() {
    Blanks();
    if (at_ >= text_.size()) throw std::runtime_error("the document ends early");
    return text_[at_];
  }
  void Expect(char c) {
    if (Next() != c)
      throw std::runtime_error(std::string("expected ") + c + " at " + std::to_string(at_));
    ++at_;
  }
  std::string StringValue() {
    Expect('"');
    std::string out;
    // The loop reads text_ directly, since Next would drop blanks that belong to the string. If
    // the text ends before the closing quote, the Expect after the loop throws.
    while (at_ < text_.size() && text_[at_] != '"') {
      // Without the cast, bytes of UTF-8 from 0x80 up would be negative where char is signed, and
      // the check below would refuse them as control bytes.
      const auto byte = static_cast<unsigned char>(text_[at_]);
      if (byte < 0x20) throw std::runtime_error("a control byte in a string");
      if (text_[at_] == '\\') {
        ++at_;
        // at throws if the backslash is the last byte of the text.
        const char escaped = text_.at(at_);
        if (std::string_view("\"\\/bfnrtu").find(escaped) == std::string_view::npos) {
          throw std::runtime_error("a bad escape");
        }
        out += escaped == 'n' ? '\n' : escaped;
      } else {
        out += text_[at_];
      }
      // After an escape this steps over the escaped character, so the quote in \" does not end the
      // string.
      ++at_;
    }
    Expect('"');
    return out;
  }
  Json Value() {
    const char c = Next();
    if (c == '{') {
      ++at_;
      auto object = std::make_shared<JsonObject>();
      // The empty object is handled first because the loop begins by demanding a key. For the same
      // reason a comma before the closing brace is refused.
      if (Next() == '}') {
        ++at_;
        return {object};
      }
      for (;;) {
        // A key given twice keeps its later value.
        std::string key = StringValue();
        Expect(':');
        (*object)[key] = Value();
        if (Next() == '}') break;
        Expect(',');
      }
      // Next only looked at the closing brace; this consumes it.
      ++at_;
      return {object};
    }
    if (c == '[') {
      ++at_;
      auto array = std::make_shared<JsonArray>();
      if (Next() == ']') {
        ++at_;
        return {array};
      }
      for (;;) {
        // After a comma a value must follow: "[1,]" brings Value to the bracket, where std::stod
        // finds no number and throws.
        array->push_back(Value());
        if (Next() == ']') break;
        Expect(',');
      }
      ++at_;
      return {array};
    }
    if (c == '"') return {StringValue()};
    for (const auto& [word, json] : {std::pair<std::string_view, Json>{"null", {nullptr}},
                                     {"true", {true}},
                                     {"false", {false}}}) {
      if (text_.substr(at_, word.size()) == word) {
        at_ += word.size();
        return json;
      }
    }
    // std::stod needs a std::string, so up to 32 bytes are copied. It stops at the first byte that
    // is not part of the number and reports the length: for "3," used is 1, and at_ is left on the
    // comma.
    std::size_t used = 0;
    const double number = std::stod(std::string(text_.substr(at_, 32)), &used);
    at_ += used;
    return {number};
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// A source with an error with a fix, one without, and a warning, as kvhc check reads it.
class CheckFormats : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Write("h t.txt", "@group 1 overview\nx “\n@group 1 option 9\n"); }
  std::string Source() const { return (dir_ / "h t.txt").string(); }
  testing::TempDir dir_;
};

TEST_F(CheckFormats, JsonListsEveryFindingWithItsPlaceAndReplacement) {
  KvhcRun run = Kvhc({"check", "--diagnostics-format=json", Source()});
  EXPECT_EQ(run.status, 1) << run.err;
  const Json json = JsonReader(run.out).Document();
  const JsonArray& findings = json.Array();
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(findings.empty());
  bool quote = false;
  for (const Json& finding : findings) {
    for (const char* key :
         {"file", "line", "column", "length", "severity", "message", "replacement"}) {
      EXPECT_TRUE(finding.Has(key)) << key;
    }
    EXPECT_EQ(finding["file"].String(), Source());
    if (finding["line"].Number() == 2) {
      quote = true;
      EXPECT_EQ(finding["column"].Number(), 3);
      EXPECT_EQ(finding["severity"].String(), "error");
      EXPECT_EQ(finding["replacement"].String(), "\"");
    }
  }
  EXPECT_TRUE(quote) << run.out;
  // A directory's findings too, each about one of its files as a whole.
  dir_.Write("good.txt", "@group 3 overview\nPAN\n");
  ASSERT_EQ(Kvhc({"build", (dir_ / "good.txt").string(), "-o", (dir_ / "set").string()}).status, 0);
  KvhcRun pair = Kvhc({"check", "--diagnostics-format=json", (dir_ / "set").string()});
  EXPECT_EQ(pair.status, 1) << pair.err;
  const Json pair_json = JsonReader(pair.out).Document();
  ASSERT_FALSE(pair_json.Array().empty());
  for (const Json& finding : pair_json.Array()) {
    EXPECT_EQ(finding["file"].String(), (dir_ / "set" / "KV.IDX").string());
    EXPECT_EQ(finding["line"].Number(), 0);
    EXPECT_TRUE(finding["message"].String().starts_with("group ")) << finding["message"].String();
  }
}

TEST_F(CheckFormats, SarifIsALogWithEveryFieldTheSchemaRequires) {
  // The format is given as a separate word here and joined with "=" in the JSON test, so both
  // spellings are covered.
  KvhcRun run = Kvhc({"check", "--diagnostics-format", "sarif", Source()});
  EXPECT_EQ(run.status, 1) << run.err;
  const Json log = JsonReader(run.out).Document();
  EXPECT_EQ(log["version"].String(), "2.1.0");
  const JsonArray& runs = log["runs"].Array();
  // Must stop the test on failure, because runs[0] on an empty vector is undefined.
  ASSERT_EQ(runs.size(), 1u);
  const Json& run0 = runs[0];
  EXPECT_EQ(run0["tool"]["driver"]["name"].String(), "kvhc");
  // Columns count code points, so the curly quote is one column wide although it takes three bytes
  // in UTF-8.
  EXPECT_EQ(run0["columnKind"].String(), "unicodeCodePoints");
  const JsonArray& results = run0["results"].Array();
  ASSERT_FALSE(results.empty());
  int fixes = 0;
  for (const Json& result : results) {
    EXPECT_FALSE(result["message"]["text"].String().empty());
    const std::string level = result["level"].String();
    EXPECT_TRUE(level == "error" || level == "warning") << level;
    for (const Json& location : result["locations"].Array()) {
      const Json& physical = location["physicalLocation"];
      // A URI reference: the blank of the name percent-encoded.
      EXPECT_EQ(physical["artifactLocation"]["uri"].String().find(' '), std::string::npos);
      EXPECT_NE(physical["artifactLocation"]["uri"].String().find("h%20t.txt"), std::string::npos);
      // A region is optional, but where present its lines and columns count from 1. endColumn is
      // one past the last character, so it must exceed startColumn.
      if (physical.Has("region")) {
        EXPECT_GE(physical["region"]["startLine"].Number(), 1);
        EXPECT_GE(physical["region"]["startColumn"].Number(), 1);
        EXPECT_GT(physical["region"]["endColumn"].Number(),
                  physical["region"]["startColumn"].Number());
      }
    }
    if (!result.Has("fixes")) continue;
    for (const Json& fix : result["fixes"].Array()) {
      for (const Json& change : fix["artifactChanges"].Array()) {
        EXPECT_TRUE(change["artifactLocation"].Has("uri"));
        for (const Json& replacement : change["replacements"].Array()) {
          EXPECT_EQ(replacement["deletedRegion"]["startColumn"].Number(), 3);
          EXPECT_EQ(replacement["insertedContent"]["text"].String(), "\"");
          ++fixes;
        }
      }
    }
  }
  // Exactly one replacement in the whole log: the nested loops did run, and no other finding
  // claims a fix.
  EXPECT_EQ(fixes, 1) << run.out;
  // Bad usage for a format there is not.
  EXPECT_EQ(Kvhc({"check", "--diagnostics-format=xml", Source()}).status, 2);
  EXPECT_EQ(Kvhc({"check", "--color=sometimes", Source()}).status, 2);
}

// kvhc check run with its standard output on a pseudo-terminal: everything it writes there.
std::string CheckOnATerminal(const std::string& source,
                             const std::vector<std::string>& environment) {
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
  // grantpt and unlockpt must both succeed before the child can open the other side.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return {};
  }
  // ptsname returns a buffer that later calls may overwrite, so the name is copied, and before the
  // fork so that the child has it.
  const std::string slave_name = ::ptsname(master);
  const pid_t child = ::fork();
  if (child == 0) {
    const int slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    // Only standard output goes to the terminal. The child leaves through _exit, so it never runs
    // the test program's exit handlers or flushes its copied buffers.
    if (slave < 0 || ::dup2(slave, STDOUT_FILENO) < 0) ::_exit(126);
    ::clearenv();
    // putenv keeps the pointer rather than a copy, which holds here because the strings live until
    // execl. The environment was cleared first, so a NO_COLOR or TERM of the caller's cannot
    // decide the result.
    for (const std::string& variable : environment) ::putenv(const_cast<char*>(variable.c_str()));
    ::execl(KV_KVHC_PROGRAM, KV_KVHC_PROGRAM, "check", source.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string out;
  char buffer[4096];
  // Everything is read before waitpid, since a child that fills the terminal's buffer would block
  // until someone reads. Each wait for output lasts at most ten seconds.
  for (;;) {
    pollfd wait{.fd = master, .events = POLLIN, .revents = 0};
    if (::poll(&wait, 1, 10000) <= 0) break;
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the child has closed the terminal
    out.append(buffer, static_cast<std::size_t>(got));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(master);
  return out;
}

TEST_F(CheckFormats, TheSourceLineAndCaretOnATerminalAndNoneOnAPipe) {
  // The terminal turns each "\n" into "\r\n", which is why the expected text holds both.
  const std::string shown = CheckOnATerminal(Source(), {"TERM=xterm", "NO_COLOR=1"});
  EXPECT_NE(shown.find("    2 | x “\r\n      |   ^\r\n      |   \"\r\n"), std::string::npos)
      << shown;
  EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;  // NO_COLOR: no colour
  // The same run without NO_COLOR: the escape sequences now appear, so their absence above was due
  // to that variable and not to the terminal.
  const std::string coloured = CheckOnATerminal(Source(), {"TERM=xterm"});
  EXPECT_NE(coloured.find("\x1b["), std::string::npos) << coloured;
  // On a pipe: the plain lines, no source line.
  KvhcRun piped = Kvhc({"check", Source()});
  // " | " is the margin of a shown source line, so its absence means neither the line nor the
  // caret was written.
  EXPECT_EQ(piped.out.find(" | "), std::string::npos) << piped.out;
  EXPECT_NE(piped.out.find(Source() + ":2:3: error: '“'"), std::string::npos) << piped.out;
}

}  // namespace
}  // namespace kv::kvhc
