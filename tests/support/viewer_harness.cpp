/*
 * Sets up the viewer's input as real files in temporary directories, runs the viewer on them in
 * this process, and turns the recorded calls and trace into values a test can compare. Help files,
 * block and any armed failure must be in place before Run, which reads the block from disk. Host
 * calls pass from the recorder through the failing screen to the paged one. Run clears no
 * recording, so the queries also see what earlier runs on the same harness left.
 */
#include "support/viewer_harness.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "helpset/format.h"
#include "system/failure.h"

namespace kv::testing {

// Text beyond 79 characters is cut, so the record's length holds for any input.
std::string HelpRecord(const std::string& text, char last_byte) {
  std::string record = text.substr(0, format::kTextFieldLength);
  record.resize(format::kTextFieldLength, ' ');
  record += last_byte;
  return record;
}

std::string LabelledLine(const std::string& label, int line) {
  std::string text = label + " line " + std::to_string(line);
  text.resize(format::kTextFieldLength, ' ');
  return text;
}

std::string LabelledRecords(const std::string& label, int count) {
  std::string records;
  for (int line = 1; line <= count; ++line) records += HelpRecord(LabelledLine(label, line));
  return records;
}

void FailingHostScreen::Count(const std::string& call) {
  if (call != call_) return;
  // Thrown before the call is passed on, so the inner screen never gets it. The count runs on past
  // `nth_`, so later calls succeed, and arming again does not restart it.
  if (++seen_ == nth_) throw system::RunFailure(code_, "injected failure");
}

// Writes a default block, so a test that needs no special one can call Run at once.
ViewerHarness::ViewerHarness() : drive_b_(drive_b_dir_.path()) {
  WriteBlock(1, 1);
}

void ViewerHarness::WriteHelpFiles(const std::string& records, const std::string& index,
                                   bool on_drive_b) const {
  const TempDir& drive = on_drive_b ? drive_b_dir_ : current_drive_;
  drive.Write(std::string(format::kHelpFileName), records);
  drive.Write(std::string(format::kIndexFileName), index);
}

void ViewerHarness::WriteBlock(std::int16_t group, std::int16_t drive_selector,
                               const std::function<void(std::vector<std::uint8_t>&)>& adjust) {
  written_block_ = pc::HandoverBlock::Compose(group, drive_selector);
  // Words of the host's own between and after the viewer's words: they must come back as left.
  for (std::size_t i = 18; i < written_block_.size(); ++i) {
    // Skips the viewer's words at 60 and 300 to 319. The filler varies by position, so a shifted
    // byte shows: byte 18 gets 129, byte 37 gets 262 - 256 = 6.
    if (i != 60 && i != 61 && (i < 300 || i > 319) && i < 336) {
      written_block_[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
  }
  // Only bytes added beyond the composed length get 0xA5.
  written_block_.resize(400, 0xA5);
  // Comes last, so `adjust` can override filler too, and `written_block_` matches the file.
  if (adjust) adjust(written_block_);
  current_drive_.Write("handover.bin", std::string(written_block_.begin(), written_block_.end()));
}

void ViewerHarness::FailAt(std::string call, int nth, std::int16_t code) {
  failing.Arm(std::move(call), nth, code);
}

viewer::RunResult ViewerHarness::Run(std::vector<headless::ScriptedKey> script) {
  device.Script(std::move(script));
  pc::Drives drives(
      pc::DriveSettings{.current_directory = current_drive_.path(), .drive_b = drive_b_});
  pc::HandoverBlock block = pc::HandoverBlock::Load(current_drive_.path() / "handover.bin");
  return viewer::RunViewer({.console = console,
                            .host_screen = host,
                            .drives = drives,
                            .block = block,
                            .chain = *chain_used,
                            .pause_ms = 0,
                            .showing = showing});
}

std::vector<std::uint8_t> ViewerHarness::BlockBytes() const {
  std::string bytes = current_drive_.Read("handover.bin");
  return {bytes.begin(), bytes.end()};
}

std::vector<std::vector<ViewerHarness::PrintedLine>> ViewerHarness::Pages() const {
  std::vector<std::vector<PrintedLine>> pages;
  for (const headless::HostCall& call : host.calls()) {
    if (call.name == "PageBegin") pages.emplace_back();
    // Text printed before the first PageBegin belongs to no page and is dropped.
    if (call.name != "PrintAt" || pages.empty()) continue;
    std::string text = call.text;
    // For an all-blank line the search gives npos, and npos + 1 wraps to 0, so the text becomes
    // empty.
    text.erase(text.find_last_not_of(' ') + 1);
    pages.back().push_back({call.args[0], call.args[1], text});
  }
  return pages;
}

std::vector<std::string> ViewerHarness::Waits() const {
  std::vector<std::string> waits;
  for (const std::string& line : trace.lines()) {
    // Matches only at position 0, so "wait" later in a line does not count.
    if (line.rfind("wait", 0) == 0) waits.push_back(line);
  }
  return waits;
}

int ViewerHarness::CountCalls(const std::string& name) const {
  int count = 0;
  for (const headless::HostCall& call : host.calls()) count += call.name == name ? 1 : 0;
  return count;
}

}  // namespace kv::testing
