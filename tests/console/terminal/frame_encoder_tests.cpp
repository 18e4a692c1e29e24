// The frame encoder without a terminal: capabilities are readable tokens (cup 3 4, between
// bytes 1 and 2, which no glyph is, and shown as "<cup 3 4>"), and a
// small terminal model plays the bytes back onto a screen of its own, with automatic margins,
// the margin glitch, background erase and insertion as a terminal entry says. Every frame must
// leave that screen looking exactly as the screen model says, and never scroll it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/terminal/frame_encoder.h"
#include "console/terminal/rendering.h"
#include "pc/cp437.h"
#include "pc/screen_model.h"
#include "system/utf8.h"

namespace kv::terminal {
namespace {

using pc::Cell;
using pc::ScreenModel;

// ScreenModel's Put and At count rows and columns from 1, while the cursor tokens and
// TerminalModel count from 0, so code that crosses between them adds one. The model's cell (1, 1)
// is reached by cup 0 0 and its bottom right cell (25, 80) by cup 24 79.
constexpr int kRows = ScreenModel::kRows;
constexpr int kColumns = ScreenModel::kColumns;

// One value describes both ends of a test: TokenCapabilities turns it into what the encoder is
// told, and TerminalModel obeys the same flags when it plays the bytes. The name appears only in
// failure traces.
struct TerminalKind {
  const char* name;
  bool background_erase;
  bool auto_margins;
  bool margin_glitch;
  bool can_insert;
  bool has_clear_to_line_end = true;
};

// The text must hold neither marker byte, since Play ends a token at the first byte 2 it finds.
std::string Token(const std::string& text) {
  return "\x01" + text + "\x02";
}

// The bytes with their tokens shown as <token>.
std::string Readable(std::string bytes) {
  // Each marker is swapped for one character, so the readable text is as long as the real bytes;
  // the move costs worked out from it below rely on that.
  for (char& c : bytes) {
    if (c == '\x01') c = '<';
    if (c == '\x02') c = '>';
  }
  return bytes;
}

// A capability the kind lacks is not assigned at all. The functions append to the output and do
// not replace it, and their numbers are separated by single blanks because Do splits a token
// there.
TerminalCapabilities TokenCapabilities(const TerminalKind& kind) {
  TerminalCapabilities c;
  c.clear_screen = Token("clear");
  if (kind.has_clear_to_line_end) c.clear_to_line_end = Token("el");
  c.attributes_off = Token("sgr0");
  c.default_colours = Token("op");
  c.bold = Token("bold");
  c.reverse = Token("rev");
  if (kind.can_insert) c.insert_character = Token("ich1");
  c.background_erase = kind.background_erase;
  c.auto_margins = kind.auto_margins;
  c.margin_glitch = kind.margin_glitch;
  c.move_to = [](std::string& out, int row, int column) {
    out += Token("cup " + std::to_string(row) + " " + std::to_string(column));
  };
  c.move_right = [](std::string& out, int count) { out += Token("cuf " + std::to_string(count)); };
  c.set_foreground = [](std::string& out, int colour) {
    out += Token("fg " + std::to_string(colour));
  };
  c.set_background = [](std::string& out, int colour) {
    out += Token("bg " + std::to_string(colour));
  };
  return c;
}

// Looks that name the PC colours themselves: foreground f on background b is colour f on b,
// bold for bright foregrounds on a grey background, reverse for background 15.
LookTable TestLooks() {
  LookTable looks{};
  // The index puts the foreground in the upper four bits, and Difference looks cells up through
  // LookIndex, so the two must agree: foreground 15 on background 0 is entry 240.
  for (int f = 0; f < 16; ++f) {
    for (int b = 0; b < 16; ++b) {
      CellLook look{.foreground = f, .background = b};
      // On grey, foregrounds 7 and 15 both become colour 7 and differ only in bold. Going from 15
      // to 7 therefore means turning bold off, which these capabilities can do only with sgr0.
      if (b == 7) look = {.foreground = f & 7, .background = 7, .bold = f >= 8};
      if (b == 15) look = {.foreground = -1, .background = -1, .reverse = true};
      // RandomScreen clears about a third of its screens to exactly this pair, 7 on 1, so the
      // default colours are met over large areas too.
      if (b == 1 && f == 7) look = {};  // the terminal's own colours
      looks[static_cast<std::size_t>(f * 16 + b)] = look;
    }
  }
  return looks;
}

// The function answers 1 for every code point, in step with TerminalModel::Print, which moves one
// column for each. The encoder and Difference must both be given this table, or correct frames
// would be reported as wrong.
console::GlyphTable TestGlyphs() {
  return console::ChooseGlyphs(true, [](char32_t) { return 1; });
}

// A terminal that understands the tokens above, 80 x 25, starting from a screen of rubbish.
class TerminalModel {
 public:
  // Every cell starts as a coloured '#', and the pen and cursor start at odd values as well, so a
  // first frame that leaves out a cell, a colour or the opening move shows up as a difference.
  explicit TerminalModel(const TerminalKind& kind) : kind_(kind) {
    for (std::size_t i = 0; i < cells_.size(); ++i) {
      cells_[i] = {.glyph = U'#', .look = {.foreground = 3, .background = 5}};
    }
  }

