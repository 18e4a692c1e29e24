/*
 * Turns the texts of a parsed help source into gettext PO messages and lays a translated PO file
 * back over that source. Going out, each text is split at its empty lines into blocks, a block
 * becomes one message, and the messages are written as an empty template or a pseudo-translation.
 * Coming back, the same split and the same block text find each message again by its msgctxt and
 * msgid, so both directions must go on sharing SplitTextBlocks and BlockMessage. Translations are
 * then wrapped or taken line by line as code page 437, while faults gather in one list that is cut
 * to a limit last.
 */
#include "helpset/po.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "helpset/alternatives.h"
#include "helpset/format.h"
#include "helpset/text.h"
#include "system/utf8.h"

namespace kv::helpset {

namespace {

// Serves two ends: the most characters a help line may hold, and the column at which the lines of
// a written PO file are broken.
constexpr int kWidth = format::kTextFieldLength;
using Severity = Diagnostic::Severity;

// A bullet or a number counts only with a blank after it: "- text", "3) text" and "12. text" are
// items, while "-5" and "3.5" are not.
bool IsListItem(std::string_view line) {
  if (line.size() >= 2 && (line[0] == '-' || line[0] == '*' || line[0] == '+') && line[1] == ' ') {
    return true;
  }
  std::size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  // The digits + 1 test keeps both reads inside the line. For "12. a" digits is 2, so line[2] must
  // be the mark and line[3] the blank; a bare "12." fails here.
  return digits > 0 && digits + 1 < line.size() && (line[digits] == '.' || line[digits] == ')') &&
         line[digits + 1] == ' ';
}

// True for headings set like "H E L P", where at least three words stand and each is a single
// byte. "A B" has too few, and one longer word anywhere rules the line out.
bool IsLetterSpaced(std::string_view line) {
  int words = 0;
  for (std::size_t at = 0; at < line.size();) {
    while (at < line.size() && line[at] == ' ') ++at;
    const std::size_t start = at;
    while (at < line.size() && line[at] != ' ') ++at;
    // Blanks at the line's end leave an empty run, which must be passed over before the length
    // test or it would count as a word of the wrong length.
    if (at == start) continue;
    if (at - start != 1) return false;
    ++words;
  }
  return words >= 3;
}

// Where each character of a UTF-8 text starts: the byte offsets of its lead bytes.
bool StartsCharacter(char byte) {
  // UTF-8 continuation bytes have the form 10xxxxxx. In "ä" (C3 A4), C3 masks to C0 and starts a
  // character; A4 masks to 80 and does not.
  return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// Counts characters rather than bytes and takes each as one column wide, so "ä" counts 1 although
// it is two bytes.
int Columns(std::string_view text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), StartsCharacter));
}

// A comment's text made fit for a PO comment line: valid UTF-8 without control characters.
std::string CleanComment(std::string_view text) {
  std::string clean;
  while (!text.empty()) {
    const system::Utf8Char decoded = system::DecodeUtf8(text);
    // At least one byte is consumed each round, so the loop ends even where the decoder reports a
    // length of 0.
    const std::size_t length = std::max<std::size_t>(decoded.length, 1);
    if (decoded.status != system::Utf8Char::Status::kComplete) {
      clean += '?';
    } else if (decoded.code_point < 0x20 || decoded.code_point == 0x7F) {
      // A control character such as a tab becomes a blank; a line break in particular would end
      // the PO comment and leave the rest as stray text.
      clean += ' ';
    } else {
      clean.append(text.substr(0, length));
    }
    text.remove_prefix(std::min(length, text.size()));
  }
  while (!clean.empty() && clean.back() == ' ') clean.pop_back();
  return clean;
}

// ---- Writing PO files ----------------------------------------------------------------------

