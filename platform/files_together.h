// Writing files of one directory so that either all of them appear complete or none changes,
// as nearly as Linux allows: temporaries beside their places, flushed to the disk, renamed in
// with the signals held back, under a lock on the directory. kvhc writes the help pair and
// every file a user names with -o through it.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace kv::platform {

struct FileToWrite {
  std::filesystem::path path;
  std::string contents;
  // Put in place only where no file is yet: a file that appeared at `path` meanwhile is left as
  // it is and the write fails.
  bool only_if_new = false;
};

// Replaces files of one directory as nearly together as Linux allows. Each file is written in
// full to a temporary file beside it (".NAME.XXXXXX") and flushed to the disk; only then are
// the temporaries renamed into place, in the order given, with every signal that can be held
// back held back from the first rename to the last, and the directory flushed to the disk
// between them and after them. A file that stands at its place is exchanged with its
// temporary (RENAME_EXCHANGE), so that when a later rename fails the files already in place
// are put back as they were. So a failure or a kill while the files are written changes
// nothing, and only a kill that cannot be caught (SIGKILL) or a power loss between two renames
// can leave the directory part replaced: the files before that point new, the rest old, with
// the new contents of the rest still in their temporaries (and the old contents of the first
// in theirs). A file that is replaced keeps its
// permissions (and its owner and group where this process may give them); a new one gets
// 0666 less the umask. The directory is locked against another kvhc writing it meanwhile
// (FileError when one is), and when all files are in place the temporaries that an earlier,
// killed write left for these names are removed. Throws FileError; a failure leaves no
// temporary file of its own behind.
void WriteFilesTogether(std::span<const FileToWrite> files);

// The temporaries that a killed write of `names` left in `directory` (in name order); none
// while another kvhc is writing that directory, whose temporaries they may be.
std::vector<std::string> LeftoverTemporaries(const std::filesystem::path& directory,
                                             std::span<const std::string> names);

}  // namespace kv::platform
