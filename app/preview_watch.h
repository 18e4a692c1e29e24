// The preview that follows its help set (--watch): what is watched, how a change is read, and
// how the run comes back to the same place on the new texts.
//
// The watch: system::FileWatch on the source (and on the PO file that translates it, where one
// is given), or on the directory of the pair for KV.HLP and KV.IDX (any letter case), for files
// written and closed or renamed into place (as editors and kvhc build save), through links,
// folders replaced and queue overflows. Its descriptor (for two watches, an epoll descriptor
// readable when either is) is polled by the terminal device's key wait, which then ends the run
// with ReloadRequested; nothing here polls a file.
//
// A change is read whole before it is used: a source is read and compiled in memory; a pair is
// read into memory and used only once two reads a moment apart agree and the index's records
// lie within the help file (a build renames KV.HLP in first, then KV.IDX), so that a half
// replaced pair is never shown. A pair that stays faulty is shown as it is once it has settled.
// Where kvhc build wrote the pair, the watch sees its write end (its temporaries gone) and the
// pair is read once then, without waiting for it to settle.
//
// The place: the keys of the current text. The current text starts where the run last entered
// the option menu (the space bar pressed at a text); its keys are a space bar, which from the
// group's overview brings the menu back, then every key delivered since that space bar (the
// option's key and the presses that paged it). While the run is at the overview no space bar
// has been pressed and its keys are the presses that paged the overview. Replayed on new texts
// they show the same group, the same text and the same page (a text that now has fewer pages
// wraps round as the viewer's own paging does).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/drives.h"
#include "pc/files.h"
#include "pc/text_console.h"
#include "system/file_watch.h"
#include "system/io.h"

namespace kv::app {

// The keys of the current text, as delivered to the viewer.
class TextKeys {
 public:
  void Delivered(std::string_view key);
  // The keys that bring a new run from its start to the same text and page.
  std::vector<std::string> Replay() const;
  void Clear() { *this = TextKeys(); }

 private:
  bool left_overview_ = false;     // a space bar has been pressed
  std::vector<std::string> keys_;  // delivered since the last space bar, or since the start
};

// A device that stands before the real one: it notes the keys delivered, and can play keys
// back at the viewer's key waits. While it plays them back nothing is shown and no pause
// waits: the screen is presented once, at the first wait after the last key played.
class ReplayingDevice : public pc::ConsoleDevice {
 public:
  explicit ReplayingDevice(pc::ConsoleDevice& device) : device_(device) {}

  // The next run starts by playing back the keys of the current text.
  void ReplayCurrentText();
  bool Replaying() const { return replaying_; }

  std::string ReadKey() override;
  void AwaitKey() override;
  void Hold(int delay_ms) override;
  void HideCursor() override { device_.HideCursor(); }
  void Restore() override { device_.Restore(); }

 private:
  pc::ConsoleDevice& device_;
  TextKeys keys_;
  std::vector<std::string> replay_;  // the keys still to play back
  std::size_t next_ = 0;
  bool replaying_ = false;
  bool key_due_ = false;  // the viewer waits for a key: the next key played back is delivered
};

// What the watch read: the pair to show, or why there is none this time.
struct LoadedSet {
  std::optional<pc::MemoryDrives::Files> files;
  std::vector<std::string> diagnostics;  // a source's findings (with errors, or none)
  bool settled = false;  // a pair taken once it had settled (not as kvhc's write of it ended)
};

// What happened to the watched files since the last look.
struct PreviewNews {
  bool changed = false;                     // a file was saved (or may have been), or is back
  std::vector<std::filesystem::path> gone;  // the files that were there and are not any more
  bool write_ended = false;                 // kvhc's write of the pair is complete
};

class PreviewWatch {
 public:
  // Watches the source file `given` (and the PO file `po` that translates it, where one is
  // given), or KV.HLP and KV.IDX of the directory `given`. Throws system::FileError when the
  // kernel's notification cannot be had.
  explicit PreviewWatch(std::filesystem::path given,
                        std::optional<std::filesystem::path> po = std::nullopt);

  int fd() const { return both_ ? both_.get() : watch_.fd(); }
  // Takes the notifications waiting, waiting at most `timeout_ms` for one that concerns the
  // watched files (one about another name beside them does not end the wait): whether they
  // changed, and which went.
  PreviewNews TakeChanges(int timeout_ms);
  // Reads the set whole as it now is (a pair once it has settled). Throws system::FileError.
  LoadedSet Load();

 private:
  LoadedSet LoadPair();
  // One wait of at most `timeout_ms` and what it brought, whoever the notification was for;
  // noting the end of a write by kvhc for the next read of the pair.
  PreviewNews TakeChangesOnce(int timeout_ms);
  PreviewNews Taken(int timeout_ms);

  std::filesystem::path given_;
  std::optional<std::filesystem::path> po_;
  bool source_ = false;
  system::FileWatch watch_;
  std::optional<system::FileWatch> po_watch_;
  system::UniqueFd both_;     // with a PO file: epoll on both watches' descriptors
  bool write_ended_ = false;  // kvhc's write of the pair ended since the pair was last read
};

}  // namespace kv::app
