#include "console/linear/linear_presenter.h"

#include <algorithm>
#include <cctype>

#include "console/linear/reflow.h"
#include "data/error_messages.h"
#include "data/menu_table.h"
#include "pc/pc_keyboard.h"
#include "system/letter_spacing.h"
#include "system/utf8.h"

namespace kv::linear {

namespace {

// How each key name of the legends is said.
struct LegendKeyName {
  std::string_view legend;
  std::string_view plain;
};
constexpr LegendKeyName kPlainKeyNames[] = {
    {.legend = "<ESC>", .plain = "[Esc]"},
    {.legend = "<CR>", .plain = "[Enter]"},
    {.legend = "SPACE BAR", .plain = "[Space]"},
};

// Every legend that may stand on a prompt row.
constexpr const data::KeyLegend* kLegends[] = {
    &data::kOverviewLegend,  &data::kContinueLegend, &data::kStartOverLegend,
    &data::kNoOptionsLegend, &data::kSelectPrompt,
};

constexpr int kLegendRow = 25;
constexpr int kSelectRow = 23;
constexpr std::string_view kDashLead = " - ";

// Runs of blanks as one, none at either end.
std::string SquashBlanks(std::string_view text) {
  std::string squashed;
  for (char c : text) {
    if (c == ' ' && (squashed.empty() || squashed.back() == ' ')) continue;
    squashed += c;
  }
  if (!squashed.empty() && squashed.back() == ' ') squashed.pop_back();
  return squashed;
}

std::string PlainExplanation(std::string_view text) {
  std::string plain(text);
  if (plain.starts_with(kDashLead)) plain.replace(0, kDashLead.size(), " ");
  std::replace(plain.begin(), plain.end(), ';', ',');
  return plain;
}

std::string PlainKey(std::string_view name) {
  for (const LegendKeyName& key : kPlainKeyNames) {
    if (key.legend == name) return std::string(key.plain);
  }
  return "[" + std::string(name) + "]";
}

// The legend's pieces as the screen shows them, from its column.
std::string LegendText(const data::KeyLegend& legend) {
  std::string text;
  for (const data::LegendPiece& piece : legend.pieces) text += piece.text;
  return text;
}

// Whether `screen` shows `legend` where it is drawn, and nothing else on its row.
bool Shows(const pc::ScreenModel& screen, const data::KeyLegend& legend) {
  const int column = legend.clears_row ? 1 : legend.column;
  std::string expected =
      std::string(static_cast<std::size_t>(column - 1), ' ') + LegendText(legend);
  expected.erase(expected.find_last_not_of(' ') + 1);
  return screen.TrimmedRow(legend.row) == expected;
}

bool IsBlank(const std::optional<std::string>& line) {
  return line && line->empty();
}

// Whether a prose row begins a paragraph of its own rather than going on with the row above:
// indented, or a list's item ("1. ", "a) ", "- ", "* ").
bool StartsParagraph(std::string_view line) {
  if (line.starts_with(' ')) return true;
  if (line.starts_with("- ") || line.starts_with("* ")) return true;
  std::size_t mark = 0;
  while (mark < line.size() && std::isdigit(static_cast<unsigned char>(line[mark])) != 0) ++mark;
  if (mark == 0 && !line.empty() && std::isalpha(static_cast<unsigned char>(line[0])) != 0) {
    mark = 1;
  }
  return mark > 0 && mark + 1 < line.size() && (line[mark] == '.' || line[mark] == ')') &&
         line[mark + 1] == ' ';
}

// Columns of a UTF-8 line: one a character.
std::size_t Columns(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The DOS error prompt ("DOS Error # 71 Hit any key") starts over at any key, again and again
// while the fault lasts: said with the way out.
constexpr std::string_view kDosErrorWayOut = " to start over; [Ctrl-C] leaves help";

bool IsDosErrorPrompt(const pc::ScreenModel& screen) {
  return screen.TrimmedRow(kLegendRow).starts_with(data::kDosErrorPrefix);
}

// The menu the screen shows: its title on its row, "Options are:" under it.
const data::OptionMenu* ShownMenu(const pc::ScreenModel& screen) {
  for (const data::OptionMenu& menu : data::kMenuTable) {
    if (screen.TrimmedRow(menu.title_row) == menu.title &&
        screen.TrimmedRow(menu.title_row + data::kOptionsHeadingBelowTitle) ==
            data::kOptionsHeading) {
      return &menu;
    }
  }
  return nullptr;
}

// The keys that pick an option of a menu of `count` options: 1 to 9, then letters from A.
std::string OptionKeys(int count) {
  auto range = [](char first, char last) {
    std::string said = "[" + std::string(1, first) + "]";
    if (last != first) said += " to [" + std::string(1, last) + "]";
    return said;
  };
  std::string keys = range('1', static_cast<char>('0' + std::min(count, 9)));
  if (count > 9) keys += ", " + range('A', static_cast<char>('A' + count - 10));
  return keys + " pick an option";
}

// How each extended key and control character is said.
struct SaidKey {
  std::string key;
  std::string_view name;
};
const std::vector<SaidKey>& SaidKeys() {
  static const std::vector<SaidKey> keys = [] {
    namespace scan = pc::scan_code;
    std::vector<SaidKey> table = {
        {std::string(pc::kEscapeKey), "Esc"},
        {std::string(pc::kEnterKey), "Enter"},
        {std::string(pc::kSpaceKey), "Space"},
        {"\t", "Tab"},
        {"\b", "Backspace"},
        {"\x7f", "Backspace"},
        {pc::ExtendedKey(scan::kUp), "Up"},
        {pc::ExtendedKey(scan::kDown), "Down"},
        {pc::ExtendedKey(scan::kLeft), "Left"},
        {pc::ExtendedKey(scan::kRight), "Right"},
        {pc::ExtendedKey(scan::kHome), "Home"},
        {pc::ExtendedKey(scan::kEnd), "End"},
        {pc::ExtendedKey(scan::kPageUp), "Page Up"},
        {pc::ExtendedKey(scan::kPageDown), "Page Down"},
        {pc::ExtendedKey(scan::kInsert), "Insert"},
        {pc::ExtendedKey(scan::kDelete), "Delete"},
        {pc::ExtendedKey(scan::kShiftTab), "Shift-Tab"},
        {pc::ExtendedKey(scan::kF11), "F11"},
        {pc::ExtendedKey(scan::kF12), "F12"},
    };
    static constexpr std::string_view kFunctionKeys[] = {"F1", "F2", "F3", "F4", "F5",
                                                         "F6", "F7", "F8", "F9", "F10"};
    for (int i = 0; i < 10; ++i) {
      table.push_back({pc::ExtendedKey(pc::FunctionKeyScanCode(i + 1)), kFunctionKeys[i]});
    }
    return table;
  }();
  return keys;
}

}  // namespace

std::string PlainKeyName(std::string_view key, const console::GlyphTable& glyphs) {
  for (const SaidKey& said : SaidKeys()) {
    if (said.key == key) return "[" + std::string(said.name) + "]";
  }
  if (key.size() == 1) {
    const auto byte = static_cast<unsigned char>(key[0]);
    if (byte < 32) return "[Ctrl-" + std::string(1, static_cast<char>('@' + byte)) + "]";
    return "[" + system::EncodeUtf8(glyphs[byte]) + "]";
  }
  return "[a key]";
}

std::string PlainLegend(const data::KeyLegend& legend) {
  std::string plain;
  for (const data::LegendPiece& piece : legend.pieces) {
    plain += piece.kind == data::PieceKind::kKeyName ? PlainKey(piece.text)
                                                     : PlainExplanation(piece.text);
  }
  return SquashBlanks(plain);
}

std::string RowLine(const pc::ScreenModel& screen, int row, const console::GlyphTable& glyphs) {
  std::string line;
  std::size_t kept = 0;  // the length up to the last glyph that is not a blank
  for (int column = 1; column <= pc::ScreenModel::kColumns; ++column) {
    char32_t glyph = glyphs[screen.At(row, column).character];
    line += system::EncodeUtf8(glyph);
    if (glyph != U' ') kept = line.size();
  }
  line.resize(kept);
  return line;
}

std::optional<PromptRow> FindPromptRow(const pc::ScreenModel& screen,
                                       const console::GlyphTable& glyphs) {
  for (const data::KeyLegend* legend : kLegends) {
    if (legend->row == kLegendRow && Shows(screen, *legend)) {
      return PromptRow{.row = kLegendRow, .line = PlainLegend(*legend)};
    }
  }
  if (!screen.TrimmedRow(kLegendRow).empty()) {
    std::string line = SquashBlanks(RowLine(screen, kLegendRow, glyphs));
    if (IsDosErrorPrompt(screen)) line += kDosErrorWayOut;
    return PromptRow{.row = kLegendRow, .line = std::move(line)};
  }
  if (Shows(screen, data::kSelectPrompt)) {
    return PromptRow{.row = kSelectRow, .line = PlainLegend(data::kSelectPrompt)};
  }
  return std::nullopt;
}

std::vector<std::string> FoldBlankLines(const std::vector<std::string>& lines,
                                        bool keep_leading_blank) {
  std::vector<std::string> folded;
  for (const std::string& line : lines) {
    if (line.empty()) {
      if (folded.empty() ? !keep_leading_blank : folded.back().empty()) continue;
    }
    folded.push_back(line);
  }
  while (!folded.empty() && folded.back().empty()) folded.pop_back();
  return folded;
}

void LinearPresenter::RepeatErrorRows() {
  said_[kRows - 1].reset();
  said_[kRows].reset();
  said_prompt_.reset();
}

// A long text paged on: the new screen's top rows are the old one's lower rows, moved up by
// the number returned; the rows below them are new.
std::optional<int> LinearPresenter::ScrolledBy(const Rows& now, int prompt_row) const {
  if (prompt_row <= kPageRows) return std::nullopt;
  int last = 0;  // the old page's last row that is not blank
  for (int row = 1; row <= kPageRows; ++row) {
    if (!IsBlank(said_[row])) last = row;
  }
  for (int by = 1; by < last; ++by) {
    bool moved = true;
    bool any_text = false;
    for (int row = 1; row + by <= last && moved; ++row) {
      moved = said_[row + by] && now[row] == said_[row + by];
      any_text = any_text || !IsBlank(now[row]);
    }
    if (moved && any_text) return by;
  }
  return std::nullopt;
}

std::vector<std::string> LinearPresenter::BodyLines(const Rows& now, int prompt_row, bool& new_page,
                                                    const SayRows& say) const {
  new_page = false;
  auto body = [&](int row) { return row != prompt_row; };
  bool page_changed = false;
  bool page_kept = false;  // a row of text of the old page is still in place
  for (int row = 1; row <= kPageRows; ++row) {
    if (!body(row)) continue;
    if (now[row] != said_[row]) {
      page_changed = true;
    } else if (!IsBlank(now[row])) {
      page_kept = true;
    }
  }
  std::vector<int> rows;  // the rows to say, top to bottom
  auto add = [&](int row) { rows.push_back(row); };
  auto changed_below_page = [&] {
    for (int row = kPageRows + 1; row <= kRows; ++row) {
      if (body(row) && now[row] != said_[row]) add(row);
    }
  };
  if (!page_changed || page_kept) {
    for (int row = 1; row <= kPageRows; ++row) {
      if (body(row) && now[row] != said_[row]) add(row);
    }
    changed_below_page();
    return FoldBlankLines(say(rows));
  }
  if (std::optional<int> by = ScrolledBy(now, prompt_row)) {
    int last = 0;
    for (int row = 1; row <= kPageRows; ++row) {
      if (!IsBlank(said_[row])) last = row;
    }
    for (int row = last - *by + 1; row <= kPageRows; ++row) add(row);
    changed_below_page();
    return FoldBlankLines(say(rows), true);
  }
  for (int row = 1; row <= kRows; ++row) {
    if (body(row)) add(row);
  }
  std::vector<std::string> lines = FoldBlankLines(say(rows));
  new_page = !lines.empty();
  return lines;
}

std::string LinearPresenter::Wrapped(std::string_view line) const {
  std::string text;
  for (const std::string& part : WrapProse(line, width_)) {
    if (!text.empty()) text += "\n";
    text += part;
  }
  return text;
}

std::string LinearPresenter::Refusal(const pc::ScreenModel& screen,
                                     std::span<const std::string> keys) const {
  std::string keys_here;
  for (const data::KeyLegend* legend : kLegends) {
    if (Shows(screen, *legend) && !legend->keys.empty()) keys_here = PlainLegend(*legend);
  }
  if (keys_here.empty() && Shows(screen, data::kSelectPrompt)) {
    const data::OptionMenu* menu = ShownMenu(screen);
    // "Select option by number, [Esc] ...": the numbers named, then the rest of the prompt.
    const std::string select = PlainLegend(data::kSelectPrompt);
    keys_here = (menu != nullptr ? OptionKeys(data::OptionCount(*menu)) + ", " : "") +
                select.substr(std::min(select.find('['), select.size()));
  }
  if (keys_here.empty()) return {};  // an error prompt: any key answers it
  std::string named;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) named += ", ";
    named += PlainKeyName(keys[i], glyphs_);
  }
  return named + (keys.size() == 1 ? " does" : " do") + " nothing here: " + keys_here;
}

