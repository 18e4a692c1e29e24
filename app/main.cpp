// kvhelp: the help viewer in a real terminal. Reads the settings, checks the handover block,
// takes over the terminal, runs the viewer on it, and gives the terminal back on every way
// out before the host is started, before any message, and before a signal ends the process.
#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>

#include "app/settings.h"
#include "platform/chain.h"
#include "platform/drives.h"
#include "platform/handover_block.h"
#include "platform/screen_model.h"
#include "platform/terminal/signals.h"
#include "platform/terminal/terminal_device.h"
#include "platform/text_console.h"
#include "screen/paged_host_screen.h"
#include "viewer/viewer.h"

#ifndef KV_VERSION
#define KV_VERSION "0"
#endif

namespace kv::app {

namespace {

namespace fs = std::filesystem;

constexpr int kStatusOk = 0;
constexpr int kStatusFailed = 1;
constexpr int kStatusUsage = 2;
constexpr int kStatusHostNotStarted = 127;
constexpr std::int16_t kDemoDriveSelector = 1;

void Complain(const std::string& message) {
  std::cerr << "kvhelp: " << message << '\n';
}

std::optional<std::string> ReadEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The demo's handover block: a fresh one in a temporary file, removed when the demo ends.
class DemoBlock {
 public:
  explicit DemoBlock(std::int16_t group) {
    std::error_code error;
    fs::path directory = fs::temp_directory_path(error);
    if (error) directory = "/tmp";
    std::string name = (directory / "kvhelp-demo-XXXXXX").string();
    int fd = ::mkstemp(name.data());
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create " + name);
    path_ = name;
    std::vector<std::uint8_t> bytes = platform::HandoverBlock::Compose(group, kDemoDriveSelector);
    bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    if (!written) throw std::system_error(errno, std::generic_category(), "cannot write " + name);
  }
  ~DemoBlock() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  DemoBlock(const DemoBlock&) = delete;
  DemoBlock& operator=(const DemoBlock&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Leaving when no host program was found: the terminal is given back and the chain fails.
class MissingHostChain : public platform::Chain {
 public:
  explicit MissingHostChain(terminal::TerminalDevice& device) : device_(device) {}
  void ChainTo(std::string_view program, const fs::path&) override {
    device_.Restore();
    throw platform::ChainFailure("cannot start the host program " + std::string(program) +
                                 ": not found in the current directory or on PATH");
  }

 private:
  terminal::TerminalDevice& device_;
};

fs::path ProgramPath(const char* argv0) {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  if (!error) return path;
  return fs::absolute(argv0, error);
}

int Run(const Settings& settings, const char* argv0) {
  std::error_code cwd_error;
  fs::path current_directory = fs::current_path(cwd_error);
  if (cwd_error) current_directory = ".";
  platform::DriveSettings drive_settings{.current_directory = current_directory,
                                         .drive_b = settings.drive_b};
  std::unique_ptr<DemoBlock> demo_block;
  fs::path handover_path = settings.handover_path;
  if (settings.mode == Mode::kDemo) {
    std::optional<fs::path> sample = FindSampleHelp(ProgramPath(argv0));
    if (!sample) {
      Complain("the sample help set (KV.HLP and KV.IDX) is not installed next to kvhelp");
      return kStatusFailed;
    }
    drive_settings.current_directory = *sample;
    try {
      demo_block = std::make_unique<DemoBlock>(settings.demo_group);
    } catch (const std::system_error& error) {
      Complain(error.what());
      return kStatusFailed;
    }
    handover_path = demo_block->path();
  }

  std::optional<platform::HandoverBlock> block;
  try {
    block.emplace(platform::HandoverBlock::Load(handover_path));
  } catch (const platform::HandoverError& error) {
    Complain(error.what());
    return kStatusUsage;
  }

  platform::ScreenModel screen;
  std::unique_ptr<terminal::TerminalDevice> device;
  try {
    device = std::make_unique<terminal::TerminalDevice>(
        screen, terminal::TerminalSettings{.terminal_type = settings.terminal_type,
                                           .no_colour = settings.no_colour});
  } catch (const terminal::TerminalError& error) {
    Complain(error.what());
    return kStatusFailed;
  }
  platform::TextConsole console(screen, *device);
  screen::PagedHostScreen host_screen(console);
  platform::Drives drives(drive_settings);

  std::unique_ptr<platform::Chain> chain;
  if (settings.mode == Mode::kDemo) {
    chain = std::make_unique<platform::RecordingChain>();  // the demo's end: no host to start
  } else if (settings.host_path) {
    chain = std::make_unique<platform::ExecChain>(*settings.host_path,
                                                  [&device] { device->Restore(); });
  } else {
    chain = std::make_unique<MissingHostChain>(*device);
  }

  viewer::RunResult result;
  try {
    result = viewer::RunViewer({.console = console,
                                .host_screen = host_screen,
                                .drives = drives,
                                .block = *block,
                                .chain = *chain,
                                .pause_ms = settings.pause_ms});
  } catch (const terminal::TerminalSignalled& signalled) {
    device->Restore();
    demo_block.reset();
    terminal::EndBySignal(signalled.signal_number());
  } catch (const std::exception& error) {
    device->Restore();
    Complain(error.what());
    return kStatusFailed;
  }
  device->Restore();

  switch (result.end) {
    case viewer::RunEnd::kChained:
      return kStatusOk;
    case viewer::RunEnd::kInputEnded:
      Complain("the terminal's input ended; leaving without returning to the host");
      return kStatusFailed;
    case viewer::RunEnd::kStartFailed:
      Complain(result.message);
      return kStatusFailed;
    case viewer::RunEnd::kReturnFailed:
      Complain(result.message);
      return result.exit_status == kStatusHostNotStarted ? kStatusHostNotStarted : kStatusFailed;
  }
  return kStatusFailed;
}

}  // namespace

}  // namespace kv::app

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  kv::app::Settings settings;
  try {
    std::error_code error;
    std::filesystem::path current_directory = std::filesystem::current_path(error);
    settings = kv::app::ReadSettings(arguments, kv::app::ReadEnvironment,
                                     error ? std::filesystem::path(".") : current_directory);
  } catch (const kv::app::UsageError& error) {
    kv::app::Complain(error.what());
    std::cerr << "Try 'kvhelp --help' for more information.\n";
    return kv::app::kStatusUsage;
  }
  switch (settings.mode) {
    case kv::app::Mode::kHelp:
      std::cout << kv::app::UsageText();
      return kv::app::kStatusOk;
    case kv::app::Mode::kVersion:
      std::cout << "kvhelp " KV_VERSION "\n";
      return kv::app::kStatusOk;
    default:
      return kv::app::Run(settings, argc > 0 ? argv[0] : "kvhelp");
  }
}
