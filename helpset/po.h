// The help set in other languages, through GNU gettext's PO files: a help source's texts as the
// messages a translator translates (one a paragraph of prose, one a laid-out block), the
// template and the pseudo-translation written from them, and a translation applied to the
// source, each translated text checked as the source's texts are and every finding placed in
// the PO file.
//
// A text's lines fall into blocks at blank lines. A block is laid out when any of its lines
// begins with a blank, holds two blanks in a row, holds a character of code page 437's box
// drawing, blocks or shades (bytes 176 to 223), is letter-spaced (three or more words of one
// character each) or begins as a list item does ("-", "*" or "+", or a number and "." or ")",
// then a blank). Every other block is prose: its message is its lines joined by single blanks,
// and a translation of it is wrapped anew to the 79 columns of a help line. A laid-out block's
// message is its lines as they are, joined by line ends (#, no-wrap), and its translation is
// taken line by line as written. Blank lines between blocks stay as the source has them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "helpset/po_file.h"
#include "helpset/source.h"

namespace kv::helpset {

// Whether a help line (code page 437 bytes) makes its block laid out.
bool IsLaidOutLine(std::string_view line);

// A block of a text's lines: lines [first, first + count) of the section.
struct TextBlock {
  std::size_t first = 0;
  std::size_t count = 0;
  bool laid_out = false;
};
std::vector<TextBlock> SplitTextBlocks(std::span<const std::string> lines);

// The translator's comment on the message of a drawing's words (the source's @alt).
inline constexpr std::string_view kWordsComment =
    "@alt: the words that stand for the drawing above";

// The UTF-8 text of a block's message.
std::string BlockMessage(std::span<const std::string> lines, const TextBlock& block);

// One message of a help source: a block's text, or the words of a drawing, once for each text
// that holds it.
struct HelpMessage {
  std::string context;  // the text's name: "group 1 option 3 RECT"
  std::string text;     // msgid
  bool laid_out = false;
  std::vector<int> source_lines;      // the first line of each block that is this message
  std::vector<std::string> comments;  // the author's @# comments right before or in a block
};

// A help source read for translation: its sections and diagnostics, and its messages in source
// order (none when the source has errors).
struct SourceMessages {
  ParsedSource parsed;
  std::vector<HelpMessage> messages;
};
SourceMessages ReadSourceMessages(std::string_view source_text);

// The PO template of `messages` (UTF-8, the header fuzzy for msginit to fill in); each
// message's references name `source_name`.
std::string PoTemplate(std::span<const HelpMessage> messages, std::string_view source_name);
// A pseudo-translation: each prose message lengthened by about a third, and the letters of
// every message made accented letters of code page 437 (a e i o u c n y as ä é ï ö ü ç ñ ÿ), a
// laid-out one kept as wide as it is, so that what would overflow or wrap badly shows before
// any translator starts.
std::string PseudoTranslation(std::span<const HelpMessage> messages, std::string_view source_name);
// One message's pseudo-translation.
std::string PseudoText(std::string_view text, bool laid_out);

// Where a line of a translated text comes from: a line of the source, or a message of the PO
// file (the byte of its translation that each of the line's characters stands for).
struct LineOrigin {
  int source_line = 0;
  int message = -1;                    // the PO file's message; -1: the source's line
  std::vector<std::uint32_t> offsets;  // for a message: each column's byte in its translation
};

// How far one text is translated, counting its messages.
struct TextProgress {
  std::int16_t group = 0;
  std::int16_t option_number = 0;
  int header_line = 0;
  int translated = 0;
  int fuzzy = 0;
  int untranslated = 0;  // without a translation, or not in the PO file at all
};

// A source with a translation applied: the sections as the translation makes them (a message
// untranslated or fuzzy shows the source's lines), where each line came from, what was found
// (Diagnostic::file names the PO file for what stands there) and each text's progress.
struct TranslatedSource {
  std::vector<HelpSection> sections;
  std::vector<std::vector<LineOrigin>> origins;  // each section's, line by line
  std::vector<Diagnostic> diagnostics;
  std::vector<TextProgress> progress;  // one a section, in source order
  bool HasErrors() const;
};

// Applies `po` to the parsed source (which must have no errors). Every translated line is
// checked as a source line is (code page 437, a laid-out line's width) and every text's size;
// an untranslated or fuzzy message, one the PO file lacks and one of the PO file that no text
// holds are warnings.
TranslatedSource Translate(const ParsedSource& parsed, const PoFile& po);

}  // namespace kv::helpset
