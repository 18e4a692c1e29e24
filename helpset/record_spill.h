// The records of a help source set aside as they are compiled, in the source's order, until
// the pair is laid out: in an unnamed scratch file near the source or the pair (whose pages stay
// in the page cache rather than in the process), or in memory where none can be made; and the
// help file of a compiled source read from them in the index's order, so that kvhc's commands
// hold neither the source nor the pair whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "pc/files.h"
#include "system/scratch_file.h"

namespace kv::helpset {

class RecordSpill {
 public:
  /// Records set aside in a scratch file near `place` (system::ScratchFile), or in memory.
  explicit RecordSpill(const std::filesystem::path& place);

  /// Sets aside the record of one text line (code page 437 bytes; the first 79 kept).
  void Add(std::string_view line);
  /// The records set aside.
  std::size_t size() const { return records_; }
  /// Lets go of the records from `records` on.
  void Truncate(std::size_t records);
  /// Writes `count` records from record `first` (from 0) to `out`.
  void CopyTo(std::ostream& out, std::size_t first, std::size_t count) const;
  /// Reads `size` bytes from byte `offset` of the records into `buffer`. Throws FileError.
  void ReadAt(std::size_t offset, char* buffer, std::size_t size) const;

 private:
  void Flush() const;

  system::ScratchFile file_;
  mutable std::string pending_;  // the records not yet in the file; all of them without one
  mutable std::size_t written_ = 0;
  std::size_t records_ = 0;
};

// A run of records of the help file: `count` records from record `first` (from 0) of the spill.
struct SpilledText {
  std::size_t first = 0;
  std::size_t count = 0;
};

/// The help file of the records of `spill`, text after text as `texts` gives them (in the
/// index's order), named `name`: read from the spill as it is read, never held.
std::shared_ptr<const pc::ByteSource> SpilledHelpFile(std::shared_ptr<const RecordSpill> spill,
                                                      std::vector<SpilledText> texts,
                                                      std::string name);

}  // namespace kv::helpset
