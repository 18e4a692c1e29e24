// Writing files of one directory so that either all of them appear complete or none changes,
// as nearly as Linux allows: each written unnamed (O_TMPFILE) where the file system allows, else
// under a temporary's name (system/temporaries.h), flushed to the disk, given its temporary's
// name, and renamed into place with the signals held back, under a lock on the directory. kvhc
// writes the help pair and every file a user names with -o through it. A file's bytes are given
// whole, or written by a producer into a checked stream over its temporary, so that a large file
// need not be held in memory.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "system/failure.h"

namespace kv::system {

struct FileToWrite {
  std::filesystem::path path;
  std::string contents;
  // When set, writes the file's bytes into the stream it is given (set to throw on a failed
  // write) instead of `contents`. A producer that throws fails the write with its exception.
  std::function<void(std::ostream&)> produce;
  // Put in place only where no file is yet: a file that appeared at `path` meanwhile is left as
  // it is and the write fails.
  bool only_if_new = false;
};

// Replaces files of one directory as nearly together as Linux allows. Each file is written in
// full and flushed to the disk before it has a name; only then are they renamed into place, in
// the order given, with every signal that can be held back held back from the first rename to
// the last, and the directory flushed to the disk between them and after them. Only a regular
// file is replaced (anything else standing at a place is refused before a byte is written, and
// again when the file is put in place): it is exchanged with its temporary (RENAME_EXCHANGE), so
// that when a later rename fails the files already in place are put back as they were. So a
// failure or a kill while the files are written changes nothing, and only a kill that cannot be
// caught (SIGKILL) or a power loss between two renames can leave the directory part replaced:
// the files before that point new, the rest old, with the new contents of the rest still in
// their temporaries (and the old contents of the first in theirs). A file that is replaced keeps
// its permissions but its set-user-ID and set-group-ID bits (and its owner and group where this
// process may give them); a new one gets 0666 less the umask. The directory is locked against
// another kvhc writing it meanwhile (FileError when one is), and when all files are in place
// the temporaries that an earlier, killed write left for these names are removed: those that
// carry their mark alone, never a file that only looks like one. Every call is checked; one
// that a signal interrupts is made again. Throws FileError; a failure removes what this write
// made and nothing else.
void WriteFilesTogether(std::span<const FileToWrite> files);

/// A file named as a temporary of a killed write.
struct Leftover {
  std::string name;
  bool marked = false;  // it carries its own mark: the next write of these names removes it
};

// The temporaries that a killed write of `names` left in `directory` (in name order), marked or
// not; none while another kvhc is writing that directory, whose temporaries they may be.
std::vector<Leftover> LeftoverTemporaries(const std::filesystem::path& directory,
                                          std::span<const std::string> names);

}  // namespace kv::system
