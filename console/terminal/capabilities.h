// The terminal's capabilities that kvhelp uses, as one table (name, kind, whether the back end
// cannot do without it, what it is for), and an entry's values of them read once through that
// table (TerminalEntry): the terminal device and the bench take the frame encoder's
// capabilities, the bytes that take the terminal over and the bytes that give it back from it,
// so that each is built in one place. No ncurses type appears here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/terminal/frame_encoder.h"
#include "console/terminal/terminfo.h"

namespace kv::terminal {

enum class CapabilityKind : std::uint8_t { kString, kFlag, kNumber };

// Every capability of the table, in the table's order.
enum class Capability : std::uint8_t {
  kMoveTo,           // cup
  kMoveRight,        // cuf
  kSetForeground,    // setaf
  kSetBackground,    // setab
  kClearScreen,      // clear
  kClearToLineEnd,   // el
  kAttributesOff,    // sgr0
  kDefaultColours,   // op
  kBold,             // bold
  kReverse,          // rev
  kInsertCharacter,  // ich1
  kEnterInsert,      // smir
  kExitInsert,       // rmir
  kEnterScreen,      // smcup
  kLeaveScreen,      // rmcup
  kHideCursor,       // civis
  kShowCursor,       // cnorm
  kBackgroundErase,  // bce
  kAutoMargins,      // am
  kMarginGlitch,     // xenl
  kColours,          // colors
  kLines,            // lines
  kColumns,          // cols
};

struct CapabilityRow {
  Capability capability;
  std::string_view name;  // terminfo's name
  CapabilityKind kind;
  bool required;         // a terminal without it is refused
  std::string_view use;  // what kvhelp does with it, as a refusal names it
};

inline constexpr std::array kCapabilityTable = {
    CapabilityRow{.capability = Capability::kMoveTo,
                  .name = "cup",
                  .kind = CapabilityKind::kString,
                  .required = true,
                  .use = "move the cursor to a place on the screen"},
    CapabilityRow{.capability = Capability::kMoveRight,
                  .name = "cuf",
                  .kind = CapabilityKind::kString,
                  .required = false,
                  .use = "move the cursor right along a row"},
    CapabilityRow{.capability = Capability::kSetForeground,
                  .name = "setaf",
                  .kind = CapabilityKind::kString,
                  .required = false,
                  .use = "set the foreground colour"},
    CapabilityRow{.capability = Capability::kSetBackground,
                  .name = "setab",
                  .kind = CapabilityKind::kString,
                  .required = false,
                  .use = "set the background colour"},
    CapabilityRow{.capability = Capability::kClearScreen,
                  .name = "clear",
                  .kind = CapabilityKind::kString,
                  .required = false,
                  .use = "clear a screen that is not known"},
    CapabilityRow{.capability = Capability::kClearToLineEnd,
                  .name = "el",
                  .kind = CapabilityKind::kString,
                  .required = false,
                  .use = "erase a row's blank end"},
    CapabilityRow{.capability = Capability::kAttributesOff,
                  .name = "sgr0",
                  .kind = CapabilityKind::kString,
                  .required = false,
                  .use = "turn bold and reverse off; give the terminal back in its plain look"},
    CapabilityRow{.capability = Capability::kDefaultColours,
                  .name = "op",
                  .kind = CapabilityKind::kString,
                  .required = false,
                  .use = "go back to the terminal's own colours"},
    CapabilityRow{.capability = Capability::kBold,
                  .name = "bold",
                  .kind = CapabilityKind::kString,
                  .required = false,
                  .use = "show a bright foreground on few colours"},
    CapabilityRow{.capability = Capability::kReverse,
                  .name = "rev",
                  .kind = CapabilityKind::kString,
                  .required = false,
                  .use = "show the legend bar without colours"},
    CapabilityRow{.capability = Capability::kInsertCharacter,
                  .name = "ich1",
                  .kind = CapabilityKind::kString,
                  .required = false,
                  .use = "draw the bottom right cell without scrolling"},
    CapabilityRow{.capability = Capability::kEnterInsert,
                  .name = "smir",
                  .kind = CapabilityKind::kString,
                  .required = false,
                  .use = "draw the bottom right cell without scrolling, where ich1 is missing"},
    CapabilityRow{.capability = Capability::kExitInsert,
                  .name = "rmir",
                  .kind = CapabilityKind::kString,
                  .required = false,
                  .use = "end the insertion of the bottom right cell"},
    CapabilityRow{.capability = Capability::kEnterScreen,
                  .name = "smcup",
                  .kind = CapabilityKind::kString,
                  .required = false,
                  .use = "enter the alternate screen when taking the terminal"},
    CapabilityRow{.capability = Capability::kLeaveScreen,
                  .name = "rmcup",
                  .kind = CapabilityKind::kString,
                  .required = false,
                  .use = "leave the alternate screen when giving the terminal back"},
    CapabilityRow{.capability = Capability::kHideCursor,
                  .name = "civis",
                  .kind = CapabilityKind::kString,
                  .required = false,
                  .use = "hide the cursor where the viewer asks"},
    CapabilityRow{.capability = Capability::kShowCursor,
                  .name = "cnorm",
                  .kind = CapabilityKind::kString,
                  .required = false,
                  .use = "show the cursor again when giving the terminal back"},
    CapabilityRow{.capability = Capability::kBackgroundErase,
                  .name = "bce",
                  .kind = CapabilityKind::kFlag,
                  .required = false,
                  .use = "whether erasing paints the current background"},
    CapabilityRow{.capability = Capability::kAutoMargins,
                  .name = "am",
                  .kind = CapabilityKind::kFlag,
                  .required = false,
                  .use = "whether writing the last column wraps"},
    CapabilityRow{.capability = Capability::kMarginGlitch,
                  .name = "xenl",
                  .kind = CapabilityKind::kFlag,
                  .required = false,
                  .use = "whether the wrap waits for the next character"},
    CapabilityRow{.capability = Capability::kColours,
                  .name = "colors",
                  .kind = CapabilityKind::kNumber,
                  .required = false,
                  .use = "how many colours: 256, 16, 8 or none"},
    CapabilityRow{.capability = Capability::kLines,
                  .name = "lines",
                  .kind = CapabilityKind::kNumber,
                  .required = false,
                  .use = "the screen's rows, where the terminal does not say its size"},
    CapabilityRow{.capability = Capability::kColumns,
                  .name = "cols",
                  .kind = CapabilityKind::kNumber,
                  .required = false,
                  .use = "the screen's columns, where the terminal does not say its size"},
};

constexpr bool TableInOrder() {
  for (std::size_t i = 0; i < kCapabilityTable.size(); ++i) {
    if (static_cast<std::size_t>(kCapabilityTable[i].capability) != i) return false;
  }
  return true;
}
static_assert(TableInOrder(), "kCapabilityTable's rows follow Capability's order");

// The first required capability that `terminfo` lacks, if any, read without the rest of the
// table: for a look at an entry before the terminal is taken.
std::optional<CapabilityRow> MissingRequired(const Terminfo& terminfo);

// An entry's values of every capability of the table, read once. It refers to `terminfo`,
// which must outlive it, and is neither copied nor moved: the encoder's formatters refer to it.
class TerminalEntry {
 public:
  explicit TerminalEntry(const Terminfo& terminfo);
  TerminalEntry(const TerminalEntry&) = delete;
  TerminalEntry& operator=(const TerminalEntry&) = delete;
  ~TerminalEntry();