  // Splits the bytes into tokens, which go to Do, and UTF-8 characters, which go to Print. A
  // failed ASSERT here returns from Play alone, so the caller still runs its own comparison
  // afterwards.
  void Play(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      if (bytes[at] == '\x01') {
        std::size_t end = bytes.find('\x02', at);
        ASSERT_NE(end, std::string::npos) << bytes.substr(at);
        // The slice drops both markers: for the token el at place 0 the end marker is at 3, and
        // two bytes are taken from place 1.
        Do(bytes.substr(at + 1, end - at - 1));
        at = end + 1;
        continue;
      }
      system::Utf8Char decoded = system::DecodeUtf8(std::string_view(bytes).substr(at));
      ASSERT_EQ(decoded.status, system::Utf8Char::Status::kComplete);
      Print(decoded.code_point);
      at += decoded.length;
    }
  }

  // Once set it stays set until the model is replaced, so a scroll in the middle of a frame is
  // still seen at its end.
  bool scrolled() const { return scrolled_; }

  // The first cell that does not look as `screen` says, described; empty when none.
  std::string Difference(const ScreenModel& screen, const LookTable& looks,
                         const console::GlyphTable& glyphs, bool corner_may_differ) const {
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        // Where the corner cannot be drawn without scrolling, the caller excuses this one cell and
        // no other.
        if (corner_may_differ && row == kRows - 1 && column == kColumns - 1) continue;
        Cell cell = screen.At(row + 1, column + 1);
        char32_t glyph = glyphs[cell.character];
        const CellLook& look = looks[LookIndex(cell)];
        const Shown& shown = cells_[static_cast<std::size_t>(row * kColumns + column)];
        // A blank shows only its background, so 14 on 0 and 7 on 0 count as equal. With reverse on
        // either side the foreground fills the cell, and the whole look must match, as it must for
        // every other glyph.
        bool same = shown.glyph == glyph && (glyph == U' ' && !look.reverse && !shown.look.reverse
                                                 ? shown.look.background == look.background
                                                 : shown.look == look);
        if (!same) {
          return "row " + std::to_string(row) + " column " + std::to_string(column) + ": shows " +
                 system::EncodeUtf8(shown.glyph) + " " + Describe(shown.look) + ", wanted " +
                 system::EncodeUtf8(glyph) + " " + Describe(look);
        }
      }
    }
    return {};
  }

 private:
  struct Shown {
    char32_t glyph = U' ';
    CellLook look;
  };

  static std::string Describe(const CellLook& look) {
    return "(" + std::to_string(look.foreground) + " on " + std::to_string(look.background) +
           (look.bold ? " bold" : "") + (look.reverse ? " reverse" : "") + ")";
  }

  // What an erased cell becomes: a blank with the pen's background if the kind has background
  // erase, otherwise one in the default look. The pen's foreground, bold and reverse are never
  // carried over.
  Shown Erased() const {
    CellLook look{};
    if (kind_.background_erase) look.background = pen_.background;
    return {.glyph = U' ', .look = look};
  }

  // Carries out one token. The first word is its name and the others are its numbers, so "cup 3 4"
  // becomes three words.
  void Do(const std::string& token) {
    std::vector<std::string> words;
    std::size_t start = 0;
    // The comparison includes the end so that the last word is handled like the rest: it sets
    // start to one past the size, which stops the loop. An empty token still yields one empty
    // word, so words[0] exists.
    while (start <= token.size()) {
      std::size_t end = token.find(' ', start);
      if (end == std::string::npos) end = token.size();
      words.push_back(token.substr(start, end - start));
      start = end + 1;
    }
    const std::string& name = words[0];
    // at() throws when a token has too few numbers, where plain indexing would read outside the
    // vector.
    auto number = [&](std::size_t i) { return std::stoi(words.at(i)); };
    // A wrap held back at the margin outlives changes of the pen only. Any other token, such as a
    // cursor move or an erase, cancels it, and the next glyph goes where the cursor then stands.
    pending_wrap_ = pending_wrap_ && (name == "fg" || name == "bg" || name == "bold" ||
                                      name == "rev" || name == "sgr0" || name == "op");
    if (name == "cup") {
      row_ = number(1);
      column_ = number(2);
    } else if (name == "cuf") {
      // Moving right stops at the last column; it neither wraps nor leaves a wrap pending.
      column_ = std::min(column_ + number(1), kColumns - 1);
    } else if (name == "fg") {
      pen_.foreground = number(1);
    } else if (name == "bg") {
      pen_.background = number(1);
    } else if (name == "op") {
      // Resets the two colours and leaves bold and reverse on; sgr0 resets all four.
      pen_.foreground = pen_.background = -1;
    } else if (name == "sgr0") {
      pen_ = CellLook{};
    } else if (name == "bold") {
      pen_.bold = true;
    } else if (name == "rev") {
      pen_.reverse = true;
    } else if (name == "clear") {
      // The cursor goes home as part of the clear. That is why expected bytes below can write the
      // top row straight after it without a cup.
      cells_.fill(Erased());
      row_ = column_ = 0;
    } else if (name == "el") {
      // Erases from the cursor's own cell to the row's end and leaves the cursor where it is.
      for (int c = column_; c < kColumns; ++c) At(row_, c) = Erased();
    } else if (name == "ich1") {
      // Copies from the right end leftwards, so each cell is read before it is overwritten. The
      // row's last cell drops off and the cursor does not move.
      for (int c = kColumns - 1; c > column_; --c) At(row_, c) = At(row_, c - 1);
      At(row_, column_) = Erased();
    } else {
      FAIL() << "unknown token <" << token << ">";
    }
  }

  // Writes one glyph and then advances. At the last column the kind decides: without automatic
  // margins the cursor stays and the next glyph overwrites the cell; with the glitch the wrap
  // waits for another glyph; otherwise the wrap happens at once.
  void Print(char32_t glyph) {
    // The delayed wrap is taken before the glyph is stored, so the glyph lands in the first column
    // of the next row.
    if (pending_wrap_) {
      pending_wrap_ = false;
      NewLine();
    }
    At(row_, column_) = {.glyph = glyph, .look = pen_};
    if (column_ < kColumns - 1) {
      ++column_;
    } else if (kind_.auto_margins) {
      if (kind_.margin_glitch) {
        // This delay lets the bottom right corner be written without scrolling, provided no
        // further glyph is printed from there.
        pending_wrap_ = true;
      } else {
        NewLine();
      }
    }
  }

  void NewLine() {
    column_ = 0;
    if (row_ < kRows - 1) {
      ++row_;
    } else {
      // A scroll is only recorded. The cells are not shifted, because the tests treat the flag
      // itself as a failure.
      scrolled_ = true;
    }
  }

  Shown& At(int row, int column) {
    return cells_[static_cast<std::size_t>(row * kColumns + column)];
  }

  TerminalKind kind_;
  std::array<Shown, kRows * kColumns> cells_{};
  CellLook pen_{.foreground = 2, .background = 4};  // whatever the shell left
  int row_ = 7;
  int column_ = 9;
  bool pending_wrap_ = false;
  bool scrolled_ = false;
};

