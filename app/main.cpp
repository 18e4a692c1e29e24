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

#include "app/exit_status.h"
#include "app/settings.h"
#include "platform/chain.h"
#include "platform/drives.h"
#include "platform/handover_block.h"
#include "platform/io.h"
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

constexpr std::int16_t kDemoDriveSelector = 1;

// The current directory as the run names it: ".", never its full path, so that a directory
// whose path is longer than the system takes in one name still works.
const fs::path kCurrentDirectory = ".";

void Complain(const std::string& message) {
  std::cerr << "kvhelp: " << message << '\n';
}

std::optional<std::string> ReadEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// A run that ends before the viewer starts: the exit status and what to tell the user.
struct Stop {
  int status;
  std::string message;
};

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
    bool written = platform::WriteFully(fd, bytes.data(), bytes.size());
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

// Where the run's help files and handover block are: the current directory and the block the
// host named, or for the demo the installed sample set and a block of the demo's own.
struct RunFiles {
  platform::DriveSettings drives;
  fs::path handover_path;
  std::unique_ptr<DemoBlock> demo_block;
};

RunFiles LocateRunFiles(const Settings& settings, const char* argv0) {
  RunFiles files{.drives = {.current_directory = kCurrentDirectory, .drive_b = settings.drive_b},
                 .handover_path = settings.handover_path,
                 .demo_block = nullptr};
  if (settings.mode != Mode::kDemo) return files;
  std::optional<fs::path> sample = FindSampleHelp(ProgramPath(argv0));
  if (!sample) {
    throw Stop{exit_status::kFailed,
               "the sample help set (KV.HLP and KV.IDX) is not installed next to kvhelp"};
  }
  files.drives.current_directory = *sample;
  try {
    files.demo_block = std::make_unique<DemoBlock>(settings.demo_group);
  } catch (const std::system_error& error) {
    throw Stop{exit_status::kFailed, error.what()};
  }
  files.handover_path = files.demo_block->path();
  return files;
}

platform::HandoverBlock LoadBlock(const fs::path& path) {
  try {
    return platform::HandoverBlock::Load(path);
  } catch (const platform::HandoverError& error) {
    throw Stop{exit_status::kUsage, error.what()};
  }
}

std::unique_ptr<terminal::TerminalDevice> OpenTerminal(const Settings& settings,
                                                       const platform::ScreenModel& screen) {
  try {
    return std::make_unique<terminal::TerminalDevice>(
        screen, terminal::TerminalSettings{.terminal_type = settings.terminal_type,
                                           .no_colour = settings.no_colour});
  } catch (const terminal::TerminalError& error) {
    throw Stop{exit_status::kFailed, error.what()};
  }
}

// How leaving help ends: the demo starts no host; a run starts the host found at start-up, or
// says that there is none once the terminal is given back.
std::unique_ptr<platform::Chain> ChooseChain(const Settings& settings,
                                             terminal::TerminalDevice& device) {
  if (settings.mode == Mode::kDemo) return std::make_unique<platform::RecordingChain>();
  if (settings.host_path) {
    return std::make_unique<platform::ExecChain>(*settings.host_path,
                                                 [&device] { device.Restore(); });
  }
  return std::make_unique<MissingHostChain>(device);
}

// What the user is told about the run's end, on standard error; empty when all went well.
std::string EndMessage(const viewer::RunResult& result) {
  if (result.end == viewer::RunEnd::kInputEnded) {
    return "the terminal's input ended; leaving without returning to the host";
  }
  return result.message;
}

int Run(const Settings& settings, const char* argv0) {
  try {
    RunFiles files = LocateRunFiles(settings, argv0);
    platform::HandoverBlock block = LoadBlock(files.handover_path);
    platform::ScreenModel screen;
    std::unique_ptr<terminal::TerminalDevice> device = OpenTerminal(settings, screen);
    platform::TextConsole console(screen, *device);
    screen::PagedHostScreen host_screen(console);
    platform::Drives drives(files.drives);
    std::unique_ptr<platform::Chain> chain = ChooseChain(settings, *device);

    viewer::RunResult result;
    try {
      result = viewer::RunViewer({.console = console,
                                  .host_screen = host_screen,
                                  .drives = drives,
                                  .block = block,
                                  .chain = *chain,
                                  .pause_ms = settings.pause_ms});
    } catch (const terminal::TerminalSignalled& signalled) {
      device->Restore();
      files.demo_block.reset();
      terminal::EndBySignal(signalled.signal_number());
    } catch (const std::exception& error) {
      device->Restore();
      throw Stop{exit_status::kFailed, error.what()};
    }
    device->Restore();
    if (std::string message = EndMessage(result); !message.empty()) Complain(message);
    return ExitStatusFor(result.end);
  } catch (const Stop& stop) {
    Complain(stop.message);
    return stop.status;
  }
}

}  // namespace

}  // namespace kv::app

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  kv::app::Settings settings;
  try {
    settings =
        kv::app::ReadSettings(arguments, kv::app::ReadEnvironment, kv::app::kCurrentDirectory);
  } catch (const kv::app::UsageError& error) {
    kv::app::Complain(error.what());
    std::cerr << "Try 'kvhelp --help' for more information.\n";
    return kv::app::exit_status::kUsage;
  }
  switch (settings.mode) {
    case kv::app::Mode::kHelp:
      std::cout << kv::app::UsageText();
      return kv::app::exit_status::kDone;
    case kv::app::Mode::kVersion:
      std::cout << "kvhelp " KV_VERSION "\n";
      return kv::app::exit_status::kDone;
    default:
      return kv::app::Run(settings, argc > 0 ? argv[0] : "kvhelp");
  }
}
