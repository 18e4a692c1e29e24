#include "tools/kvhc/help_find.h"

#include <locale.h>
#include <regex.h>
#include <wctype.h>

#include <array>
#include <set>

#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/utf8.h"
#include "tools/kvhc/help_text.h"
#include "viewer/help_pages.h"

namespace kv::kvhc {

namespace {

// Case folding and regular expressions work on UTF-8 in the C.UTF-8 locale, whatever the
// user's locale: the texts are code page 437, shown as their Unicode glyphs.
locale_t Utf8Locale() {
  static const locale_t locale = ::newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

char32_t Fold(char32_t code_point) {
  locale_t locale = Utf8Locale();
  if (locale == static_cast<locale_t>(0)) {
    return code_point >= U'A' && code_point <= U'Z' ? code_point + 32 : code_point;
  }
  return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(code_point), locale));
}

// Each code page 437 byte's UTF-8 form with its letter case folded.
const std::array<std::string, 256>& FoldedForms() {
  static const std::array<std::string, 256> forms = [] {
    std::array<std::string, 256> table;
    for (int byte = 0; byte < 256; ++byte) {
      char32_t glyph = platform::Cp437ToUnicode(static_cast<std::uint8_t>(byte));
      table[static_cast<std::size_t>(byte)] = platform::EncodeUtf8(Fold(glyph));
    }
    return table;
  }();
  return forms;
}

std::string FoldUtf8(std::string_view text) {
  std::string folded;
  while (!text.empty()) {
    platform::Utf8Char next = platform::DecodeUtf8(text);
    if (next.status != platform::Utf8Char::Status::kComplete) {
      throw PatternError("the pattern is not UTF-8");
    }
    folded += platform::EncodeUtf8(Fold(next.code_point));
    text.remove_prefix(next.length);
  }
  return folded;
}

// The C locale, in which a regular expression reads bytes: for lines of printable ASCII alone,
// where a byte is a character, it matches as in C.UTF-8 and much faster.
locale_t ByteLocale() {
  static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// Switches the calling thread to `locale` for as long as it lives.
class InLocale {
 public:
  explicit InLocale(locale_t locale) {
    if (locale != static_cast<locale_t>(0)) previous_ = ::uselocale(locale);
  }
  ~InLocale() {
    if (previous_ != static_cast<locale_t>(0)) ::uselocale(previous_);
  }
  InLocale(const InLocale&) = delete;
  InLocale& operator=(const InLocale&) = delete;

 private:
  locale_t previous_ = static_cast<locale_t>(0);
};

// Whether every byte of a line is printable ASCII, which code page 437 and UTF-8 write alike.
bool IsPrintableAscii(std::string_view line) {
  for (char c : line) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

regex_t Compile(const std::string& pattern, int flags, locale_t locale) {
  InLocale in(locale);
  regex_t regex{};
  int status = ::regcomp(&regex, pattern.c_str(), flags);
  if (status != 0) {
    char message[256];
    ::regerror(status, &regex, message, sizeof message);
    throw PatternError("bad regular expression '" + pattern + "': " + message);
  }
  return regex;
}

std::string Trimmed(std::string line) {
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

}  // namespace

struct LineMatcher::Compiled {
  FindOptions options;
  std::string fixed;  // the fixed string, folded for -i
  bool has_regex = false;
  regex_t regex{};        // compiled in C.UTF-8
  regex_t ascii_regex{};  // compiled in C, for lines of printable ASCII
  ~Compiled() {
    if (!has_regex) return;
    ::regfree(&regex);
    ::regfree(&ascii_regex);
  }
};

LineMatcher::LineMatcher(std::string_view pattern, FindOptions options)
    : compiled_(std::make_unique<Compiled>()) {
  compiled_->options = options;
  if (!options.extended) {
    compiled_->fixed = options.ignore_case ? FoldUtf8(pattern) : std::string(pattern);
    return;
  }
  if (pattern.find('\0') != std::string_view::npos) {
    throw PatternError("the pattern holds character 0");
  }
  const std::string text(pattern);
  const int flags = REG_EXTENDED | REG_NOSUB | (options.ignore_case ? REG_ICASE : 0);
  compiled_->regex = Compile(text, flags, Utf8Locale());
  try {
    compiled_->ascii_regex = Compile(text, flags, ByteLocale());
  } catch (const PatternError&) {
    ::regfree(&compiled_->regex);
    throw;
  }
  compiled_->has_regex = true;
}

LineMatcher::~LineMatcher() = default;

bool LineMatcher::Matches(std::string_view line) const {
  if (compiled_->has_regex && IsPrintableAscii(line)) {
    const std::string text(line);
    InLocale bytes(ByteLocale());
    return ::regexec(&compiled_->ascii_regex, text.c_str(), 0, nullptr, 0) == 0;
  }
  const bool fold = compiled_->options.ignore_case && !compiled_->options.extended;
  std::string text;
  if (fold) {
    const std::array<std::string, 256>& forms = FoldedForms();
    text.reserve(line.size() * 2);
    for (char c : line) text += forms[static_cast<std::uint8_t>(c)];
  } else {
    text = Cp437ToUtf8(line);
  }
  if (!compiled_->has_regex) return text.find(compiled_->fixed) != std::string::npos;
  InLocale utf8(Utf8Locale());
  return ::regexec(&compiled_->regex, text.c_str(), 0, nullptr, 0) == 0;
}

FindResult FindInHelp(const HelpIndex& index, const platform::RecordFile& records,
                      const LineMatcher& matcher) {
  FindResult result;
  if (index.failure) {
    result.troubles.push_back(EntryFinding(
        index.failure->entry_number,
        "the index cannot be read past this entry; the lookups that read this far fail"));
  }
  std::set<int> searched;
  for (const ViewerLookup& lookup : AllViewerLookups(index.entries)) {
    const int number = lookup.found.entry_number;
    if (number == 0 || !searched.insert(number).second) continue;
    const format::HelpIndexEntry& entry = lookup.found.entry;
    std::vector<std::string> lines;
    try {
      lines = ShownLines(entry, records);
    } catch (const platform::RunFailure&) {
      result.troubles.push_back(EntryFinding(
          number, "records outside KV.HLP; the viewer fails on this text, which is not searched"));
      continue;
    }
    int shown = 0;
    int page = 0;
    for (const viewer::PageView& view : viewer::AllPages(entry.line_count)) {
      ++page;
      for (int line = shown + 1; line <= view.last_line; ++line) {
        std::string text = Trimmed(lines[static_cast<std::size_t>(line - 1)]);
        if (!matcher.Matches(text)) continue;
        result.matches.push_back({.group = lookup.group,
                                  .option_number = lookup.option_number,
                                  .page = page,
                                  .line = line,
                                  .text = Cp437ToUtf8(text)});
      }
      shown = std::max(shown, static_cast<int>(view.last_line));
    }
  }
  return result;
}

std::string FormatMatch(const FindMatch& match) {
  return std::to_string(match.group) + ":" + std::to_string(match.option_number) + ":" +
         std::to_string(match.page) + ":" + std::to_string(match.line) + ": " + match.text;
}

}  // namespace kv::kvhc