// Screens as the viewer draws them: a cleared background, lines of text, a legend, the odd
// cell of another colour, sometimes the bottom right corner.
ScreenModel RandomScreen(std::mt19937& random) {
  // Gives 0 up to below - 1, so below must be at least 1.
  auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
  ScreenModel screen;
  std::uint8_t background = static_cast<std::uint8_t>(pick(3) == 0 ? 1 : 0);
  screen.Clear({.character = ' ', .foreground = 7, .background = background});
  int lines = pick(24);
  // With at most 23 lines, the last text row is top + lines - 1, which is never more than 24; row
  // 25 stays free for the legend. For 23 lines top is 1 or 2.
  int top = pick(25 - lines) + 1;
  std::uint8_t foreground = static_cast<std::uint8_t>(pick(16));
  for (int row = top; row < top + lines; ++row) {
    // A length is at most 79, so these lines never fill the last column; the scattered cells and
    // the corner below can.
    int length = pick(80);
    for (int column = 1; column <= length; ++column) {
      // Of ten draws three give a blank, five a capital letter and two any byte at all, so rows
      // hold short gaps as well as glyphs of several UTF-8 bytes.
      int kind = pick(10);
      auto character = static_cast<std::uint8_t>(kind < 3   ? ' '
                                                 : kind < 8 ? 'A' + pick(26)
                                                            : pick(256));
      screen.Put(row, column,
                 {.character = character, .foreground = foreground, .background = background});
    }
  }
  // Black and white foregrounds alternate in groups of five columns over a background that is 7
  // or, one time in four, 15. Under TestLooks that switches bold and reverse on and off many times
  // within one row.
  for (int column = 1; column <= 60; ++column) {
    screen.Put(25, column,
               {.character = static_cast<std::uint8_t>('a' + pick(26)),
                .foreground = static_cast<std::uint8_t>(column % 10 < 5 ? 0 : 15),
                .background = static_cast<std::uint8_t>(pick(4) == 0 ? 15 : 7)});
  }
  for (int i = pick(6); i > 0; --i) {
    screen.Put(pick(25) + 1, pick(80) + 1,
               {.character = static_cast<std::uint8_t>(pick(256)),
                .foreground = static_cast<std::uint8_t>(pick(16)),
                .background = static_cast<std::uint8_t>(pick(16))});
  }
  // Half of the screens fill the corner on purpose, since random cells would seldom hit it and it
  // is the one cell that can make a terminal scroll.
  if (pick(2) == 0) {
    screen.Put(25, 80,
               {.character = static_cast<std::uint8_t>('A' + pick(26)),
                .foreground = 14,
                .background = 2});
  }
  return screen;
}