std::string Escaped(std::string_view text) {
  // Handles the text byte by byte; bytes of multi-byte characters are 0x80 or above, match no case
  // and pass through unchanged.
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// `keyword "text"` as gettext's tools write it: on one line where it fits in 79 columns, else
// from an empty first string, a laid-out text line by line and prose in pieces broken after a
// blank.
void AppendString(std::string& out, std::string_view keyword, std::string_view text,
                  bool laid_out) {
  const std::string whole = Escaped(text);
  // The 3 stands for the blank and the two quotes. With "msgid" that makes 5 + 3, so up to 71
  // columns of escaped text stay on the line. A text with a line end is split however short it is,
  // and an empty one gives `msgstr ""`.
  if (text.find('\n') == std::string_view::npos &&
      static_cast<int>(keyword.size()) + 3 + Columns(whole) <= kWidth) {
    out.append(keyword).append(" \"").append(whole).append("\"\n");
    return;
  }
  out.append(keyword).append(" \"\"\n");
  std::vector<std::string_view> pieces;
  if (laid_out) {
    for (std::size_t at = 0; at < text.size();) {
      // Each piece keeps its own line end. For "ab\ncd" the first end is min(2, 4) + 1 = 3, giving
      // "ab\n"; the second search finds nothing, so size() - 1 is taken and "cd" runs to the end.
      const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
      pieces.push_back(text.substr(at, end - at));
      at = end;
    }
  } else {
    std::size_t start = 0;
    int columns = 0;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find(' ', at);
      // A word takes its following blank along, so the pieces joined by a PO reader give back
      // exactly the text, with no blank lost at a break.
      end = end == std::string_view::npos ? text.size() : end + 1;
      const int word = Columns(Escaped(text.substr(at, end - at)));
      // The 2 is for the quotes. Requiring at > start prevents an empty piece when a single word
      // is wider than the line; such a word is left whole on a line of its own.
      if (at > start && columns + word + 2 > kWidth) {
        pieces.push_back(text.substr(start, at - start));
        start = at;
        columns = 0;
      }
      columns += word;
      at = end;
    }
    pieces.push_back(text.substr(start));
  }
  for (std::string_view piece : pieces) out.append("\"").append(Escaped(piece)).append("\"\n");
}

void AppendComments(std::string& out, const HelpMessage& message, std::string_view source_name) {
  for (const std::string& comment : message.comments) {
    out += comment.empty() ? "#.\n" : "#. " + comment + "\n";
  }
  std::string references = "#:";
  for (int line : message.source_lines) {
    const std::string reference = std::string(source_name) + ":" + std::to_string(line);
    // A size above 2 means the line already holds a reference, so one that is too long by itself
    // is still written rather than leaving a bare "#:" before it.
    if (references.size() > 2 && Columns(references) + 1 + Columns(reference) > kWidth) {
      out += references + "\n";
      references = "#:";
    }
    references += " " + reference;
  }
  out += references + "\n";
  // The flag tells gettext's tools not to rewrap the message, whose line ends are part of what the
  // reader sees.
  if (message.laid_out) out += "#, no-wrap\n";
}

std::string Header(std::string_view source_name, bool pseudo) {
  std::string header =
      "# The help texts of " + std::string(source_name) +
      (pseudo ? ", pseudo-translated by kvhc po --pseudo.\n"
              : ", for translation: written by kvhc po.\n") +
      "# A message is a paragraph of prose, wrapped anew to the screen when the set is built,\n"
      "# or a block flagged no-wrap, laid out: shown line by line as written, each line at\n"
      "# most 79 columns. msgctxt names the help text the message belongs to.\n"
      "#\n";
  // The fuzzy mark on the header is the gettext custom for a template whose header fields are
  // still to be filled in. A pseudo-translation is complete, so it goes without, and its fixed
  // date makes its output depend on the source alone.
  if (!pseudo) header += "#, fuzzy\n";
  header += "msgid \"\"\nmsgstr \"\"\n";
  header += "\"Project-Id-Version: " + Escaped(source_name) + "\\n\"\n";
  header += "\"Report-Msgid-Bugs-To: \\n\"\n";
  header += pseudo ? "\"PO-Revision-Date: 1970-01-01 00:00+0000\\n\"\n"
                     "\"Last-Translator: kvhc po --pseudo\\n\"\n"
                     "\"Language-Team: none\\n\"\n"
                     "\"Language: en\\n\"\n"
                   : "\"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\\n\"\n"
                     "\"Last-Translator: FULL NAME <EMAIL@ADDRESS>\\n\"\n"
                     "\"Language-Team: LANGUAGE <LL@li.org>\\n\"\n"
                     "\"Language: \\n\"\n";
  header +=
      "\"MIME-Version: 1.0\\n\"\n"
      "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
      "\"Content-Transfer-Encoding: 8bit\\n\"\n";
  return header;
}

