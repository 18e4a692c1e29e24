#include "console/terminal/capabilities.h"

#include <bitset>
#include <cstdint>

namespace kv::terminal {

namespace {

// Formatted capability strings kept by their parameters, so that each is formatted (tiparm)
// once: a small table in which a string takes the place of the one whose key fell on the same
// entry. A string too long for an entry, or a negative key, is formatted every time.
class FormattedCache {
 public:
  template <typename Format>
  void Append(std::string& out, int key, const Format& format) {
    if (key < 0) {
      format(out);
      return;
    }
    const std::size_t at = static_cast<std::size_t>(key) % entries_.size();
    Entry& entry = entries_[at];
    if (!filled_.test(at) || entry.key != key) {
      std::string formatted;
      format(formatted);
      if (formatted.size() > sizeof entry.bytes) {
        out += formatted;
        return;
      }
      filled_.set(at);
      entry.key = key;
      entry.length = static_cast<std::uint8_t>(formatted.copy(entry.bytes, sizeof entry.bytes));
    }
    out.append(entry.bytes, entry.length);
  }

 private:
  // An entry is read only once it is filled, so the entries start unset: the table is ready
  // without writing them (made for overwrite, only the pages of the entries used are touched).
  struct Entry {
    int key;
    std::uint8_t length;
    char bytes[19];
  };
  std::bitset<127> filled_{};
  std::array<Entry, 127> entries_;
};

}  // namespace

// Formatted once each, when first needed.
struct TerminalEntry::Caches {
  FormattedCache moves;
  FormattedCache rights;
  FormattedCache foregrounds;
  FormattedCache backgrounds;
};

// The caches are made without clearing (for_overwrite, not by value): each entry sets what it
// reads.
TerminalEntry::TerminalEntry(const Terminfo& terminfo)
    : terminfo_(terminfo), caches_(std::make_unique_for_overwrite<Caches>()) {
  for (const CapabilityRow& row : kCapabilityTable) {
    const std::string name(row.name);
    Value& value = values_[static_cast<std::size_t>(row.capability)];
    switch (row.kind) {
      case CapabilityKind::kString:
        value.template_string = terminfo.Template(name.c_str());
        value.text = terminfo.Ready(value.template_string);
        break;
      case CapabilityKind::kFlag:
        value.flag = terminfo.Flag(name.c_str());
        break;
      case CapabilityKind::kNumber:
        value.number = terminfo.Number(name.c_str());
        break;
    }
  }
  give_back_ = String(Capability::kAttributesOff) + String(Capability::kShowCursor) +
               String(Capability::kLeaveScreen);
}

TerminalEntry::~TerminalEntry() = default;

std::optional<CapabilityRow> MissingRequired(const Terminfo& terminfo) {
  for (const CapabilityRow& row : kCapabilityTable) {
    if (!row.required) continue;
    const std::string name(row.name);
    const bool present =
        (row.kind == CapabilityKind::kString && terminfo.Template(name.c_str()) != nullptr) ||
        (row.kind == CapabilityKind::kFlag && terminfo.Flag(name.c_str())) ||
        (row.kind == CapabilityKind::kNumber && terminfo.Number(name.c_str()) >= 0);
    if (!present) return row;
  }
  return std::nullopt;
}

std::optional<CapabilityRow> TerminalEntry::MissingRequired() const {
  for (const CapabilityRow& row : kCapabilityTable) {
    if (!row.required) continue;
    const Value& value = ValueOf(row.capability);
    const bool present =
        (row.kind == CapabilityKind::kString && value.template_string != nullptr) ||
        (row.kind == CapabilityKind::kFlag && value.flag) ||
        (row.kind == CapabilityKind::kNumber && value.number >= 0);
    if (!present) return row;
  }
  return std::nullopt;
}

const std::string& TerminalEntry::String(Capability capability) const {
  return ValueOf(capability).text;
}

const char* TerminalEntry::Template(Capability capability) const {
  return ValueOf(capability).template_string;
}

bool TerminalEntry::Flag(Capability capability) const {
  return ValueOf(capability).flag;
}

int TerminalEntry::Number(Capability capability) const {
  return ValueOf(capability).number;
}

TerminalCapabilities TerminalEntry::ForEncoder() {
  TerminalCapabilities c;
  c.clear_screen = String(Capability::kClearScreen);
  c.clear_to_line_end = String(Capability::kClearToLineEnd);
  c.attributes_off = String(Capability::kAttributesOff);
  c.default_colours = String(Capability::kDefaultColours);
  c.bold = String(Capability::kBold);
  c.reverse = String(Capability::kReverse);
  c.insert_character = String(Capability::kInsertCharacter);
  c.enter_insert = String(Capability::kEnterInsert);
  c.exit_insert = String(Capability::kExitInsert);
  c.background_erase = Flag(Capability::kBackgroundErase);
  c.auto_margins = Flag(Capability::kAutoMargins);
  c.margin_glitch = Flag(Capability::kMarginGlitch);
  // cup and cuf in the common ANSI form are written straight to their bytes: cheaper than
  // finding them formatted, and a first frame has a different move for nearly every run.
  if (const char* move = Template(Capability::kMoveTo); Terminfo::IsAnsiMove(move)) {
    c.move_to = Terminfo::AppendAnsiMove;
  } else if (move != nullptr) {
    c.move_to = [this, move](std::string& bytes, int row, int column) {
      caches_->moves.Append(bytes, row * 4096 + column, [&](std::string& formatted) {
        terminfo_.Format(formatted, move, row, column);
      });
    };
  }
  if (const char* right = Template(Capability::kMoveRight); Terminfo::IsAnsiRight(right)) {
    c.move_right = Terminfo::AppendAnsiRight;
  } else if (right != nullptr) {
    c.move_right = [this, right](std::string& bytes, int count) {
      caches_->rights.Append(
          bytes, count, [&](std::string& formatted) { terminfo_.Format(formatted, right, count); });
    };
  }
  const char* foreground = Template(Capability::kSetForeground);
  const char* background = Template(Capability::kSetBackground);
  if (foreground != nullptr && background != nullptr) {
    c.set_foreground = [this, foreground](std::string& bytes, int colour) {
      caches_->foregrounds.Append(bytes, colour, [&](std::string& formatted) {
        terminfo_.Format(formatted, foreground, colour);
      });
    };
    c.set_background = [this, background](std::string& bytes, int colour) {
      caches_->backgrounds.Append(bytes, colour, [&](std::string& formatted) {
        terminfo_.Format(formatted, background, colour);
      });
    };
  }
  return c;
}

}  // namespace kv::terminal