// kXterm, kTmux and kNoGlitch below pick the first three entries by position, so new kinds belong
// at the end.
const TerminalKind kKinds[] = {
    {.name = "xterm: bce, am, xenl",
     .background_erase = true,
     .auto_margins = true,
     .margin_glitch = true,
     .can_insert = false},
    {.name = "tmux: am, xenl, no bce",
     .background_erase = false,
     .auto_margins = true,
     .margin_glitch = true,
     .can_insert = false},
    {.name = "am without xenl, ich1",
     .background_erase = true,
     .auto_margins = true,
     .margin_glitch = false,
     .can_insert = true},
    {.name = "am without xenl, no insertion",
     .background_erase = false,
     .auto_margins = true,
     .margin_glitch = false,
     .can_insert = false},
    {.name = "no margins, no el",
     .background_erase = true,
     .auto_margins = false,
     .margin_glitch = false,
     .can_insert = false,
     .has_clear_to_line_end = false},
};

// The encoder sends changes against what it believes is shown, and the terminal model keeps what
// really is shown. Both live through all 300 frames of a kind, so a wrong belief left by one frame
// can surface in a later one.
TEST(FrameEncoder, EveryFrameLooksAsTheModelSaysAndNeverScrolls) {
  const LookTable looks = TestLooks();
  const console::GlyphTable glyphs = TestGlyphs();
  for (const TerminalKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    // True only where a glyph in the last cell wraps at once and there is no insertion to get
    // round it; of kKinds, that is the fourth.
    const bool corner_may_differ = kind.auto_margins && !kind.margin_glitch && !kind.can_insert;
    // Seeded afresh for each kind, and nothing that depends on the kind draws from it, so all
    // kinds go through the same sequence of screens.
    std::mt19937 random(20240611);
    FrameEncoder encoder(TokenCapabilities(kind), glyphs, looks);
    TerminalModel terminal(kind);
    // Tells the encoder the terminal's size and that its contents are unknown, which matches the
    // rubbish the new model starts with.
    encoder.Forget(kRows, kColumns);
    ScreenModel screen = RandomScreen(random);
    for (int frame = 0; frame < 300; ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      switch (random() % 4) {
        case 0:  // a new page
          // Only the wanted screen is replaced. Encoder and terminal keep the old frame, so the
          // new page is drawn as changes to it.
          screen = RandomScreen(random);
          break;
        case 1:  // a few cells change
          for (int i = 0; i < 5; ++i) {
            screen.Put(static_cast<int>(random() % 25) + 1, static_cast<int>(random() % 80) + 1,
                       {.character = static_cast<std::uint8_t>(random() % 256),
                        .foreground = static_cast<std::uint8_t>(random() % 16),
                        .background = static_cast<std::uint8_t>(random() % 16)});
          }
          break;
        case 2:  // nothing changes
          break;
        default:  // the terminal's screen is lost (a resize, a resume)
          // Both sides must be reset together: an encoder that still trusted its old frame would
          // leave the new model's rubbish standing.
          encoder.Forget(kRows, kColumns);
          terminal = TerminalModel(kind);
          break;
      }
      std::string bytes;
      encoder.Encode(screen, bytes);
      terminal.Play(bytes);
      // Stops at the first bad frame, because each later one builds on what the terminal shows
      // now.
      ASSERT_EQ(terminal.Difference(screen, looks, glyphs, corner_may_differ), "")
          << Readable(bytes);
      ASSERT_FALSE(terminal.scrolled()) << Readable(bytes);
      // Encoding the same screen again must yield nothing, even on the kind whose corner may
      // differ: an undrawable corner is not tried again every frame.
      std::string again;
      encoder.Encode(screen, again);
      ASSERT_EQ(Readable(again), "") << "a frame without changes writes nothing";
    }
  }
}