std::string LinearPresenter::Present(const pc::ScreenModel& screen,
                                     std::span<const std::string> keys_taken) {
  Rows now{};
  for (int row = 1; row <= kRows; ++row) now[row] = RowLine(screen, row, glyphs_);
  std::optional<PromptRow> prompt = FindPromptRow(screen, glyphs_);
  const int prompt_row = prompt ? prompt->row : 0;

  // The blanks that every row of a block begins with, by row: a block is rows between blank
  // rows, taken on the whole screen so that a row says the same whichever rows are said.
  std::array<std::size_t, kRows + 1> shared_indent{};
  for (int row = 1; row <= kRows;) {
    if (now[row]->empty()) {
      ++row;
      continue;
    }
    int end = row;
    std::size_t indent = std::string::npos;
    for (; end <= kRows && !now[end]->empty() && end != prompt_row; ++end) {
      indent = std::min(indent, now[end]->find_first_not_of(' '));
    }
    for (int in = row; in < end; ++in) shared_indent[static_cast<std::size_t>(in)] = indent;
    row = std::max(end, row + 1);
  }
  std::vector<const RowsAlternative*> said_alternatives;
  // One row as said: nothing for a drawing's row after the one that says its words; `prose` for
  // a row that may be joined to the rows of its paragraph and wrapped.
  bool starts_paragraph = false;
  auto say_row = [&](int row, bool& prose) -> std::optional<std::string> {
    prose = false;
    starts_paragraph = false;
    for (const RowsAlternative& alternative : notes_.alternatives) {
      if (row < alternative.first_row || row > alternative.last_row) continue;
      if (std::find(said_alternatives.begin(), said_alternatives.end(), &alternative) !=
          said_alternatives.end()) {
        return std::nullopt;
      }
      said_alternatives.push_back(&alternative);
      std::string words;
      for (char c : alternative.words) {
        words += system::EncodeUtf8(glyphs_[static_cast<std::uint8_t>(c)]);
      }
      return Wrapped("[diagram: " + words + "]");
    }
    const std::string& line = *now[row];
    if (line.empty()) return line;
    if (std::optional<std::string> words = system::LetterSpacedWords(line)) return *words;
    std::string unindented = line.substr(shared_indent[static_cast<std::size_t>(row)]);
    prose = !IsLaidOut(screen.TrimmedRow(row));
    starts_paragraph = StartsParagraph(line);
    return unindented;
  };
  // The rows as lines: a paragraph (prose rows one under the other) wider than the output is
  // joined and wrapped as one, so that no line is cut short in its middle.
  const SayRows say = [&](const std::vector<int>& rows) {
    std::vector<std::string> lines;
    std::vector<std::string> paragraph;
    bool too_wide = false;
    int last_row = 0;
    auto end_paragraph = [&] {
      if (too_wide) {
        std::string joined;
        for (const std::string& part : paragraph) {
          const std::size_t start = joined.empty() ? 0 : part.find_first_not_of(' ');
          joined += (joined.empty() ? "" : " ") + part.substr(std::min(start, part.size()));
        }
        lines.push_back(Wrapped(joined));
      } else {
        lines.insert(lines.end(), paragraph.begin(), paragraph.end());
      }
      paragraph.clear();
      too_wide = false;
    };
    for (int row : rows) {
      bool prose = false;
      std::optional<std::string> said = say_row(row, prose);
      if (!prose || starts_paragraph || row != last_row + 1) end_paragraph();
      last_row = row;
      if (!said) continue;
      if (prose) {
        too_wide = too_wide || (width_ > 0 && Columns(*said) > static_cast<std::size_t>(width_));
        paragraph.push_back(std::move(*said));
      } else {
        lines.push_back(std::move(*said));
      }
    }
    end_paragraph();
    return lines;
  };

  bool new_page = false;
  std::vector<std::string> lines;
  if (!said_anything_) {
    std::vector<int> rows;
    for (int row = 1; row <= kRows; ++row) {
      if (row != prompt_row) rows.push_back(row);
    }
    lines = FoldBlankLines(say(rows));
    new_page = true;
  } else {
    lines = BodyLines(now, prompt_row, new_page, say);
  }
  const std::optional<std::string> prompt_line =
      prompt ? std::optional<std::string>(prompt->line) : std::nullopt;
  const bool say_prompt =
      prompt && (!lines.empty() || prompt_line != said_prompt_ || repeat_prompt_);
  // Keys read while nothing changed did nothing: said so, with the keys that do something.
  std::string refusal;
  if (lines.empty() && !say_prompt && !keys_taken.empty() && said_anything_) {
    refusal = Refusal(screen, keys_taken);
  }
  const bool say_place = !lines.empty() && !notes_.place.empty() && notes_.place != said_place_;
  said_anything_ = true;
  said_ = now;
  said_prompt_ = prompt_line;
  repeat_prompt_ = false;
  if (!lines.empty() || notes_.place.empty()) said_place_ = notes_.place;
  if (lines.empty() && !say_prompt && refusal.empty()) return {};

  std::string text = line_open_ ? "\n" : "";
  if (new_page) text += "\n";
  if (say_place) text += Wrapped(notes_.place) + "\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\n";
    text += lines[i];
  }
  if (say_prompt) {
    if (!lines.empty()) text += "\n";
    text += Wrapped(prompt->line);
  }
  if (!refusal.empty()) text += Wrapped(refusal);
  line_open_ = true;
  return text;
}

std::string LinearPresenter::Finish() {
  if (!line_open_) return {};
  line_open_ = false;
  return "\n";
}

}  // namespace kv::linear
