// A whole viewer run on the headless back end, for tests: a temporary current drive (and
// drive B) holding the help files, a handover block file, scripted keys, the recorded host
// screen calls and one trace. Run() drives RunViewer from start-up to the chain.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/headless/headless.h"
#include "pc/chain.h"
#include "pc/drives.h"
#include "pc/handover_block.h"
#include "pc/screen_model.h"
#include "pc/text_console.h"
#include "screen/paged_host_screen.h"
#include "support/temp_dir.h"
#include "viewer/viewer.h"

namespace kv::testing {

// One 80-byte help record: the text padded with blanks to 79 columns, then the one-byte field.
std::string HelpRecord(const std::string& text, char last_byte = ' ');
// `count` records whose lines read "<label> line 1", "<label> line 2", ...
std::string LabelledRecords(const std::string& label, int count);
// The text a labelled line shows, padded to the 79 columns that every line has.
std::string LabelledLine(const std::string& label, int line);

// A host screen that passes every call on, but once armed throws a run-time failure with
// `code` at the `nth` call named `call` (PageBegin or PrintAt, counted from 1 over the run).
class FailingHostScreen : public screen::HostScreen {
 public:
  explicit FailingHostScreen(screen::HostScreen& inner) : inner_(inner) {}
  void Arm(std::string call, int nth, std::int16_t code) {
    call_ = std::move(call);
    nth_ = nth;
    code_ = code;
  }
  std::function<void()> on_screen_reset;  // runs at every ScreenReset
  void ScreenReset(screen::HostEntry entry) override {
    if (on_screen_reset) on_screen_reset();
    inner_.ScreenReset(entry);
  }
  void ScreenSetup(screen::HostEntry entry, screen::ScreenMode mode) override {
    inner_.ScreenSetup(entry, mode);
  }
  void PageBegin(screen::HostEntry entry, std::int16_t page) override {
    Count("PageBegin");
    inner_.PageBegin(entry, page);
  }
  void PrintAt(screen::HostEntry entry, std::string_view text, std::int16_t row,
               std::int16_t column, std::int16_t background, std::int16_t foreground,
               std::int16_t page) override {
    Count("PrintAt");
    inner_.PrintAt(entry, text, row, column, background, foreground, page);
  }
  void PageEnd(screen::HostEntry entry, std::int16_t page) override { inner_.PageEnd(entry, page); }

 private:
  void Count(const std::string& call);
  screen::HostScreen& inner_;
  std::string call_;
  int nth_ = 0;
  std::int16_t code_ = 0;
  int seen_ = 0;
};

class ViewerHarness : public headless::HeadlessConsole {
 public:
  ViewerHarness();

  // Help files on the current drive or on drive B.
  void WriteHelpFiles(const std::string& records, const std::string& index,
                      bool on_drive_b = false) const;
  // A handover block for `group` and `drive_selector`; `adjust` may change its bytes.
  void WriteBlock(std::int16_t group, std::int16_t drive_selector,
                  const std::function<void(std::vector<std::uint8_t>&)>& adjust = {});
  // Drive B: the harness's directory by default; nullopt leaves the setting out.
  void SetDriveB(std::optional<std::filesystem::path> directory) {
    drive_b_ = std::move(directory);
  }
  // Makes the host screen fail with `code` at the nth call named `call`.
  void FailAt(std::string call, int nth, std::int16_t code);

  viewer::RunResult Run(std::vector<headless::ScriptedKey> script);

  std::vector<std::uint8_t> BlockBytes() const;
  const std::vector<std::uint8_t>& written_block() const { return written_block_; }
  const TempDir& current_drive() const { return current_drive_; }
  const TempDir& drive_b() const { return drive_b_dir_; }

  screen::PagedHostScreen paged{console};
  FailingHostScreen failing{paged};
  headless::RecordingHostScreen host{failing, trace, &device};
  pc::RecordingChain chain;
  pc::Chain* chain_used = &chain;              // the chain the run is given
  viewer::ShowingListener* showing = nullptr;  // told what the screen shows at each wait

  // Each page put up (PageBegin to PageEnd): its PrintAt lines as (row, column, trimmed text).
  struct PrintedLine {
    int row;
    int column;
    std::string text;
    friend bool operator==(const PrintedLine&, const PrintedLine&) = default;
  };
  std::vector<std::vector<PrintedLine>> Pages() const;
  // The wait lines of the trace: what rows 23 to 25 showed whenever the viewer waited.
  std::vector<std::string> Waits() const;
  // How many recorded calls have this name.
  int CountCalls(const std::string& name) const;

 private:
  TempDir current_drive_;
  TempDir drive_b_dir_;
  std::optional<std::filesystem::path> drive_b_;
  std::vector<std::uint8_t> written_block_;
};

}  // namespace kv::testing