// Exact bytes for the choices that make a frame short.
struct BytesCase {
  // The two functions are plain pointers, so the lambdas in the table cannot capture anything.
  const char* what;
  TerminalKind kind;
  void (*before)(ScreenModel&);  // the frame already shown; nullptr: the screen is unknown
  void (*after)(ScreenModel&);
  std::string bytes;
};

// Foreground 7 on background 0 is not the default look of TestLooks, so clearing to it with
// background erase takes a bg 0 first.
void Blank(ScreenModel& screen) {
  screen.Clear({.character = ' ', .foreground = 7, .background = 0});
}

const TerminalKind kXterm = kKinds[0];
const TerminalKind kTmux = kKinds[1];
const TerminalKind kNoGlitch = kKinds[2];

TEST(FrameEncoder, WritesTheShortBytesForEachKindOfChange) {
  const std::vector<BytesCase> cases = {
      {.what = "an unknown screen is cleared in its commonest background (bce)",
       .kind = kXterm,
       .before = nullptr,
       .after =
           [](ScreenModel& s) {
             Blank(s);
             // Place (3, 5) becomes cup 2 4. Both letters share one look and the clear has already
             // set background 0, so a single fg 15 serves for the two.
             s.Put(3, 5, {.character = 'H', .foreground = 15, .background = 0});
             s.Put(3, 6, {.character = 'i', .foreground = 15, .background = 0});
           },
       .bytes = "<sgr0><bg 0><clear><cup 2 4><fg 15>Hi"},
      {.what = "without bce the clear is in the default colours and each cell is painted",
       .kind = kTmux,
       .before = nullptr,
       .after =
           [](ScreenModel& s) {
             s.Clear({.character = ' ', .foreground = 7, .background = 1});  // the default look
             // These two blanks differ in foreground alone, which cannot be seen, so the bytes set
             // only bg 2. The clear left the cursor on the first of them, so no move is needed.
             s.Put(1, 1, {.character = ' ', .foreground = 3, .background = 2});
             s.Put(1, 2, {.character = ' ', .foreground = 4, .background = 2});
           },
       .bytes = "<sgr0><op><clear><bg 2>  "},
      {.what = "blanks differing only in their foreground are the same cell",
       .kind = kXterm,
       .before = Blank,
       .after =
           [](ScreenModel& s) { s.Clear({.character = ' ', .foreground = 14, .background = 0}); },
       .bytes = ""},
      {.what = "a short gap is rewritten rather than moved over",
       .kind = kXterm,
       .before = Blank,
       .after =
           [](ScreenModel& s) {
             Blank(s);
             // After 'a', rewriting the single blank costs one byte against the seven of a cuf 1
             // token. From 'b' to 'c' there are 16 blanks against an eight-byte cuf 16, so that
             // gap is jumped.
             s.Put(1, 1, {.character = 'a', .foreground = 7, .background = 0});
             s.Put(1, 3, {.character = 'b', .foreground = 7, .background = 0});
             s.Put(1, 20, {.character = 'c', .foreground = 7, .background = 0});
           },
       .bytes = "<fg 7>a b<cuf 16>c"},
      {.what = "a gap as long to rewrite as to move over is moved over",
       .kind = kXterm,
       .before =
           [](ScreenModel& s) {
             Blank(s);
             s.Put(1, 1, {.character = 'z', .foreground = 7, .background = 0});
             s.PutText(1, 2, "x\xC4\xC4", 7, 0);  // one byte and two of three in UTF-8
           },
       .after =
           [](ScreenModel& s) {
             Blank(s);
             s.Put(1, 1, {.character = 'a', .foreground = 7, .background = 0});
             s.PutText(1, 2, "x\xC4\xC4", 7, 0);
             // The gap after 'a' holds x and two line glyphs: 1 + 3 + 3 = 7 bytes to rewrite, and
             // the cuf 3 token is also seven bytes with its markers. On a tie the move wins.
             s.Put(1, 5, {.character = 'b', .foreground = 7, .background = 0});
           },
       .bytes = "<cup 0 0>a<cuf 3>b"},
      {.what = "a row end that turns blank is erased",
       .kind = kXterm,
       .before =
           [](ScreenModel& s) {
             Blank(s);
             for (int column = 1; column <= 70; ++column)
               s.Put(2, column, {.character = 'x', .foreground = 7, .background = 0});
           },
       .after =
           [](ScreenModel& s) {
             Blank(s);
             // The 69 cells after 'y' turn blank, and one four-byte el replaces them. The pen is
             // still 7 on 0 from the frame before, so no colour is sent and the erase paints
             // background 0.
             s.Put(2, 1, {.character = 'y', .foreground = 7, .background = 0});
           },
       .bytes = "<cup 1 0>y<el>"},
      {.what = "bold and reverse are turned off by sgr0, then the colours set again",
       .kind = kXterm,
       .before =
           [](ScreenModel& s) {
             Blank(s);
             s.Put(1, 1, {.character = 'K', .foreground = 15, .background = 7});
           },
       .after =
           [](ScreenModel& s) {
             Blank(s);
             // The look goes from bold 7 on 7 to plain 7 on 7. Although the colour numbers are
             // equal, sgr0 drops them along with bold, so both are sent again.
             s.Put(1, 1, {.character = 'K', .foreground = 7, .background = 7});
           },
       .bytes = "<cup 0 0><sgr0><fg 7><bg 7>K"},
      {.what = "the bottom right corner is inserted where writing it would scroll",
       .kind = kNoGlitch,
       .before = Blank,
       .after =
           [](ScreenModel& s) {
             Blank(s);
             // The glyph is first written one column to the left, at 78. With the cursor back
             // there, ich1 pushes it into column 79, and the blank that belongs at 78 is written
             // last. Nothing is ever printed in the corner, so nothing wraps.
             s.Put(25, 80, {.character = 'Z', .foreground = 7, .background = 0});
           },
       .bytes = "<cup 24 78><fg 7>Z<cup 24 78><ich1> "},
  };
  const LookTable looks = TestLooks();
  const console::GlyphTable glyphs = TestGlyphs();
  for (const BytesCase& test : cases) {
    SCOPED_TRACE(test.what);
    FrameEncoder encoder(TokenCapabilities(test.kind), glyphs, looks);
    encoder.Forget(kRows, kColumns);
    std::string bytes;
    // The earlier frame is encoded only so that the encoder knows it as shown, and its bytes are
    // thrown away. Without one, the encoder is still in the state Forget left, and the bytes
    // include the clear.
    if (test.before != nullptr) {
      ScreenModel before;
      test.before(before);
      encoder.Encode(before, bytes);
      bytes.clear();
    }
    ScreenModel after;
    test.after(after);
    encoder.Encode(after, bytes);
    EXPECT_EQ(Readable(bytes), test.bytes);
  }
}