std::string WritePo(std::span<const HelpMessage> messages, std::string_view source_name,
                    bool pseudo) {
  std::string out = Header(source_name, pseudo);
  for (const HelpMessage& message : messages) {
    // The empty line parts this entry from the one before it, the header included.
    out += "\n";
    AppendComments(out, message, source_name);
    AppendString(out, "msgctxt", message.context, false);
    AppendString(out, "msgid", message.text, message.laid_out);
    // The translation is laid out by the same flag as its msgid, so line ends in a
    // pseudo-translated block fall where they do in the source.
    AppendString(out, "msgstr", pseudo ? PseudoText(message.text, message.laid_out) : "",
                 message.laid_out);
  }
  return out;
}

// ---- Applying a translation ----------------------------------------------------------------

// The code page 437 form of characters [begin, end) of a translation, one byte a character,
// with each one's offset; a character without one is '?' and a fault at its offset.
template <typename Fault>
void Convert(std::string_view translation, std::size_t begin, std::size_t end, std::string& bytes,
             std::vector<std::uint32_t>& offsets, Fault fault) {
  std::string one;
  for (std::size_t at = begin; at < end;) {
    // Takes in the continuation bytes, so [at, next) is one whole character.
    std::size_t next = at + 1;
    while (next < end && !StartsCharacter(translation[next])) ++next;
    offsets.push_back(static_cast<std::uint32_t>(at));
    if (translation[at] == ' ') {
      bytes += ' ';
    } else if (std::vector<LineError> faults =
                   Utf8LineToCp437(translation.substr(at, next - at), one);
               !faults.empty()) {
      fault(at, faults.front().message);
      bytes += '?';
    } else {
      // Exactly one byte is added for each offset pushed, even if the conversion yields nothing.
      // Callers index offsets by a position in bytes, so the two must not drift apart.
      bytes += one.empty() ? '?' : one.front();
    }
    at = next;
  }
}

// Text in code page 437 with, for each byte, the offset in the UTF-8 translation it came from.
// Both members have the same length; what is added to or taken from one must be matched in the
// other.
struct Piece {
  std::string bytes;
  std::vector<std::uint32_t> offsets;
};

// Calls `word(at, end)` for each word of `translation`: each run of bytes between blanks and
// line ends.
template <typename Word>
void ForEachWord(std::string_view translation, Word word) {
  for (std::size_t at = 0; at < translation.size();) {
    if (translation[at] == ' ' || translation[at] == '\n') {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < translation.size() && translation[end] != ' ' && translation[end] != '\n') ++end;
    word(at, end);
    at = end;
  }
}

// A prose translation wrapped to the width of a help line: its words (at blanks and line
// ends), as many to a line as fit.
template <typename Fault>
std::vector<Piece> Wrapped(std::string_view translation, Fault fault) {
  std::vector<Piece> lines;
  Piece line;
  ForEachWord(translation, [&](std::size_t at, std::size_t end) {
    Piece word;
    Convert(translation, at, end, word.bytes, word.offsets, fault);
    // The fault is reported but the word is still placed, alone on its line, so wrapping goes on
    // and later faults are found in the same run.
    if (static_cast<int>(word.bytes.size()) > kWidth) {
      fault(at, "a word of " + std::to_string(word.bytes.size()) +
                    " columns; it cannot be wrapped into a help line of " + std::to_string(kWidth));
    }
    // The 1 is the joining blank: a line of 70 takes a word of 8 (79 in all), while a word of 9
    // would make 80 and starts a new line.
    if (!line.bytes.empty() &&
        static_cast<int>(line.bytes.size() + 1 + word.bytes.size()) > kWidth) {
      lines.push_back(std::move(line));
      line = Piece();
    }
    if (!line.bytes.empty()) {
      line.bytes += ' ';
      // The joining blank is given the byte just before the word. A line in progress means an
      // earlier word came first, so that byte exists and is a blank or a line end.
      line.offsets.push_back(static_cast<std::uint32_t>(at - 1));
    }
    line.bytes += word.bytes;
    line.offsets.insert(line.offsets.end(), word.offsets.begin(), word.offsets.end());
  });
  // The last line is still open when the words run out. A translation of blanks alone has no words
  // and yields no lines.
  if (!line.bytes.empty()) lines.push_back(std::move(line));
  return lines;
}

