/*
 * Opens the index file afresh for each lookup, so that the search reads it from its start.
 */
#include "viewer/help_index.h"

#include "viewer/error_trap.h"
#include "viewer/viewer_state.h"

namespace kv::viewer {

namespace {
// The open index file, seen as the numbers that the search reads.
class IndexFileNumbers {
 public:
  explicit IndexFileNumbers(platform::FileTable& files) : files_(files) {}
  bool AtEnd() { return files_.AtEnd(kIndexFileNumber); }
  std::int16_t ReadNumber() { return files_.ReadNumber(kIndexFileNumber); }

 private:
  platform::FileTable& files_;
};
}  // namespace

HelpIndexEntry Viewer::FindHelpEntry(std::int16_t group, std::int16_t option_number,
                                     std::int16_t option_base) {
  files_.Close(kIndexFileNumber);
  // The mark is cleared only after the open succeeds; if the open throws, it still says that the
  // index file was being opened.
  opening_file_ = opening_file::kIndexFile;
  files_.OpenSequential(kIndexFileNumber, index_file_name_);
  opening_file_ = opening_file::kNone;
  // Base 40 and option 3 give key 43.
  auto key = static_cast<std::int16_t>(option_base + option_number);
  IndexFileNumbers numbers(files_);
  return SearchHelpIndex(numbers, group, key).entry;
}

}  // namespace kv::viewer