// Every one of the 2,000 cells, changed alone on a cleared screen, is reached by the cheapest
// correct move from the home position the clear leaves: along the top row by rewriting the
// blanks in between while that is shorter than cuf, else cuf; on every other row cup, to
// exactly that cell.
TEST(FrameEncoder, EveryCellIsReachedByTheCheapestMoveToExactlyThatCell) {
  const LookTable looks = TestLooks();
  const console::GlyphTable glyphs = TestGlyphs();
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      // A new encoder for every cell, so that each move starts from home with no foreground set;
      // one kept across cells would start from the previous glyph.
      FrameEncoder encoder(TokenCapabilities(kXterm), glyphs, looks);
      encoder.Forget(kRows, kColumns);
      ScreenModel screen;
      Blank(screen);
      std::string bytes;
      encoder.Encode(screen, bytes);
      screen.Put(row + 1, column + 1, {.character = 'X', .foreground = 15, .background = 0});
      bytes.clear();
      encoder.Encode(screen, bytes);
      const std::string cuf = "<cuf " + std::to_string(column) + ">";
      std::string move;
      if (row > 0) {
        move = "<cup " + std::to_string(row) + " " + std::to_string(column) + ">";
      } else if (column > 0) {
        // The text of cuf is as long as its token, so the sizes compare directly. Columns 1 to 6
        // are reached with blanks; at column 7 both ways cost seven bytes and cuf is expected.
        move = static_cast<std::size_t>(column) < cuf.size() ? std::string(column, ' ') : cuf;
      }
      ASSERT_EQ(Readable(bytes), move + "<fg 15>X") << "row " << row << " column " << column;
    }
  }
}