// A laid-out translation line by line as written; each line must fit a help line.
template <typename Fault>
std::vector<Piece> AsLaidOut(std::string_view translation, Fault fault) {
  while (translation.ends_with('\n')) translation.remove_suffix(1);
  std::vector<Piece> lines;
  // The <= lets an empty rest count as a line: an empty text gives one empty line, and "a\n\nb"
  // gives three. After the last line at becomes size() + 1, which ends the loop.
  for (std::size_t at = 0; at <= translation.size();) {
    const std::size_t end = std::min(translation.find('\n', at), translation.size());
    Piece line;
    Convert(translation, at, end, line.bytes, line.offsets, fault);
    // Blanks at the end do not show, so they are dropped before the width is checked and cannot
    // cause a fault; their offsets go with them.
    while (!line.bytes.empty() && line.bytes.back() == ' ') {
      line.bytes.pop_back();
      line.offsets.pop_back();
    }
    if (static_cast<int>(line.bytes.size()) > kWidth) {
      // Index 79 is the 80th character, the first that does not fit, so the diagnostic points at
      // where the excess begins.
      fault(line.offsets[kWidth], "line is " + std::to_string(line.bytes.size()) +
                                      " columns long; a help line holds at most " +
                                      std::to_string(kWidth) +
                                      ", and a laid-out message is shown as written");
    }
    lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

// The words of a drawing as translated: one line, its words (at blanks and line ends) joined by
// single blanks, at most kMostWordsBytes of them.
template <typename Fault>
std::string Words(std::string_view translation, Fault fault) {
  std::string words;
  std::vector<std::uint32_t> offsets;
  ForEachWord(translation, [&](std::size_t at, std::size_t end) {
    if (!words.empty()) words += ' ';
    // The offsets are gathered because Convert needs somewhere to put them and are not used
    // afterwards; they do not count the joining blanks.
    Convert(translation, at, end, words, offsets, fault);
  });
  // The length is checked on the joined words, so the fault has no single culprit and is placed at
  // the start. The words are returned uncut.
  if (words.size() > kMostWordsBytes) {
    fault(0, "words of " + std::to_string(words.size()) + " characters for a drawing; " +
                 std::string(kAlternativesFileName) + " holds at most " +
                 std::to_string(kMostWordsBytes));
  }
  return words;
}

// At most kMostDiagnostics of them: every error first in its turn, warnings while room is
// left, and one more saying how many were left out.
std::vector<Diagnostic> Bounded(std::vector<Diagnostic> all) {
  const auto errors = static_cast<std::size_t>(std::count_if(
      all.begin(), all.end(), [](const Diagnostic& d) { return d.severity == Severity::kError; }));
  // Were the limit 100, then 130 errors and 50 warnings would keep 100 errors and no warning,
  // whereas 20 errors and 90 warnings would keep 20 and 80. What is kept stays in its original
  // order.
  const std::size_t kept_errors = std::min(errors, kMostDiagnostics);
  std::size_t warnings_left = kMostDiagnostics - kept_errors;
  std::size_t errors_left = kept_errors;
  std::vector<Diagnostic> kept;
  for (Diagnostic& diagnostic : all) {
    std::size_t& room = diagnostic.severity == Severity::kError ? errors_left : warnings_left;
    if (room == 0) continue;
    --room;
    kept.push_back(std::move(diagnostic));
  }
  // This closing entry comes on top of the limit. It is an error as soon as any error was found,
  // even if only warnings were left out.
  if (const std::size_t left = all.size() - kept.size(); left > 0) {
    kept.push_back({.severity = errors > 0 ? Severity::kError : Severity::kWarning,
                    .line = 0,
                    .column = 0,
                    .message = std::to_string(left) +
                               (left == 1 ? " more diagnostic"
                                          : " more "
                                            "diagnostics") +
                               " not shown",
                    .group = 0,
                    .file = {}});
  }
  return kept;
}

}  // namespace

// Takes a line in code page 437, not UTF-8. A blank at the start, two blanks in a row, drawing
// characters, spaced letters or a list mark show that rewrapping the line would spoil it.
bool IsLaidOutLine(std::string_view line) {
  if (line.empty()) return false;
  if (line[0] == ' ' || line.find("  ") != std::string_view::npos) return true;
  const bool graphic = std::any_of(line.begin(), line.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // In code page 437 these are the shades, box lines and solid blocks.
    return byte >= 176 && byte <= 223;
  });
  return graphic || IsLetterSpaced(line) || IsListItem(line);
}

