// A translator's PO file, as GNU gettext's own library for PO files (libgettextpo) reads it:
// every message with its context, translation and fuzzy flag, the library's findings at their
// lines, and where each translation stands in the file, so that what is found in a translated
// text is placed FILE.po:LINE:COL as an editor jumps to it. The library reads the file; kvhc
// only finds where each message's text stands, and uses a place only for a message whose text
// it reads exactly as the library does. The file's bytes are kept in a file in memory (whose
// pages are the kernel's, not the process's), read a block at a time to find the places and a
// line at a time to give one. This file and po_file.cpp are the only ones that know the
// library.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helpset/source.h"
#include "system/io.h"

namespace kv::helpset {

// The most a PO file may hold: a help source's limit, with room for its translation beside it.
inline constexpr std::size_t kMostPoBytes = std::size_t{64} << 20;

struct PoPlace {
  int line = 0;  // 0: not known
  int column = 0;
};

// One message of the file, obsolete ones and the header left out.
struct PoMessage {
  std::optional<std::string> context;  // msgctxt; none without one
  std::string id;                      // msgid
  std::string translation;             // msgstr; empty: not translated
  bool fuzzy = false;
  bool plural = false;  // has msgid_plural: a form no help text takes
  int line = 0;         // the line of its msgid; 0 where it could not be placed
};

class PoFile {
 public:
  // Reads the PO file at `path` ("-": standard input). Throws system::FileError when it cannot
  // be read (no regular file, larger than kMostPoBytes). What the library finds wrong, and a
  // charset other than UTF-8, are diagnostics; with an error there are no messages.
  static PoFile Read(const std::string& path);
  // The same for a file's bytes in memory, named `name` in diagnostics.
  static PoFile FromText(std::string name, std::string text);

  const std::string& name() const { return name_; }
  const std::vector<PoMessage>& messages() const { return messages_; }
  // Every diagnostic names the file (Diagnostic::file).
  const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }
  bool HasErrors() const;
  // Where byte `offset` of message `index`'s translation stands in the file; the message's own
  // line (column 1) where the offset cannot be placed, and line 0 where the message cannot.
  PoPlace TranslationPlace(std::size_t index, std::size_t offset) const;

 private:
  // One string literal of a translation: where its text starts in the file, and which byte of
  // the translation it starts with.
  struct Segment {
    std::size_t translation_offset = 0;
    std::size_t at = 0;          // the byte after the opening quote
    std::size_t line_start = 0;  // the byte that starts its line
    int line = 0;
  };
  // Reads the messages from the bytes in `bytes_`; `ascii`: whether they are all ASCII.
  void ReadMessages(bool ascii);
  void Locate();
  void Error(int line, int column, std::string message);

  std::string name_;
  system::UniqueFd bytes_;  // the file's bytes, exactly as the library read them
  std::size_t size_ = 0;
  std::vector<PoMessage> messages_;
  std::vector<std::vector<Segment>> segments_;  // each message's, in order; empty: not placed
  std::vector<Diagnostic> diagnostics_;
};

}  // namespace kv::helpset