// The clear's background is the one most cells have, counted in runs: runs of every length end
// at every place, and the two backgrounds' counts differ by one cell.
TEST(FrameEncoder, TheClearTakesTheBackgroundMostCellsHaveWhereverTheRunsEnd) {
  const console::GlyphTable glyphs = TestGlyphs();
  const LookTable looks = TestLooks();
  std::mt19937 random(27);
  for (int trial = 0; trial < 200; ++trial) {
    ScreenModel screen;
    std::array<int, 16> by_background{};
    const std::uint8_t backgrounds[2] = {2, 4};
    int at = 0;
    while (at < kRows * kColumns) {
      // Every third trial uses runs of one to three cells, the others of up to 40, so both many
      // short runs and long ones crossing row ends are counted.
      const int length = 1 + static_cast<int>(random() % (trial % 3 == 0 ? 3 : 40));
      const std::uint8_t background = backgrounds[random() % 2];
      // The foreground varies independently of the background, so one background's cells are
      // spread over two looks and must be added together.
      const auto foreground = static_cast<std::uint8_t>(random() % 2 == 0 ? 0 : 14);
      for (int i = 0; i < length && at < kRows * kColumns; ++i, ++at) {
        screen.Put(at / kColumns + 1, at % kColumns + 1,
                   {.character = 'x', .foreground = foreground, .background = background});
        ++by_background[background];
      }
    }
    // The 2,000 cells can split evenly, and then either background would be a fair choice. Turning
    // the first cell over makes 1,000 each into 1,001 and 999, with both counts kept in step.
    if (by_background[2] == by_background[4]) {  // one cell the other way: no tie
      Cell first = screen.At(1, 1);
      --by_background[first.background];
      first.background = first.background == 2 ? 4 : 2;
      ++by_background[first.background];
      screen.Put(1, 1, first);
    }
    const int most = by_background[2] > by_background[4] ? 2 : 4;
    FrameEncoder encoder(TokenCapabilities(kXterm), glyphs, looks);
    encoder.Forget(kRows, kColumns);
    std::string bytes;
    encoder.Encode(screen, bytes);
    const std::string readable = Readable(bytes);
    const std::size_t clear = readable.find("<clear>");
    ASSERT_NE(clear, std::string::npos);
    // The first and last bg before the clear must be the same one, so the encoder may not set a
    // background and then change its mind. The text after the clear is left out because drawing
    // the cells sets backgrounds too.
    EXPECT_EQ(readable.substr(0, clear).rfind("<bg "), readable.substr(0, clear).find("<bg "));
    EXPECT_NE(readable.substr(0, clear).find("<bg " + std::to_string(most) + ">"),
              std::string::npos)
        << "trial " << trial << ": " << by_background[2] << " cells on 2, " << by_background[4]
        << " on 4: " << readable.substr(0, clear);
  }
}