// Blocks come in order and do not overlap, and the lines between them are the empty ones. The
// lines "", "a", "b", "", " c" give a prose block of 2 from index 1 and a laid-out block of 1 from
// index 4.
std::vector<TextBlock> SplitTextBlocks(std::span<const std::string> lines) {
  std::vector<TextBlock> blocks;
  for (std::size_t at = 0; at < lines.size();) {
    if (lines[at].empty()) {
      ++at;
      continue;
    }
    TextBlock block{.first = at, .count = 0, .laid_out = false};
    for (; at < lines.size() && !lines[at].empty(); ++at) {
      ++block.count;
      // One laid-out line makes the whole block laid out, since wrapping its neighbours would move
      // it.
      block.laid_out = block.laid_out || IsLaidOutLine(lines[at]);
    }
    blocks.push_back(block);
  }
  return blocks;
}

// The result is the msgid and so the key under which Translate looks a block up. Changing how
// lines are joined here leaves existing translations unmatched.
std::string BlockMessage(std::span<const std::string> lines, const TextBlock& block) {
  std::string text;
  for (std::size_t i = block.first; i < block.first + block.count; ++i) {
    if (i > block.first) text += block.laid_out ? '\n' : ' ';
    text += Cp437ToUtf8(lines[i]);
  }
  return text;
}

SourceMessages ReadSourceMessages(std::string_view source_text) {
  SourceMessages result{.parsed = ParseHelpSource(source_text), .messages = {}};
  // With errors in the source no messages are given; the caller finds the reasons in the parsed
  // part.
  if (result.parsed.HasErrors()) return result;
  std::map<int, std::string> comments;  // by source line
  int number = 0;
  ForEachSourceLine(source_text, [&](std::string_view line) {
    // A byte order mark can stand at the start of the first line, where it would hide an "@#"
    // behind it.
    if (number == 0 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with("@#")) return;
    line.remove_prefix(2);
    if (line.starts_with(' ')) line.remove_prefix(1);
    comments[number] = CleanComment(line);
  });
  for (const HelpSection& section : result.parsed.sections) {
    const std::string context = SectionName(section.group, section.option_number);
    // The map starts afresh with each section: a text repeated within one section becomes one
    // message with several source lines, while the same text in another section has its own
    // context and its own message.
    std::map<std::string, std::size_t> in_text;  // this text's messages, by msgid
    // The words of the drawings (@alt), each a message of prose in its place among the blocks.
    auto alternative = section.alternatives.begin();
    auto words_before = [&](int source_line) {
      // Takes the drawings whose words stand before the given source line and moves on for good,
      // so each is handled once. It relies on the alternatives being in order of source line.
      for (; alternative != section.alternatives.end() && alternative->source_line < source_line;
           ++alternative) {
        std::string text = Cp437ToUtf8(alternative->words);
        // The key is copied, so text can be moved into the message afterwards. Indices are stored
        // rather than pointers because result.messages grows.
        auto [found, added] = in_text.try_emplace(text, result.messages.size());
        if (added) {
          result.messages.push_back({.context = context,
                                     .text = std::move(text),
                                     .laid_out = false,
                                     .source_lines = {},
                                     .comments = {std::string(kWordsComment)}});
        }
        result.messages[found->second].source_lines.push_back(alternative->source_line);
      }
    };
    for (const TextBlock& block : SplitTextBlocks(section.lines)) {
      words_before(section.source_lines[block.first]);
      std::string text = BlockMessage(section.lines, block);
      // Comments belong to a block from just after the text line before it, or after the header,
      // up to its last line. With that line at 7 and the block at 10 to 12, comments on 8, 9 and
      // 11 are taken, and one on 13 is left for what follows.
      const int before =
          block.first > 0 ? section.source_lines[block.first - 1] : section.header_line;
      const int last = section.source_lines[block.first + block.count - 1];
      auto [found, added] = in_text.try_emplace(text, result.messages.size());
      if (added) {
        result.messages.push_back({.context = context,
                                   .text = std::move(text),
                                   .laid_out = block.laid_out,
                                   .source_lines = {},
                                   .comments = {}});
      }
      HelpMessage& message = result.messages[found->second];
      message.source_lines.push_back(section.source_lines[block.first]);
      for (auto comment = comments.upper_bound(before);
           comment != comments.end() && comment->first < last; ++comment) {
        message.comments.push_back(comment->second);
      }
    }
    // No source line reaches this bound, so drawings after the last block are taken too.
    words_before(std::numeric_limits<int>::max());
  }
  return result;
}

