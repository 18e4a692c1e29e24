// A help set as the tools take it: a directory holding KV.HLP and KV.IDX, or a help source
// compiled, nothing written that anyone sees ("-": read from standard input): as it is read,
// its records set aside in an unnamed scratch file, or whole in memory for a translation. Every
// command that reads a help set and kvhelp's preview load it here. A set from a source knows, for
// each record and each index entry, the source line it came from, so that what is found in it can
// be placed in the source as an editor jumps to it ("SOURCE:LINE:"); a source with errors is the
// set of what can be read of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "helpset/pair.h"
#include "helpset/po.h"
#include "helpset/po_file.h"
#include "helpset/source.h"
#include "pc/drives.h"
#include "pc/files.h"

namespace kv::helpset {

// A help source compiled in memory: its diagnostics and the pair of what can be read of it (the
// sections that fit the help file, where there are errors).
struct CompiledSource {
  ParsedSource parsed;
  HelpFiles files;
  std::vector<int> record_lines;  // record N's source line at N - 1
  std::vector<int> entry_lines;   // index entry N's section header line at N - 1
  std::set<int> escaped_lines;    // text lines written "@@...": their text starts a column on
  // For a source with a translation: the PO file, each record's origin (record N's at N - 1)
  // and how far each text is translated; the pair is the translation's.
  std::shared_ptr<const PoFile> po = {};
  std::vector<LineOrigin> record_origins = {};
  std::vector<TextProgress> progress = {};
  // For a source compiled as it is read (CompileSourceLines): KV.HLP, read from its records set
  // aside; files.help_bytes is then empty.
  std::shared_ptr<const pc::ByteSource> help_file = {};
};

CompiledSource CompileSource(std::string_view text);
// The source `text` with the translation `po` applied: the diagnostics of both (the PO file's
// named by Diagnostic::file), and the translated pair when neither has errors.
CompiledSource CompileTranslatedSource(std::string_view text, std::shared_ptr<const PoFile> po);
// The source file at `path` ("-": standard input) compiled, translated by the PO file at
// `po_path` where one is given. Throws system::FileError when a file cannot be read.
CompiledSource CompileSourceFile(const std::string& path,
                                 const std::optional<std::string>& po_path);

// The source file at `path` ("-": standard input) compiled as it is read, line by line, its
// records set aside in a scratch file near it (helpset/record_spill) rather than held, as kvhc
// build compiles it: the same diagnostics, index and drawings' words as CompileSource's, KV.HLP
// read from the records. Throws system::FileError when the file cannot be read.
CompiledSource CompileSourceLines(const std::string& path);

/// A help source or a help file read whole, at most 16 MiB ("-": standard input). Throws
/// FileError.
std::string ReadWholeFile(const std::string& path);
// The same read line by line, split as ForEachSourceLine splits a text, holding only the line
// being read. Throws FileError, as ReadWholeFile does, once the source has been read that far.
void ReadSourceLines(const std::string& path, const std::function<void(std::string_view)>& line);
// The size of a help file in bytes. Throws FileError.
std::uintmax_t HelpFileSize(const std::filesystem::path& path);

// Whether `path` names a help source (a file that is not a directory, or "-") rather than a
// directory of help files.
bool IsHelpSource(const std::filesystem::path& path);

/// An input operand that is standard input, and how messages name it.
inline constexpr std::string_view kStandardInput = "-";
inline constexpr std::string_view kStandardInputName = "(standard input)";

class HelpSet {
 public:
  // The set at `path`: a directory's pair as it lies on disk, or a source (at most 16 MiB)
  // compiled as it is read (CompileSourceLines), or read whole and translated by the PO file
  // `po` where one is given (--po: only a source takes one). Throws FileError when a file
  // cannot be read or written aside, or a directory is given a PO file.
  static HelpSet Load(const std::string& path, const std::optional<std::string>& po = {});

  // The set's name in messages: as given, standard input by that name.
  const std::string& given() const { return given_; }
  /// The operand as given ("-" for standard input), for the files a command must not write.
  const std::string& operand() const { return operand_; }
  bool from_source() const { return source_.has_value(); }
  // The set's name for a title: the last part of the directory's or source's path.
  std::string Name() const;
  // For a source, what compiling it said; nothing for a directory.
  const CompiledSource* source() const { return source_ ? &*source_ : nullptr; }
  bool HasErrors() const { return source_ && source_->parsed.HasErrors(); }

  // The pair's places (for a source, named after it) for messages about the pair.
  const HelpPairPaths& paths() const { return paths_; }
  // Reads the index as the viewer does. Raises system::RunFailure when it cannot be read.
  HelpIndex ReadIndex() const;
  pc::RecordFile Records() const;
  std::uintmax_t HelpSize() const;
  // The drives the viewer runs on to show the set: its directory, or the pair in memory.
  std::unique_ptr<pc::DriveSet> Drives() const;

  // The source line of record `record` or of the header of index entry `entry_number` (both
  // from 1); 0 for a directory or a number outside the set.
  int RecordLine(std::int64_t record) const;
  int EntryLine(int entry_number) const;
  // For a source, the line of the text of `group`'s option `option_number` (0: the overview),
  // or where it is to be added, as the diagnostics place it (PlaceOfText); 0 otherwise.
  int TextLine(std::int16_t group, std::int16_t option_number) const;
  // "SOURCE:LINE: " for a line of the source, empty for 0 or a directory.
  std::string Place(int line, int column = 0) const;
  // "FILE:LINE:COL: " where column `column` of record `record` was written: in the source, or
  // in the PO file for a translated line; empty for a directory.
  std::string RecordPlace(std::int64_t record, int column) const;
  // For a translated source, how far each text is translated; nothing otherwise.
  const std::vector<TextProgress>* progress() const {
    return source_ && source_->po ? &source_->progress : nullptr;
  }
  // The column in the source of column `column` of the text on source line `line`: one more on
  // a line whose text begins with @, written @@.
  int SourceColumn(int line, int column) const;

 private:
  std::string given_;
  std::string operand_;
  HelpPairPaths paths_;
  std::optional<CompiledSource> source_;  // a compiled source: its help_file always set
};

}  // namespace kv::helpset
