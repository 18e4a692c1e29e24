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

// Each code page 437 byte's UTF-8 form, and its case-folded form.
struct ByteForms {
  std::array<std::string, 256> plain;
  std::array<std::string, 256> folded;
};

const ByteForms& Forms() {
  static const ByteForms forms = [] {
    ByteForms table;
    for (int byte = 0; byte < 256; ++byte) {
      char32_t glyph = platform::Cp437ToUnicode(static_cast<std::uint8_t>(byte));
      table.plain[static_cast<std::size_t>(byte)] = platform::EncodeUtf8(glyph);
      table.folded[static_cast<std::size_t>(byte)] = platform::EncodeUtf8(Fold(glyph));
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

// Switches the calling thread to C.UTF-8 for as long as it lives.
class InUtf8Locale {
 public:
  InUtf8Locale() {
    if (Utf8Locale() != static_cast<locale_t>(0)) previous_ = ::uselocale(Utf8Locale());
  }
  ~InUtf8Locale() {
    if (previous_ != static_cast<locale_t>(0)) ::uselocale(previous_);
  }
  InUtf8Locale(const InUtf8Locale&) = delete;
  InUtf8Locale& operator=(const InUtf8Locale&) = delete;

 private:
  locale_t previous_ = static_cast<locale_t>(0);
};

std::string Trimmed(std::string line) {
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

}  // namespace

struct LineMatcher::Compiled {
  FindOptions options;
  std::string fixed;  // the fixed string, folded for -i
  bool has_regex = false;
  regex_t regex{};
  ~Compiled() {
    if (has_regex) ::regfree(&regex);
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
  InUtf8Locale utf8;
  std::string text(pattern);
  int flags = REG_EXTENDED | REG_NOSUB | (options.ignore_case ? REG_ICASE : 0);
  int status = ::regcomp(&compiled_->regex, text.c_str(), flags);
  if (status != 0) {
    char message[256];
    ::regerror(status, &compiled_->regex, message, sizeof message);
    throw PatternError("bad regular expression '" + text + "': " + message);
  }
  compiled_->has_regex = true;
}

LineMatcher::~LineMatcher() = default;

bool LineMatcher::Matches(std::string_view line) const {
  const ByteForms& forms = Forms();
  const bool fold = compiled_->options.ignore_case && !compiled_->options.extended;
  std::string text;
  text.reserve(line.size() * 2);
  for (char c : line) {
    auto byte = static_cast<std::uint8_t>(c);
    text += fold ? forms.folded[byte] : forms.plain[byte];
  }
  if (!compiled_->has_regex) return text.find(compiled_->fixed) != std::string::npos;
  InUtf8Locale utf8;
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