std::string PoTemplate(std::span<const HelpMessage> messages, std::string_view source_name) {
  return WritePo(messages, source_name, false);
}

std::string PseudoTranslation(std::span<const HelpMessage> messages, std::string_view source_name) {
  return WritePo(messages, source_name, true);
}

// Makes text that is still readable but shows untranslated strings and tight layouts: "help"
// becomes "hhélpp", its first and fourth letters doubled. Laid-out text gets the accents without
// the doubling, so its columns stay in place.
std::string PseudoText(std::string_view text, bool laid_out) {
  // Each letter that has an accented form in code page 437, in UTF-8.
  static constexpr std::pair<char, std::string_view> kAccented[] = {
      {'a', "ä"}, {'e', "é"}, {'i', "ï"}, {'o', "ö"}, {'u', "ü"}, {'c', "ç"}, {'n', "ñ"},
      {'y', "ÿ"}, {'A', "Ä"}, {'E', "É"}, {'O', "Ö"}, {'U', "Ü"}, {'C', "Ç"}, {'N', "Ñ"}};
  std::string out;
  int in_word = 0;  // the letters of the word so far
  for (std::size_t at = 0; at < text.size();) {
    std::size_t next = at + 1;
    while (next < text.size() && !StartsCharacter(text[next])) ++next;
    const std::string_view character = text.substr(at, next - at);
    at = next;
    const char c = character.size() == 1 ? character[0] : '\0';
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter) {
      // Only blanks and line ends begin a new word; a hyphen or digit inside a word leaves the
      // count running.
      if (c == ' ' || c == '\n') in_word = 0;
      out.append(character);
      continue;
    }
    std::string_view shown = character;
    for (const auto& [plain, accented] : kAccented) {
      if (plain == c) shown = accented;
    }
    out.append(shown);
    // Every third letter of a word from its first is doubled: a third longer.
    if (!laid_out && in_word % 3 == 0) out.append(shown);
    ++in_word;
  }
  return out;
}

// Looks at the list after it was cut. Errors are given room before warnings there, so a flood of
// warnings cannot hide one.
bool TranslatedSource::HasErrors() const {
  return std::any_of(diagnostics.begin(), diagnostics.end(),
                     [](const Diagnostic& d) { return d.severity == Severity::kError; });
}

