#include "render/screen_render.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <optional>

#include "pc/cp437.h"
#include "pc/pc_palette.h"
#include "system/letter_spacing.h"

namespace kv::render {

namespace {

using pc::Cell;
using pc::ScreenModel;

// The grey of the legend bar in the legible scheme: the PC's blue on it reaches 7.4 : 1.
constexpr std::string_view kLegibleBar = "#c0c0c0";

// The PC's sixteen colours.
constexpr std::string_view kPcColours[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

int ShownForeground(const Cell& cell) {
  return pc::PcColourOf(cell.foreground);
}
int ShownBackground(const Cell& cell) {
  return pc::ShownBackground(cell.background);
}

// Appends the glyphs of columns `first` to `last` of a row, each as `forms` has it (the longest
// `longest` bytes), written in place: each form copied whole, the string cut to what was written.
void AppendGlyphs(std::string& out, const ScreenModel& screen, int row, int first, int last,
                  const std::array<pc::GlyphForm, 256>& forms, std::size_t longest) {
  if (last < first) return;
  constexpr std::size_t kCopied = sizeof(pc::GlyphForm::bytes);
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(last - first + 1) * longest + kCopied);
  char* at = out.data() + start;
  for (int column = first; column <= last; ++column) {
    const pc::GlyphForm& form = forms[screen.At(row, column).character];
    std::memcpy(at, form.bytes, kCopied);
    at += form.length;
  }
  out.resize(static_cast<std::size_t>(at - out.data()));
}

std::string AnsiColours(const Cell& cell) {
  int foreground = ShownForeground(cell);
  int code = (pc::IsBright(foreground) ? 90 : 30) + pc::AnsiColourOf(foreground);
  return "\x1b[" + std::to_string(code) + ";" +
         std::to_string(40 + pc::AnsiColourOf(ShownBackground(cell))) + "m";
}

// Room for a screen's HTML as most screens take, so that it is seldom grown.
constexpr std::size_t kTypicalScreenHtmlBytes = 4096;

// Backgrounds as shown (0 to 7), and the colour pairs a cell can be shown in.
constexpr int kShownBackgrounds = 8;
constexpr std::size_t kPcColourPairs = pc::kPcColourCount * kShownBackgrounds;

// The colour pair a cell is shown in, as one number.
int ShownPair(const Cell& cell) {
  return ShownForeground(cell) * kShownBackgrounds + ShownBackground(cell);
}

// The two colour bytes of a cell as one number, the bits that do not show cleared: equal for
// two cells exactly when they are shown in the same colour pair, and quick to compare.
std::uint16_t ShownColourBits(const Cell& cell) {
  static_assert(offsetof(Cell, background) == offsetof(Cell, foreground) + 1);
  static constexpr std::uint16_t kShownBits = [] {
    const unsigned char mask[2] = {0x0F, 0x07};
    return std::bit_cast<std::uint16_t>(mask);
  }();
  std::uint16_t bits;
  std::memcpy(&bits, reinterpret_cast<const unsigned char*>(&cell) + offsetof(Cell, foreground),
              sizeof(bits));
  return bits & kShownBits;
}

// The opening tag of a run in one shown colour pair, "<span class=\"fF bB\">", held in a fixed
// size so that it is copied whole.
struct SpanOpening {
  char bytes[24];
  std::uint8_t length;
};
constexpr std::size_t kLongestSpanOpening = std::string_view("<span class=\"f15 b7\">").size();
constexpr std::string_view kSpanEnd = "</span>";

// Each shown colour pair's opening, by ShownPair.
const std::array<SpanOpening, kPcColourPairs>& SpanOpenings() {
  static const std::array<SpanOpening, kPcColourPairs> openings = [] {
    std::array<SpanOpening, kPcColourPairs> made{};
    for (int foreground = 0; foreground < pc::kPcColourCount; ++foreground) {
      for (int background = 0; background < kShownBackgrounds; ++background) {
        const std::string text = "<span class=\"f" + std::to_string(foreground) + " b" +
                                 std::to_string(background) + "\">";
        SpanOpening& opening =
            made[static_cast<std::size_t>(foreground * kShownBackgrounds + background)];
        text.copy(opening.bytes, sizeof(opening.bytes));
        opening.length = static_cast<std::uint8_t>(text.size());
      }
    }
    return made;
  }();
  return openings;
}

const CellLink* LinkAt(std::span<const CellLink> links, int row, int column) {
  for (const CellLink& link : links) {
    if (link.row == row && column >= link.first_column && column <= link.last_column) return &link;
  }
  return nullptr;
}

constexpr std::string_view kStylesheet =
    R"css(/* Screens of the KORVELIN help viewer: 80 x 25 cells in the PC's colours. */
body { background: #1c1c1c; color: #dddddd; margin: 1.5em;
       font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; overflow-wrap: anywhere; }
a { color: #8cb4ff; }
a:focus-visible { outline: 3px solid #ffd75f; outline-offset: 2px; }
nav a { margin-right: 1em; }
h1 { font-size: 1.4em; }
h2 { font-size: 1em; font-weight: normal; margin: 1.2em 0 0.4em; }
nav { margin: 0 0 1em; }
table.groups { border-collapse: collapse; }
table.groups th, table.groups td { text-align: left; vertical-align: top; padding: 0.2em 1em 0.2em 0; }
div.screen-region { position: relative; max-width: 100%; overflow-x: auto; }
div.screen-region:focus-visible { outline: 3px solid #ffd75f; outline-offset: 2px; }
pre.screen { display: inline-block; margin: 0; padding: 0; background: #000000; color: #aaaaaa;
             font-family: "DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", Consolas,
                          "Courier New", monospace;
             font-size: 1rem; line-height: normal; white-space: pre;
             font-variant-ligatures: none;
             font-kerning: none; letter-spacing: 0; }
pre.screen a { color: inherit; text-decoration: underline; text-underline-offset: 0.15em; }
pre.screen a:focus-visible { outline: 2px solid #ffd75f; outline-offset: -2px; }
.visually-hidden { position: absolute; width: 1px; height: 1px; margin: -1px; padding: 0;
                   overflow: hidden; clip-path: inset(50%); white-space: nowrap; border: 0; }
figure.screen-figure { margin: 0; }
figcaption { margin: 0.4em 0 0; }
p.web-legend { margin: 0.4em 0 0; }
@media (forced-colors: active) {
  pre.screen .b7 { forced-color-adjust: none; background: Highlight; color: HighlightText; }
  pre.screen .f0.b7 { font-weight: bold; }
}
)css";

}  // namespace

std::string ScreenRows(const ScreenModel& screen, int first_row, int last_row,
                       bool keep_trailing_blanks) {
  std::string out;
  for (int row = first_row; row <= last_row; ++row) {
    int last_column = ScreenModel::kColumns;
    if (!keep_trailing_blanks) {
      while (last_column > 0 && pc::DrawnGlyph(screen.At(row, last_column).character) == U' ') {
        --last_column;
      }
    }
    AppendGlyphs(out, screen, row, 1, last_column, pc::kGlyphForms.drawn_utf8,
                 pc::kLongestUtf8Form);
    out += '\n';
  }
  return out;
}

namespace {

// Each byte as AppendDrawnRow writes it: a byte drawn blank as the blank, any other as itself
// (code page 437 draws every other byte as a glyph of its own).
const std::array<std::uint8_t, 256>& DrawnCharacters() {
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> made{};
    for (std::size_t byte = 0; byte < made.size(); ++byte) {
      const auto character = static_cast<std::uint8_t>(byte);
      made[byte] = pc::DrawnGlyph(character) == U' ' ? std::uint8_t{' '} : character;
    }
    return made;
  }();
  return table;
}

}  // namespace

void AppendDrawnRow(std::string& out, const ScreenModel& screen, int row) {
  const std::span<const Cell> cells = screen.RowCells(row);
  const std::array<std::uint8_t, 256>& drawn = DrawnCharacters();
  std::size_t end = cells.size();
  while (end > 0 && drawn[cells[end - 1].character] == ' ') --end;
  const std::size_t start = out.size();
  out.resize(start + end);
  char* at = out.data() + start;
  for (std::size_t column = 0; column < end; ++column) {
    at[column] = static_cast<char>(drawn[cells[column].character]);
  }
}

void AppendDrawnUtf8(std::string& out, std::string_view characters) {
  constexpr std::size_t kCopied = sizeof(pc::GlyphForm::bytes);
  const std::size_t start = out.size();
  out.resize(start + characters.size() * pc::kLongestUtf8Form + kCopied);
  char* at = out.data() + start;
  for (const char character : characters) {
    const pc::GlyphForm& form = pc::kGlyphForms.drawn_utf8[static_cast<std::uint8_t>(character)];
    std::memcpy(at, form.bytes, kCopied);
    at += form.length;
  }
  out.resize(static_cast<std::size_t>(at - out.data()));
}

std::string ScreenText(const ScreenModel& screen) {
  return ScreenRows(screen, 1, ScreenModel::kRows, true);
}

std::string ScreenAnsi(const ScreenModel& screen) {
  std::string out;
  for (int row = 1; row <= ScreenModel::kRows; ++row) {
    // Runs of one shown colour pair: the colours are formatted once a run and written only where
    // they differ from the ones in force.
    std::string current;
    int column = 1;
    while (column <= ScreenModel::kColumns) {
      const Cell first = screen.At(row, column);
      const int run_start = column;
      do {
        ++column;
      } while (column <= ScreenModel::kColumns &&
               ShownForeground(screen.At(row, column)) == ShownForeground(first) &&
               ShownBackground(screen.At(row, column)) == ShownBackground(first));
      std::string colours = AnsiColours(first);
      if (colours != current) {
        out += colours;
        current = std::move(colours);
      }
      AppendGlyphs(out, screen, row, run_start, column - 1, pc::kGlyphForms.drawn_utf8,
                   pc::kLongestUtf8Form);
    }
    out += "\x1b[0m\n";
  }
  return out;
}

namespace {

// The cells of one row as HTML, in runs of one colour pair, each run within one link or outside
// every link (`link_at`: the link over each column, index 0 unused; all null without links).
// The runs are written into a buffer on the stack, every opening and glyph copied whole at its
// fixed size, and appended to `out` a piece at a time: before and after each link's tags.
template <bool kWithLinks>
void AppendRowHtml(std::string& out, std::span<const Cell> cells,
                   const std::array<const CellLink*, ScreenModel::kColumns + 2>& link_at) {
  // The most one cell adds (a run of its own) and the room the last whole copy runs past it.
  constexpr std::size_t kMostPerCell = kLongestSpanOpening + kSpanEnd.size() + pc::kLongestHtmlForm;
  constexpr std::size_t kSpare = std::max(sizeof(SpanOpening::bytes), sizeof(pc::GlyphForm));
  char buffer[ScreenModel::kColumns * kMostPerCell + kSpare];
  char* at = buffer;
  const auto flush = [&] {
    out.append(buffer, static_cast<std::size_t>(at - buffer));
    at = buffer;
  };
  const std::array<SpanOpening, kPcColourPairs>& openings = SpanOpenings();
  const std::array<pc::GlyphForm, 256>& glyphs = pc::kGlyphForms.drawn_html;
  std::size_t column = 1;
  while (column <= ScreenModel::kColumns) {
    const CellLink* link = kWithLinks ? link_at[column] : nullptr;
    if (link != nullptr) {
      flush();
      out += "<a href=\"";
      out += EscapeHtml(link->href);
      out += "\">";
    }
    do {
      const Cell& first = cells[column - 1];
      const std::uint16_t colours = ShownColourBits(first);
      const SpanOpening& opening = openings[static_cast<std::size_t>(ShownPair(first))];
      std::memcpy(at, opening.bytes, sizeof(opening.bytes));
      at += opening.length;
      do {
        const pc::GlyphForm& form = glyphs[cells[column - 1].character];
        std::memcpy(at, &form, sizeof(form));
        at += form.length;
        ++column;
      } while (column <= ScreenModel::kColumns && ShownColourBits(cells[column - 1]) == colours &&
               (!kWithLinks || link_at[column] == link));
      std::memcpy(at, kSpanEnd.data(), kSpanEnd.size());
      at += kSpanEnd.size();
    } while (column <= ScreenModel::kColumns && (!kWithLinks || link_at[column] == link));
    if (link != nullptr) {
      flush();
      out += "</a>";
    }
  }
  flush();
}

}  // namespace

void AppendScreenHtml(std::string& out, const ScreenModel& screen,
                      std::span<const CellLink> links) {
  AppendScreenHtml(out, screen, ScreenHtmlNotes{.links = links, .label = {}, .hidden_rows = {}});
}

void AppendScreenHtml(std::string& out, const ScreenModel& screen, const ScreenHtmlNotes& notes) {
  if (!notes.label.empty()) {
    out += "<div class=\"screen-region\" role=\"region\" tabindex=\"0\" aria-label=\"";
    out += EscapeHtml(notes.label);
    out += "\">";
  }
  out += "<pre class=\"screen\">";
  std::array<const CellLink*, ScreenModel::kColumns + 2> link_at{};
  for (int row = 1; row <= ScreenModel::kRows; ++row) {
    if (row > 1) out += '\n';
    // A row said otherwise: hidden from assistive technology, shown as it is.
    const bool hidden = std::find(notes.hidden_rows.begin(), notes.hidden_rows.end(), row) !=
                        notes.hidden_rows.end();
    std::optional<std::string> words;
    if (!hidden && screen.TrimmedRow(row).find_first_not_of(' ') != std::string::npos) {
      std::string line = ScreenRows(screen, row, row, false);
      line.pop_back();
      words = system::LetterSpacedWords(line);
    }
    if (hidden || words) out += "<span aria-hidden=\"true\">";
    if (notes.links.empty()) {
      AppendRowHtml<false>(out, screen.RowCells(row), link_at);
    } else {
      for (int column = 1; column <= ScreenModel::kColumns; ++column) {
        link_at[static_cast<std::size_t>(column)] = LinkAt(notes.links, row, column);
      }
      AppendRowHtml<true>(out, screen.RowCells(row), link_at);
    }
    if (hidden || words) out += "</span>";
    if (words) {
      out += "<span class=\"visually-hidden\">";
      out += EscapeHtml(*words);
      out += "</span>";
    }
  }
  out += "</pre>";
  if (!notes.label.empty()) out += "</div>";
}

std::string ScreenHtml(const ScreenModel& screen, std::span<const CellLink> links) {
  std::string out;
  out.reserve(kTypicalScreenHtmlBytes);
  AppendScreenHtml(out, screen, links);
  return out;
}

std::string ScreenHtml(const ScreenModel& screen, const ScreenHtmlNotes& notes) {
  std::string out;
  out.reserve(kTypicalScreenHtmlBytes);
  AppendScreenHtml(out, screen, notes);
  return out;
}

std::string_view ScreenStylesheet(HtmlColours colours) {
  static const std::string pc = [] {
    std::string text(kStylesheet);
    for (int colour = 0; colour < 16; ++colour) {
      text +=
          ".f" + std::to_string(colour) + " { color: " + std::string(kPcColours[colour]) + "; }\n";
    }
    for (int colour = 0; colour < 8; ++colour) {
      text += ".b" + std::to_string(colour) + " { background: " + std::string(kPcColours[colour]) +
              "; }\n";
    }
    return text;
  }();
  // The legible scheme's one change: white and grey on the grey bar in the PC's blue, the bar a
  // lighter grey, so that the explanations reach 7 : 1 and the key names (black) more.
  static const std::string legible =
      pc + "/* legible: a white or grey foreground on the grey bar in the PC's blue */\n" +
      ".b7 { background: " + std::string(kLegibleBar) + "; }\n" +
      ".f7.b7, .f15.b7 { color: " + std::string(kPcColours[1]) + "; }\n";
  return colours == HtmlColours::kLegible ? legible : pc;
}

std::string ScreensDocumentHead(ScreenFormat format, std::string_view title) {
  if (format != ScreenFormat::kHtml) return {};
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
         EscapeHtml(title) + "</title>\n<style>\n" + std::string(ScreenStylesheet()) +
         "</style>\n</head>\n<body>\n<h1>" + EscapeHtml(title) + "</h1>\n";
}

void AppendScreensDocumentPart(std::string& out, const ScreenModel& screen, ScreenFormat format,
                               std::size_t index, std::string_view key) {
  switch (format) {
    case ScreenFormat::kText:
      if (index > 0) out += "\f\n";
      out += ScreenText(screen);
      return;
    case ScreenFormat::kAnsi:
      if (index > 0) out += "\f\n";
      out += ScreenAnsi(screen);
      return;
    case ScreenFormat::kHtml:
      break;
  }
  out += "<section class=\"wait\">\n<h2>Screen ";
  out += std::to_string(index + 1);
  if (!key.empty()) {
    out += ", after the key ";
    out += EscapeHtml(key);
  } else if (index == 0) {
    out += ", at the start";
  }
  out += "</h2>\n";
  AppendScreenHtml(out, screen);
  out += "\n</section>\n";
}

std::string ScreensDocumentPart(const ScreenModel& screen, ScreenFormat format, std::size_t index,
                                std::string_view key) {
  std::string out;
  AppendScreensDocumentPart(out, screen, format, index, key);
  return out;
}

std::string ScreensDocumentFoot(ScreenFormat format) {
  return format == ScreenFormat::kHtml ? "</body>\n</html>\n" : "";
}

std::string ScreensDocument(std::span<const ScreenModel> screens, ScreenFormat format,
                            std::string_view title, std::span<const std::string> keys) {
  std::string out = ScreensDocumentHead(format, title);
  for (std::size_t i = 0; i < screens.size(); ++i) {
    AppendScreensDocumentPart(out, screens[i], format, i,
                              i > 0 && i <= keys.size() ? std::string_view(keys[i - 1]) : "");
  }
  out += ScreensDocumentFoot(format);
  return out;
}

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace kv::render
