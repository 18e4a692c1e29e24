// The KeyLegends of the prompt rows: their pieces exactly as printed, where they stand, whether
// waiting keys are flushed first, and the keys that answer them. Constant data only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "pc/pc_keyboard.h"
#include "pc/pc_palette.h"

namespace kv::data {

enum class PieceKind : std::uint8_t {
  kKeyName,      // kKeyNameForeground on kKeyNameBackground
  kExplanation,  // the foreground alone set to kExplanationForeground
};

struct LegendPiece {
  PieceKind kind;
  std::string_view text;
};

// The PromptLine: the three bottom rows, which the viewer writes itself through the console
// (the host's routines draw rows 1 to 23 of help pages and 1 to 19 of menus).
struct PromptRow {
  static constexpr std::int16_t kSelect = 23;  // the SelectPrompt, under an option menu
  static constexpr std::int16_t kError = 24;   // the error handler's message
  static constexpr std::int16_t kLegend = 25;  // the KeyLegends and the error handler's prompts
};

// Key values as the keyboard read gives them.
using pc::kEnterKey;
using pc::kEscapeKey;
using pc::kSpaceKey;

struct KeyLegend {
  std::string_view name;
  std::int16_t row;
  std::int16_t column;
  bool clears_row;     // the row is cleared (ClearPromptRow) before the legend is drawn
  bool flushes_first;  // waiting keys are dropped before the legend is drawn
  std::span<const LegendPiece> pieces;
  std::span<const std::string_view> keys;  // empty: any key, judged by the caller
};

namespace legend_parts {
inline constexpr std::array<LegendPiece, 4> kOverview = {{
    {.kind = PieceKind::kKeyName, .text = "<ESC>"},
    {.kind = PieceKind::kExplanation, .text = " - return to KORVELIN; "},
    {.kind = PieceKind::kKeyName, .text = "SPACE BAR"},
    {.kind = PieceKind::kExplanation, .text = " - options (if any)"},
}};
inline constexpr std::array<LegendPiece, 6> kContinue = {{
    {.kind = PieceKind::kKeyName, .text = "<ESC>"},
    {.kind = PieceKind::kExplanation, .text = " - return to KORVELIN; "},
    {.kind = PieceKind::kKeyName, .text = "<CR>"},
    {.kind = PieceKind::kExplanation, .text = " - continue; "},
    {.kind = PieceKind::kKeyName, .text = "SPACE BAR"},
    {.kind = PieceKind::kExplanation, .text = " - options (if any)"},
}};
inline constexpr std::array<LegendPiece, 6> kStartOver = {{
    {.kind = PieceKind::kKeyName, .text = "<ESC>"},
    {.kind = PieceKind::kExplanation, .text = " - return to KORVELIN; "},
    {.kind = PieceKind::kKeyName, .text = "<CR>"},
    {.kind = PieceKind::kExplanation, .text = " - start over; "},
    {.kind = PieceKind::kKeyName, .text = "SPACE BAR"},
    {.kind = PieceKind::kExplanation, .text = " - options (if any)"},
}};
inline constexpr std::array<LegendPiece, 2> kNoOptions = {{
    {.kind = PieceKind::kKeyName, .text = "<ESC>"},
    {.kind = PieceKind::kExplanation, .text = " - return to KORVELIN  (no options)"},
}};
inline constexpr std::array<LegendPiece, 3> kSelect = {{
    {.kind = PieceKind::kExplanation, .text = "Select option by number; "},
    {.kind = PieceKind::kKeyName, .text = "<ESC>"},
    {.kind = PieceKind::kExplanation, .text = " - return to KORVELIN "},
}};
inline constexpr std::array<std::string_view, 2> kEscapeSpace = {kEscapeKey, kSpaceKey};
inline constexpr std::array<std::string_view, 3> kEscapeSpaceEnter = {kEscapeKey, kSpaceKey,
                                                                      kEnterKey};
inline constexpr std::array<std::string_view, 1> kEscapeOnly = {kEscapeKey};
}  // namespace legend_parts

inline constexpr KeyLegend kOverviewLegend = {.name = "OverviewLegend",
                                              .row = PromptRow::kLegend,
                                              .column = 1,
                                              .clears_row = true,
                                              .flushes_first = true,
                                              .pieces = legend_parts::kOverview,
                                              .keys = legend_parts::kEscapeSpace};
inline constexpr KeyLegend kContinueLegend = {.name = "ContinueLegend",
                                              .row = PromptRow::kLegend,
                                              .column = 1,
                                              .clears_row = true,
                                              .flushes_first = true,
                                              .pieces = legend_parts::kContinue,
                                              .keys = legend_parts::kEscapeSpaceEnter};
inline constexpr KeyLegend kStartOverLegend = {.name = "StartOverLegend",
                                               .row = PromptRow::kLegend,
                                               .column = 1,
                                               .clears_row = true,
                                               .flushes_first = true,
                                               .pieces = legend_parts::kStartOver,
                                               .keys = legend_parts::kEscapeSpaceEnter};
inline constexpr KeyLegend kNoOptionsLegend = {.name = "NoOptionsLegend",
                                               .row = PromptRow::kLegend,
                                               .column = 1,
                                               .clears_row = true,
                                               .flushes_first = false,
                                               .pieces = legend_parts::kNoOptions,
                                               .keys = legend_parts::kEscapeOnly};
inline constexpr KeyLegend kSelectPrompt = {.name = "SelectPrompt",
                                            .row = PromptRow::kSelect,
                                            .column = 15,
                                            .clears_row = false,
                                            .flushes_first = false,
                                            .pieces = legend_parts::kSelect,
                                            .keys = {}};

// Colours of the pieces: key names black on white, explanations a change of the foreground
// alone, to white.
inline constexpr std::int16_t kKeyNameForeground = pc::pc_colour::kBlack;
inline constexpr std::int16_t kKeyNameBackground = pc::pc_colour::kWhite;
inline constexpr std::int16_t kExplanationForeground = pc::pc_colour::kWhite;

}  // namespace kv::data