// Builds the translated sections, one for each source section in the same order, falling back to
// the source's text where no usable translation exists. It does not stop at errors: the sections
// are filled regardless, so callers must ask HasErrors before using them.
TranslatedSource Translate(const ParsedSource& parsed, const PoFile& po) {
  TranslatedSource result;
  const std::vector<PoMessage>& messages = po.messages();
  std::map<std::pair<std::string_view, std::string_view>, std::size_t> by_key;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    // The keys are views into the messages, which must stay unchanged while the map is in use. Of
    // two messages with the same key the first wins; the second is later reported as not used.
    if (messages[i].context && !messages[i].plural) {
      by_key.try_emplace({*messages[i].context, messages[i].id}, i);
    }
  }
  std::vector<bool> used(messages.size(), false);
  // Faults from reading the PO file come first in the list, ahead of those found here.
  std::vector<Diagnostic> found = po.diagnostics();
  auto at_po = [&](Severity severity, std::size_t message, std::size_t offset, std::int16_t group,
                   std::string text) {
    const PoPlace place = po.TranslationPlace(message, offset);
    found.push_back({.severity = severity,
                     .line = place.line,
                     .column = place.column,
                     .message = std::move(text),
                     .group = group,
                     .file = po.name()});
  };
  auto at_message = [&](Severity severity, std::size_t message, std::int16_t group,
                        std::string text) {
    const int line = messages[message].line;
    // A message without a line number gets column 0 as well, so no column is claimed without a
    // line.
    found.push_back({.severity = severity,
                     .line = line,
                     .column = line > 0 ? 1 : 0,
                     .message = std::move(text),
                     .group = group,
                     .file = po.name()});
  };
  std::set<std::size_t> faults_reported;  // the messages whose translation was checked
  std::int32_t records = 0;
  bool full = false;  // the help text file is full: nothing after it is reported so
  for (const HelpSection& section : parsed.sections) {
    const std::string context = SectionName(section.group, section.option_number);
    HelpSection out{.group = section.group,
                    .option_number = section.option_number,
                    .lines = {},
                    .header_line = section.header_line,
                    .source_lines = {},
                    .alternatives = {}};
    std::vector<LineOrigin> origins;
    // Each source line's line in the translated text, where it stands there one for one (kept,
    // or in a laid-out block translated line for line): where a drawing's words still apply.
    std::vector<int> moved_to(section.lines.size(), -1);
    TextProgress progress{.group = section.group,
                          .option_number = section.option_number,
                          .header_line = section.header_line,
                          .translated = 0,
                          .fuzzy = 0,
                          .untranslated = 0};
    std::optional<std::size_t> last_translated;  // where a fault of the text's size stands
    // Copies source lines [from, to) unchanged. Lines, source lines and origins grow together, and
    // message -1 marks a line that came from no translation.
    auto keep = [&](std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i) {
        moved_to[i] = static_cast<int>(out.lines.size());
        out.lines.push_back(section.lines[i]);
        out.source_lines.push_back(section.source_lines[i]);
        origins.push_back({.source_line = section.source_lines[i], .message = -1, .offsets = {}});
      }
    };
    // The message of `text` (source line `first_line`) where a translation of it is to be
    // used, each message counted; nothing where the source's text stays (a warning where that
    // is because the message is missing, untranslated or fuzzy).
    auto translation_of = [&](const std::string& text,
                              int first_line) -> std::optional<std::size_t> {
      auto entry = by_key.find({context, text});
      if (entry == by_key.end()) {
        ++progress.untranslated;
        found.push_back({.severity = Severity::kWarning,
                         .line = first_line,
                         .column = 1,
                         .message = context + ": this message is not in " + po.name() +
                                    "; the source's text is shown: bring " + po.name() +
                                    " up to date with msgmerge",
                         .group = section.group,
                         .file = {}});
        return std::nullopt;
      }
      const std::size_t index = entry->second;
      const PoMessage& message = messages[index];
      // Marked before the fuzzy and empty checks, so a message that was found but not usable is
      // not also reported at the end as unused.
      used[index] = true;
      if (message.fuzzy || message.translation.empty()) {
        // Fuzzy is asked first: a message both fuzzy and empty counts as fuzzy.
        ++(message.fuzzy ? progress.fuzzy : progress.untranslated);
        at_message(Severity::kWarning, index, section.group,
                   context + (message.fuzzy ? ": the translation is fuzzy; the source's text is "
                                              "shown until it is checked and the flag removed"
                                            : ": not translated; the source's text is shown"));
        return std::nullopt;
      }
      ++progress.translated;
      // The source's own text is kept as the source lays it out.
      if (message.translation == message.id) return std::nullopt;
      return index;
    };
    // A message that stands twice in a text is reported once.
    auto fault_at = [&](std::size_t index) {
      // The decision is made once for each use, not for each fault: the first use of a message
      // reports all its faults, later uses none. It is captured by value, as is index, because
      // both end with this call.
      const bool first_use = faults_reported.insert(index).second;
      return [&, index, first_use](std::size_t offset, std::string text) {
        if (first_use) at_po(Severity::kError, index, offset, section.group, std::move(text));
      };
    };
    std::size_t next = 0;
    for (const TextBlock& block : SplitTextBlocks(section.lines)) {
      keep(next, block.first);  // the blank lines before it
      // Moved past the block before anything else, so the next round copies just the empty lines
      // between the two blocks.
      next = block.first + block.count;
      const std::string text = BlockMessage(section.lines, block);
      const int first_line = section.source_lines[block.first];
      const std::optional<std::size_t> translated = translation_of(text, first_line);
      if (!translated) {
        keep(block.first, next);
        continue;
      }
      const std::size_t index = *translated;
      const PoMessage& message = messages[index];
      auto fault = fault_at(index);
      std::vector<Piece> lines = block.laid_out ? AsLaidOut(message.translation, fault)
                                                : Wrapped(message.translation, fault);
      // Only a laid-out block with an unchanged number of lines is matched line for line. Wrapped
      // prose is not matched even if its count happens to agree, because its words have moved
      // between lines.
      if (block.laid_out && lines.size() == block.count) {
        for (std::size_t i = 0; i < block.count; ++i) {
          moved_to[block.first + i] = static_cast<int>(out.lines.size() + i);
        }
      }
      for (Piece& line : lines) {
        out.lines.push_back(std::move(line.bytes));
        // Every translated line is credited to the block's first source line, as wrapping leaves
        // no closer match; the exact place is kept in origins.
        out.source_lines.push_back(first_line);
        origins.push_back(
            {.source_line = first_line, .message = static_cast<int>(index), .offsets = {}});
        origins.back().offsets = std::move(line.offsets);
      }
      last_translated = index;
    }
    keep(next, section.lines.size());
    // A drawing's words, translated, go with it where its lines stand one for one.
    for (const SectionAlternative& alternative : section.alternatives) {
      std::string words = alternative.words;
      // Done before the check that may drop the drawing, so its words are still counted, checked
      // and marked as used.
      if (const std::optional<std::size_t> index =
              translation_of(Cp437ToUtf8(alternative.words), alternative.source_line)) {
        words = Words(messages[*index].translation, fault_at(*index));
      }
      const int first = moved_to[static_cast<std::size_t>(alternative.first_line - 1)];
      const int last = moved_to[static_cast<std::size_t>(alternative.last_line - 1)];
      if (first < 0 || last - first != alternative.last_line - alternative.first_line) continue;
      // The hash is taken over the translated lines, because those are the drawing that will be
      // shown; one from the source would not match a drawing with translated labels.
      DrawingHash hash;
      for (int i = first; i <= last; ++i) hash.Add(out.lines[static_cast<std::size_t>(i)]);
      out.alternatives.push_back({.first_line = first + 1,
                                  .last_line = last + 1,
                                  .words = std::move(words),
                                  .drawing_hash = hash.value(),
                                  .source_line = alternative.source_line});
    }
    const auto count = static_cast<std::int32_t>(out.lines.size());
    records += count;
    if (!full) {
      if (std::optional<std::string> fault = CapacityFault(count, records)) {
        // A text within the limit for a single text can fail only through the running total, so
        // the file is full and later sections would repeat the same fault. A text too long by
        // itself leaves the check on for the next ones.
        full = count <= format::kMostPagedLines;
        if (last_translated) {
          // The size belongs to the whole text, so the fault is put at its last translated block,
          // or, when nothing was translated, at the section's header in the source.
          at_message(Severity::kError, *last_translated, section.group,
                     context + " as translated: " + *fault);
        } else {
          found.push_back({.severity = Severity::kError,
                           .line = section.header_line,
                           .column = 1,
                           .message = context + " with its translation: " + *fault,
                           .group = section.group,
                           .file = {}});
        }
      }
    }
    result.sections.push_back(std::move(out));
    result.origins.push_back(std::move(origins));
    result.progress.push_back(progress);
  }
  // Lets a leftover message with an unknown context be told apart from one whose text no longer
  // occurs in a known section.
  std::set<std::string> names;
  for (const HelpSection& section : parsed.sections) {
    names.insert(SectionName(section.group, section.option_number));
  }
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (used[i]) continue;
    const PoMessage& message = messages[i];
    std::string why;
    if (message.plural) {
      why = "a message with plural forms, which no help text has";
    } else if (!message.context) {
      why = "a message without the msgctxt that names its help text";
    } else if (!names.contains(*message.context)) {
      why = "msgctxt '" + *message.context + "' names no text of the help source";
    } else {
      why = *message.context +
            ": the help source has no such message (its text changed?); msgmerge marks it "
            "obsolete";
    }
    at_message(Severity::kWarning, i, 0, why + ": this translation is not used");
  }
  // Cut only now, when every source of diagnostics has been heard, so errors found late still take
  // the place of earlier warnings.
  result.diagnostics = Bounded(std::move(found));
  return result;
}

}  // namespace kv::helpset