  // The first required capability the entry lacks, if any.
  std::optional<CapabilityRow> MissingRequired() const;

  // A string ready to send (padding applied); empty when the entry lacks it.
  const std::string& String(Capability capability) const;
  // A parametrised string as the entry holds it, for Terminfo::Format; nullptr when missing.
  const char* Template(Capability capability) const;
  bool Flag(Capability capability) const;
  // -1 when the entry lacks it.
  int Number(Capability capability) const;

  // What the frame encoder draws with: colours where the entry has both setaf and setab, each
  // parametrised string formatted once for each set of parameters. The formatters refer to
  // this entry.
  TerminalCapabilities ForEncoder();

  // The bytes that give the terminal back, on every way out (a restore, a suspend, a crash):
  // attributes off (sgr0), the cursor shown (cnorm), the alternate screen left (rmcup).
  const std::string& GiveBack() const { return give_back_; }

 private:
  struct Value {
    const char* template_string = nullptr;
    std::string text;
    bool flag = false;
    int number = -1;
  };
  struct Caches;

  const Value& ValueOf(Capability capability) const {
    return values_[static_cast<std::size_t>(capability)];
  }

  const Terminfo& terminfo_;
  std::array<Value, kCapabilityTable.size()> values_{};
  std::string give_back_;
  std::unique_ptr<Caches> caches_;
};

}  // namespace kv::terminal