// The size given to Forget decides the clear: the same blank screen starts with op on 30 x 100 and
// with bg 0 on 25 x 80.
TEST(FrameEncoder, LargerTerminalsAreClearedInTheirDefaultColoursAndNoticesArePlain) {
  const LookTable looks = TestLooks();
  const console::GlyphTable glyphs = TestGlyphs();
  FrameEncoder encoder(TokenCapabilities(kXterm), glyphs, looks);
  // On a terminal larger than the screen, the cells outside it keep the default background:
  // no erase may paint them.
  encoder.Forget(30, 100);
  ScreenModel screen;
  Blank(screen);
  std::string bytes;
  encoder.Encode(screen, bytes);
  // An el would erase up to column 100 of this terminal, past the 80 columns that belong to the
  // screen.
  EXPECT_EQ(Readable(bytes).find("<el>"), std::string::npos) << Readable(bytes);
  EXPECT_EQ(Readable(bytes).rfind("<sgr0><op><clear>", 0), 0u) << Readable(bytes);

  bytes.clear();
  // Each string goes on its own row from column 0 in the default colours. The escape byte becomes
  // '?', so the "[2J" after it is shown as text and does not clear the screen.
  encoder.EncodeNotice({"needs 80 x 25", "bad\x1b[2Jbyte"}, bytes);
  EXPECT_EQ(Readable(bytes), "<sgr0><op><clear><cup 0 0>needs 80 x 25<cup 1 0>bad?[2Jbyte");
  bytes.clear();
  // The notice has replaced what was on the terminal, so the encoder must forget again, now with a
  // size equal to the screen's, before the next frame.
  encoder.Forget(25, 80);
  encoder.Encode(screen, bytes);
  EXPECT_EQ(Readable(bytes).rfind("<sgr0><bg 0><clear>", 0), 0u)
      << "drawn whole after a notice: " << Readable(bytes);
}

}  // namespace
}  // namespace kv::terminal
