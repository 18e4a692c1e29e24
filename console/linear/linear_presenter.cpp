#include "console/linear/linear_presenter.h"

#include <algorithm>

#include "system/utf8.h"

namespace kv::linear {

namespace {

// How each key name of the legends is said.
struct PlainKeyName {
  std::string_view legend;
  std::string_view plain;
};
constexpr PlainKeyName kPlainKeyNames[] = {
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
  for (const PlainKeyName& key : kPlainKeyNames) {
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

}  // namespace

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
    return PromptRow{.row = kLegendRow, .line = SquashBlanks(RowLine(screen, kLegendRow, glyphs))};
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

std::vector<std::string> LinearPresenter::BodyLines(const Rows& now, int prompt_row,
                                                    bool& new_page) const {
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
  std::vector<std::string> lines;
  auto changed_below_page = [&] {
    for (int row = kPageRows + 1; row <= kRows; ++row) {
      if (body(row) && now[row] != said_[row]) lines.push_back(*now[row]);
    }
  };
  if (!page_changed || page_kept) {
    for (int row = 1; row <= kPageRows; ++row) {
      if (body(row) && now[row] != said_[row]) lines.push_back(*now[row]);
    }
    changed_below_page();
    return FoldBlankLines(lines);
  }
  if (std::optional<int> by = ScrolledBy(now, prompt_row)) {
    int last = 0;
    for (int row = 1; row <= kPageRows; ++row) {
      if (!IsBlank(said_[row])) last = row;
    }
    for (int row = last - *by + 1; row <= kPageRows; ++row) lines.push_back(*now[row]);
    changed_below_page();
    return FoldBlankLines(lines, true);
  }
  for (int row = 1; row <= kRows; ++row) {
    if (body(row)) lines.push_back(*now[row]);
  }
  lines = FoldBlankLines(lines);
  new_page = !lines.empty();
  return lines;
}

std::string LinearPresenter::Present(const pc::ScreenModel& screen) {
  Rows now{};
  for (int row = 1; row <= kRows; ++row) now[row] = RowLine(screen, row, glyphs_);
  std::optional<PromptRow> prompt = FindPromptRow(screen, glyphs_);
  const int prompt_row = prompt ? prompt->row : 0;

  bool new_page = false;
  std::vector<std::string> lines;
  if (!said_anything_) {
    for (int row = 1; row <= kRows; ++row) {
      if (row != prompt_row) lines.push_back(*now[row]);
    }
    lines = FoldBlankLines(lines);
    new_page = true;
  } else {
    lines = BodyLines(now, prompt_row, new_page);
  }
  const std::optional<std::string> prompt_line =
      prompt ? std::optional<std::string>(prompt->line) : std::nullopt;
  const bool say_prompt =
      prompt && (!lines.empty() || prompt_line != said_prompt_ || repeat_prompt_);
  said_anything_ = true;
  said_ = now;
  said_prompt_ = prompt_line;
  repeat_prompt_ = false;
  if (lines.empty() && !say_prompt) return {};

  std::string text = line_open_ ? "\n" : "";
  if (new_page) text += "\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\n";
    text += lines[i];
  }
  if (say_prompt) {
    if (!lines.empty()) text += "\n";
    text += prompt->line;
  }
  line_open_ = true;
  return text;
}

std::string LinearPresenter::Finish() {
  if (!line_open_) return {};
  line_open_ = false;
  return "\n";
}

}  // namespace kv::linear
