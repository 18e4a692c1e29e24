// Putting an exported site in place as a whole, and knowing an earlier export from a user's own
// directory: every export writes a manifest, kvhc-export.manifest, beside its files, naming
// each file it wrote with a checksum of its contents:
//   kvhc export manifest 1
//   0123456789abcdef index.html
//   ...
// one line a file: the FNV-1a 64-bit hash of its bytes in 16 lower-case hex digits, a space,
// its name. The hash is there to notice a file changed since (an edit, a save from a browser),
// not to withstand someone who forges one: whoever can write the directory can delete it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "tools/kvhc/help_export.h"

namespace kv::kvhc {

inline constexpr std::string_view kManifestName = "kvhc-export.manifest";

// The FNV-1a 64-bit hash of `bytes`; given the hash of the bytes before them, the hash of both.
std::uint64_t Fnv1a64(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325u);

// Has `write` write the site's files, one at a time, into a new directory beside `directory`
// (system::DirectoryReplacement: the folder locked, the files flushed to the disk, the
// directory exchanged in; the manifest made as they go, each file's bytes hashed as they are
// written), and only then puts the site in place: a failed export leaves no half site. An
// existing `directory` is replaced only when it is empty, or holds an earlier export (what its
// manifest lists, unchanged) and nothing else; otherwise nothing is written or deleted, and
// FileError names the first file (in name order) that is not the export's own or was changed
// since. An earlier export that the new one would write again byte for byte, each of its files
// standing as the export left it (the manifest's attribute user.kvhc.export holds a hash of
// each file's inode, size and times as written), is left as it is: nothing is written. Its
// files are compared with their hashes once the new site is written (a file the new site
// holds alike, byte for byte, is not hashed again), and again after the exchange: only those
// still standing as they were checked are removed; one changed or added meanwhile is kept, with
// the earlier directory, as DIRECTORY.kept (or .kept-2, ...), and FileError says so once the new
// site is in place. Throws FileError (for a changed file of the earlier export before anything
// `write` throws), and whatever `write` throws, having removed what it made.
//
// `inputs` is a digest of everything the site's bytes follow from (the help set's files, the
// options, kvhc's version); an earlier export made from the same, each file standing as written,
// is left as it is without the site being made again. Empty: always made, and compared.
void WriteSite(const std::filesystem::path& directory, const std::string& inputs,
               const std::function<void(SiteOutput&)>& write);

}  // namespace kv::kvhc
