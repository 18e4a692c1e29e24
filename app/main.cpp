// kvhelp: the help viewer in a real terminal. Reads the settings, checks the handover block,
// takes over the terminal (painted, or said as plain lines by the linear back end), runs the
// viewer on it, and gives the terminal back on every way out before the host is started,
// before any message, and before a signal ends the process.
// A preview (and the demo) runs on a block held in memory and starts no host; a screens run
// takes no terminal at all: the viewer runs headless and its screens are printed.
// A preview with --watch starts the viewer again on the same terminal at every save of its
// set, with the keys of the current text played back (app/preview_watch.h).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "app/back_end.h"
#include "app/exit_status.h"
#include "app/key_script.h"
#include "app/linear_notes.h"
#include "app/preview_watch.h"
#include "app/settings.h"
#include "app/watch_log.h"
#include "console/linear/linear_device.h"
#include "console/signals.h"
#include "console/terminal/terminal_device.h"
#include "data/drive_selector.h"
#include "data/group_table.h"
#include "helpset/alternatives.h"
#include "helpset/diagnostic_text.h"
#include "helpset/format.h"
#include "helpset/help_set.h"
#include "pc/chain.h"
#include "pc/drives.h"
#include "pc/handover_block.h"
#include "pc/screen_model.h"
#include "pc/text_console.h"
#include "render/screen_render.h"
#include "screen/paged_host_screen.h"
#include "system/io.h"
#include "system/printable.h"
#include "viewer/headless_run.h"
#include "viewer/viewer.h"

#ifndef KV_VERSION
#define KV_VERSION "0"
#endif

namespace kv::app {

namespace {

namespace fs = std::filesystem;

// The current directory as the run names it: ".", never its full path, so that a directory
// whose path is longer than the system takes in one name still works.
const fs::path kCurrentDirectory = ".";

// Messages go through C's standard error: no C++ stream is set up on the way to the screen.
// Every name in them (paths, TERM, options) is shown escaped.
void Complain(const std::string& message) {
  std::string line = "kvhelp: " + system::Printable(message) + "\n";
  std::fputs(line.c_str(), stderr);
}

// Writes `text` as all of standard output, closing it; when that fails, says why and gives
// false.
bool Print(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 &&
      std::fclose(stdout) == 0) {
    return true;
  }
  Complain(std::string("cannot write standard output: ") + std::strerror(errno));
  return false;
}

std::optional<std::string> ReadEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// A run that ends before the viewer starts, or around it: which way it ended (exit_status.h
// gives its status) and what to tell the user.
struct Stop {
  Ending ending;
  std::string message;
};

// Leaving when no host program was found: the terminal is given back and the chain fails.
class MissingHostChain : public pc::Chain {
 public:
  explicit MissingHostChain(pc::ConsoleDevice& device) : device_(device) {}
  void ChainTo(std::string_view program, const fs::path&) override {
    device_.Restore();
    throw pc::ChainFailure("cannot start the host program " + std::string(program) +
                           ": not found in the current directory or on PATH");
  }

 private:
  pc::ConsoleDevice& device_;
};

fs::path ProgramPath(const char* argv0) {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  if (!error) return path;
  return fs::absolute(argv0, error);
}

// Where the run's help files and handover block are: the current directory and the block the
// host named, or for a preview the preview's directory (the installed sample set for the demo)
// and a block of the preview's own, held in memory.
struct RunFiles {
  pc::DriveSettings drives;
  std::optional<fs::path> handover_path;  // none for a preview
  // The pair of a preview of a help source, compiled in memory: the run's drive instead of
  // `drives`' directory.
  std::optional<pc::MemoryDrives::Files> compiled;
  bool source_errors = false;  // the source, as last read, has errors
  // The drives the run reads the help files from.
  std::unique_ptr<pc::DriveSet> OpenDrives() const {
    if (compiled) return std::make_unique<pc::MemoryDrives>(*compiled);
    return std::make_unique<pc::Drives>(drives);
  }
};

// The pair of a help source, compiled in memory (nothing is written) into `files`, translated
// by the PO file `po` where one is given; a source or translation with errors is shown as far
// as it can be read, its errors said first, at their places in the source and the PO file.
void CompilePreviewSource(const fs::path& path, const std::optional<fs::path>& po,
                          RunFiles& files) {
  helpset::CompiledSource compiled;
  const std::string name =
      path == kStandardInput ? std::string(helpset::kStandardInputName) : path.string();
  try {
    compiled = helpset::CompileSourceFile(
        path.string(), po ? std::optional<std::string>(po->string()) : std::nullopt);
  } catch (const system::FileError& error) {
    throw Stop{Ending::kSourceRefused, error.what()};
  }
  files.source_errors = compiled.parsed.HasErrors();
  // On a terminal each with its source line and caret, as kvhc shows them.
  const helpset::DiagnosticStyle style{.show_line = ::isatty(STDERR_FILENO) == 1,
                                       .colours = nullptr};
  for (const helpset::Diagnostic& diagnostic : compiled.parsed.diagnostics) {
    if (diagnostic.severity != helpset::Diagnostic::Severity::kError) continue;
    std::fputs(helpset::ShowDiagnostic(name, diagnostic, style).c_str(), stderr);
  }
  if (files.source_errors) {
    Complain(name + " has errors; the preview shows what can be read of it");
  }
  files.compiled = helpset::MemoryFiles(compiled.files);
}

// After a source was read from standard input, the keys come from the terminal, as less takes
// them when its text comes through a pipe: the controlling terminal becomes standard input.
void KeysFromTheTerminal() {
  system::UniqueFd terminal(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
  if (!terminal || ::dup2(terminal.get(), STDIN_FILENO) < 0) {
    throw Stop{Ending::kTerminalRefused,
               std::string("the help source came on standard input, and the keys have no "
                           "terminal to come from (/dev/tty: ") +
                   std::strerror(errno) + "); --screens with --keys runs without one"};
  }
}

// The sample set in the first of the user's languages that it is installed in: English, the
// set itself, for "en" or where none is; a language given with --lang or KV_LANG must be.
fs::path SampleInLanguage(const Settings& settings, const fs::path& sample) {
  for (const std::string& language : settings.languages) {
    if (language == "en" || language.starts_with("en_")) return sample;
    const fs::path translated = sample / language;
    if (FindCaseBlind(translated, format::kHelpFileName) &&
        FindCaseBlind(translated, format::kIndexFileName)) {
      return translated;
    }
    if (settings.language_given) {
      throw Stop{Ending::kSampleMissing, "the sample help set has no translation into '" +
                                             language + "' (" + translated.string() +
                                             " holds no KV.HLP and KV.IDX)"};
    }
  }
  return sample;
}

bool IsPreview(const Settings& settings) {
  return settings.mode == Mode::kDemo || settings.mode == Mode::kPreview;
}

RunFiles LocateRunFiles(const Settings& settings, const char* argv0) {
  RunFiles files{.drives = {.current_directory = kCurrentDirectory, .drive_b = settings.drive_b},
                 .handover_path = settings.handover_path,
                 .compiled = std::nullopt};
  if (!IsPreview(settings)) return files;
  files.handover_path.reset();
  if (settings.mode == Mode::kPreview) {
    files.drives.current_directory = settings.preview_path;
    if (helpset::IsHelpSource(settings.preview_path)) {
      CompilePreviewSource(settings.preview_path, settings.preview_po, files);
      if (settings.preview_path == kStandardInput && !settings.screens) KeysFromTheTerminal();
    }
    return files;
  }
  std::optional<fs::path> sample = FindSampleHelp(ProgramPath(argv0));
  if (!sample) {
    throw Stop{Ending::kSampleMissing,
               "the sample help set (KV.HLP and KV.IDX) is not installed next to kvhelp"};
  }
  files.drives.current_directory = SampleInLanguage(settings, *sample);
  return files;
}

std::vector<std::uint8_t> PreviewBlockBytes(const Settings& settings) {
  // A preview's block names the current drive, which is the preview's directory.
  return pc::HandoverBlock::Compose(settings.group, data::kCurrentDrive);
}

pc::HandoverBlock LoadBlock(const Settings& settings, const RunFiles& files) {
  try {
    if (!files.handover_path) return pc::HandoverBlock::InMemory(PreviewBlockBytes(settings));
    return pc::HandoverBlock::Load(*files.handover_path);
  } catch (const pc::HandoverError& error) {
    throw Stop{Ending::kBlockRefused, error.what()};
  }
}

// The bytes of the block a screens run reads (only read: the run works on a copy in memory),
// checked as the viewer checks a block.
// "-" is standard input.
std::vector<std::uint8_t> ReadBlockBytes(const fs::path& path) {
  std::vector<std::uint8_t> bytes;
  if (path == kStandardInput) {
    std::string text;
    if (!system::ReadToEnd(STDIN_FILENO, text, pc::handover::kMinimumSize)) {
      throw Stop{Ending::kBlockRefused,
                 std::string("handover block on standard input: ") + std::strerror(errno)};
    }
    text.resize(std::min(text.size(), pc::handover::kMinimumSize));
    bytes.assign(text.begin(), text.end());
  } else {
    try {
      bytes = pc::HandoverBlock::ReadOnly(path).bytes;
    } catch (const pc::HandoverError& error) {
      throw Stop{Ending::kBlockRefused, error.what()};
    }
  }
  if (std::optional<std::string> refusal = pc::HandoverBlock::Refusal(bytes)) {
    throw Stop{Ending::kBlockRefused, "handover block " + path.string() + ": " + *refusal};
  }
  return bytes;
}

// What a screens run on a handover block says about the host it did not start.
std::string HostNote(const Settings& settings, std::string_view program, const fs::path& block) {
  std::string host = settings.host_path ? settings.host_name
                                        : std::string(program) +
                                              " (not found in the current directory or on PATH)";
  return "leaving help would start the host " + host + " on " + block.string() +
         " with ReturnFlag 1; this screens run wrote nothing into the block and started nothing";
}

// The status of a run that ended with `status`: a preview of a source with errors, shown as
// far as it could be read, ends with that status where it is the higher.
int WithSourceErrors(int status, const RunFiles& files, RunKind kind) {
  return files.source_errors ? std::max(status, ExitStatusFor(Ending::kSourceErrors, kind))
                             : status;
}

// Writes `text` to standard output; a write that fails ends the screens run.
void WriteScreens(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    throw Stop{Ending::kOutputFailed, "cannot write the screens to standard output"};
  }
}

// The viewer headless on the keys of --keys; every screen it waited at goes to standard output
// as it is reached (with --last, only the final one is kept until the run ends).
int RunScreens(const Settings& settings, const RunFiles& files) {
  const ScreensSettings& screens = *settings.screens;
  std::vector<std::uint8_t> bytes =
      files.handover_path ? ReadBlockBytes(*files.handover_path) : PreviewBlockBytes(settings);
  std::string title = files.handover_path
                          ? "kvhelp screens of the handover block " + files.handover_path->string()
                          : "kvhelp screens of the help set " +
                                std::string(files.compiled ? "of " : "in ") +
                                files.drives.current_directory.string() + ", group " +
                                std::to_string(settings.group);
  std::optional<pc::ScreenModel> last;
  std::size_t reached = 0;  // the screens reached so far
  std::size_t written = 0;
  // The name of the key that led to the screen reached after `screens_before` others.
  auto key_before = [&](std::size_t screens_before) {
    return screens_before > 0 && screens_before <= screens.keys.size()
               ? KeyName(screens.keys[screens_before - 1])
               : std::string();
  };
  std::string last_key;
  std::string part;  // each screen's part, in one buffer reused from screen to screen
  auto at_wait = [&](const pc::ScreenModel& screen) {
    const std::string key = key_before(reached++);
    if (screens.last_only) {
      last = screen;
      last_key = key;
      return;
    }
    if (written == 0) WriteScreens(render::ScreensDocumentHead(screens.format, title));
    part.clear();
    render::AppendScreensDocumentPart(part, screen, screens.format, written++, key);
    WriteScreens(part);
  };
  viewer::HeadlessOutcome outcome;
  std::unique_ptr<pc::DriveSet> drives = files.OpenDrives();
  try {
    outcome = viewer::RunHeadless(
        {.block = std::move(bytes), .keys = screens.keys, .pause_ms = settings.pause_ms}, *drives,
        at_wait);
  } catch (const pc::HandoverError& error) {
    throw Stop{Ending::kBlockRefused, error.what()};
  }
  if (written == 0) WriteScreens(render::ScreensDocumentHead(screens.format, title));
  if (last) WriteScreens(render::ScreensDocumentPart(*last, screens.format, 0, last_key));
  WriteScreens(render::ScreensDocumentFoot(screens.format));
  if (std::fflush(stdout) != 0) {
    throw Stop{Ending::kOutputFailed, "cannot write the screens to standard output"};
  }
  if (files.handover_path && outcome.host_program) {
    Complain(HostNote(settings, *outcome.host_program, *files.handover_path));
  }
  if (outcome.result.end != viewer::RunEnd::kInputEnded && !outcome.result.message.empty()) {
    Complain(outcome.result.message);
  }
  return WithSourceErrors(ExitStatusFor(outcome.result.end, RunKind::kScreens), files,
                          RunKind::kScreens);
}

// The terminal, or the linear back end where it was asked for or the terminal cannot move the
// cursor.
// With `reload_fd`, a key wait that sees it ready ends the run with ReloadRequested.
std::unique_ptr<pc::ConsoleDevice> OpenConsole(const Settings& settings,
                                               const pc::ScreenModel& screen, int reload_fd) {
  // The entry read to choose the back end is the one the terminal draws with: read once.
  std::shared_ptr<const terminal::Terminfo> terminfo;
  const BackEndChoice choice = ChooseBackEnd(settings.linear, settings.terminal_type,
                                             ProbeTerminalType(settings.terminal_type, &terminfo));
  if (!choice.notice.empty()) Complain(choice.notice);
  try {
    if (choice.back_end == BackEnd::kLinear) {
      return std::make_unique<linear::LinearDevice>(
          screen, linear::LinearSettings{.unicode_glyphs = settings.unicode_glyphs,
                                         .reload_fd = reload_fd,
                                         .columns = settings.columns});
    }
    return std::make_unique<terminal::TerminalDevice>(
        screen, terminal::TerminalSettings{.terminal_type = settings.terminal_type,
                                           .no_colour = settings.no_colour,
                                           .colour_scheme = settings.colour_scheme,
                                           .unicode_glyphs = settings.unicode_glyphs,
                                           .reload_fd = reload_fd,
                                           .terminfo = std::move(terminfo)});
  } catch (const terminal::TerminalError& error) {
    throw Stop{Ending::kTerminalRefused, TerminalRefusal(error.what(), error.not_a_terminal())};
  } catch (const std::runtime_error& error) {  // the signals not caught
    throw Stop{Ending::kTerminalRefused, error.what()};
  }
}

// How leaving help ends: a preview starts no host; a run starts the host found at start-up, or
// says that there is none once the terminal is given back.
std::unique_ptr<pc::Chain> ChooseChain(const Settings& settings, pc::ConsoleDevice& device) {
  if (IsPreview(settings)) return std::make_unique<pc::RecordingChain>();
  if (settings.host_path) {
    return std::make_unique<pc::ExecChain>(*settings.host_path, settings.host_name,
                                           [&device] { device.Restore(); });
  }
  return std::make_unique<MissingHostChain>(device);
}

// What the user is told about the run's end, on standard error; empty when all went well.
std::string EndMessage(const viewer::RunResult& result) {
  if (result.end == viewer::RunEnd::kInputEnded) {
    // The back end says what ended: the terminal's input, a file of keys, an output gone.
    return (result.message.empty() ? std::string("the input ended") : result.message) +
           "; leaving without returning to the host";
  }
  return result.message;
}

// A preview of a group that has no help: the viewer would return to the host at once, before it
// shows anything, so the preview says so and ends.
std::optional<std::string> NothingToPreview(const Settings& settings) {
  if (!IsPreview(settings) || !data::ReturnsToHostAtOnce(settings.group)) return std::nullopt;
  return "group " + std::to_string(settings.group) +
         " goes straight back to the host: the viewer shows no help for it";
}

// The words of the drawings of the help set the run reads (KV.ALT beside KV.HLP, on the drive
// the block names), those whose drawings KV.HLP still holds; what is wrong with the file is said
// once on standard error (again only when it changes, in a watch).
std::vector<helpset::TextAlternative> LinearAlternatives(const pc::DriveSet& drives,
                                                         const pc::HandoverBlock& block,
                                                         std::string& said_fault) {
  const bool drive_b = block.Word(pc::handover::kDriveSelector) == data::kDriveB;
  helpset::ReadAlternativesResult read = helpset::ReadAlternatives(drives, drive_b ? "B:" : "");
  if (!read.fault.empty() && read.fault != said_fault) {
    Complain(read.fault + "; linear mode says those drawings as they are");
  }
  said_fault = read.fault;
  return std::move(read.alternatives);
}

// A watched preview after its set changed: the new pair in `files`, or, when it does not build
// or cannot be read, the set left as it was and the reason in `failure` and the log.
void ReadChangedSet(PreviewWatch& watch, const fs::path& given, WatchLog& log, int save,
                    RunFiles& files, std::vector<std::string>& failure) {
  const PreviewNews news = watch.TakeChanges(0);
  if (!news.gone.empty()) {
    std::vector<std::string> gone;
    for (const fs::path& file : news.gone) {
      gone.push_back("kvhelp: " + file.string() +
                     " is gone; the preview shows it again as soon as it is back");
    }
    log.Add(save, gone, true);
    failure = std::move(gone);
  }
  if (!news.changed) return;  // a change beside the set: the same texts
  std::vector<std::string> lines;
  try {
    LoadedSet loaded = watch.Load();
    lines = std::move(loaded.diagnostics);
    if (loaded.files) {
      files.compiled = std::move(*loaded.files);
      files.source_errors = false;
      failure.clear();
      lines.push_back("kvhelp: " + given.string() + " shown anew");
      log.Add(save, lines, false);
      return;
    }
    lines.push_back("kvhelp: " + given.string() +
                    " has errors; the preview still shows the texts as they were");
  } catch (const system::FileError& error) {
    lines.push_back("kvhelp: " + std::string(error.what()) +
                    "; the preview still shows the texts as they were");
  }
  log.Add(save, lines, true);
  failure = std::move(lines);
}

int Run(const Settings& settings, const char* argv0) {
  try {
    if (std::optional<std::string> note = NothingToPreview(settings)) {
      Complain(*note);
      return ExitStatusFor(Ending::kInformed, RunKind::kTerminal);
    }
    RunFiles files = LocateRunFiles(settings, argv0);
    if (settings.screens) return RunScreens(settings, files);
    std::optional<PreviewWatch> watch;
    std::optional<WatchLog> log;
    if (settings.watch) {
      try {
        watch.emplace(settings.preview_path, settings.preview_po);
        // A directory's pair is read into memory as it settles, as after every change.
        if (!files.compiled) files.compiled = watch->Load().files;
      } catch (const system::FileError& error) {
        throw Stop{Ending::kSourceRefused, error.what()};
      }
      std::vector<fs::path> inputs = {settings.preview_path};
      if (settings.preview_po) inputs.push_back(*settings.preview_po);
      if (!helpset::IsHelpSource(settings.preview_path)) {
        const helpset::HelpPairPaths pair = helpset::FindHelpPair(settings.preview_path);
        inputs.insert(inputs.end(), {pair.help, pair.index});
      }
      try {
        log.emplace(settings.watch_log, inputs, ReadEnvironment);
      } catch (const system::FileError& error) {
        throw Stop{Ending::kRunFailed, error.what()};
      }
    }
    std::optional<pc::HandoverBlock> block(LoadBlock(settings, files));
    pc::ScreenModel screen;
    std::unique_ptr<pc::ConsoleDevice> device =
        OpenConsole(settings, screen, watch ? watch->fd() : -1);
    ReplayingDevice replaying(*device);
    std::unique_ptr<pc::Chain> chain = ChooseChain(settings, *device);
    std::vector<std::string> failure;  // why the last change of a watched set was not shown
    std::string said_fault;            // what was last said about the set's KV.ALT
    int saves = 0;                     // the changes of a watched set, counted from 1
    auto* terminal = dynamic_cast<terminal::TerminalDevice*>(device.get());
    if (log) {
      const std::string watching = "watching " + settings.preview_path.string();
      log->Add(0, {"kvhelp: " + watching}, false);
      // The screen would cover the log's name at once: only linear mode says it now, the
      // full screen at the end, and only where the log stays.
      if (terminal == nullptr) {
        Complain(watching + "; the diagnostics of every save go to " + log->path().string());
      }
    }

    viewer::RunResult result;
    for (;;) {
      // A run again after a change starts as the first did: a blank screen, a fresh block.
      if (!block) {
        screen = pc::ScreenModel();
        block.emplace(LoadBlock(settings, files));
      }
      pc::TextConsole console(screen, replaying);
      screen::PagedHostScreen host_screen(console);
      std::unique_ptr<pc::DriveSet> drives = files.OpenDrives();
      // Linear mode says where the user is and the words of the drawings.
      std::optional<LinearNotes> notes;
      if (auto* linear_device = dynamic_cast<linear::LinearDevice*>(device.get())) {
        notes.emplace(*linear_device, LinearAlternatives(*drives, *block, said_fault));
      }
      try {
        result = viewer::RunViewer({.console = console,
                                    .host_screen = host_screen,
                                    .drives = *drives,
                                    .block = *block,
                                    .chain = *chain,
                                    .pause_ms = settings.pause_ms,
                                    .showing = notes ? &*notes : nullptr});
        break;
      } catch (const console::ReloadRequested&) {
        const bool failed_before = !failure.empty();
        ReadChangedSet(*watch, settings.preview_path, *log, ++saves, files, failure);
        // A save that is not shown rings the bell once (and says so in the window's title)
        // without touching the screen; the log says why.
        const std::string name = settings.preview_path.filename().string();
        if (terminal != nullptr && !failure.empty()) {
          terminal->Notify("kvhelp: save " + std::to_string(saves) + " of " + name + " not shown",
                           true);
        } else if (terminal != nullptr && failed_before) {
          terminal->Notify("kvhelp: " + name + " shown anew", false);
        }
        replaying.ReplayCurrentText();
        block.reset();
      } catch (const console::TerminalSignalled& signalled) {
        device->Restore();
        console::EndBySignal(signalled.signal_number());
      } catch (const std::exception& error) {
        device->Restore();
        throw Stop{Ending::kRunFailed, error.what()};
      }
    }
    device->Restore();
    for (const std::string& line : failure) {
      std::fprintf(stderr, "%s\n", system::Printable(line).c_str());
    }
    if (log && log->write_failed() != 0) {
      Complain("cannot write the log " + log->path().string() + ": " +
               std::strerror(log->write_failed()));
    }
    if (std::string message = EndMessage(result); !message.empty()) Complain(message);
    const int status =
        WithSourceErrors(ExitStatusFor(result.end, RunKind::kTerminal), files, RunKind::kTerminal);
    if (log && log->Finish(status == 0 && failure.empty()) && !settings.watch_log &&
        terminal != nullptr) {
      Complain("the diagnostics of every save are in " + log->path().string());
    }
    return status;
  } catch (const Stop& stop) {
    Complain(stop.message);
    return ExitStatusFor(stop.ending, settings.screens ? RunKind::kScreens : RunKind::kTerminal);
  }
}

}  // namespace

}  // namespace kv::app

int main(int argc, char** argv) {
  // Only the character type matters: whether the terminal speaks UTF-8, and glyph widths.
  std::setlocale(LC_CTYPE, "");
  kv::system::HoldClosedStandardDescriptors();
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  kv::app::Settings settings;
  try {
    settings =
        kv::app::ReadSettings(arguments, kv::app::ReadEnvironment, kv::app::kCurrentDirectory);
  } catch (const kv::app::UsageError& error) {
    kv::app::Complain(error.what());
    std::fputs("Try 'kvhelp --help'.\n", stderr);
    return kv::app::ExitStatusFor(kv::app::Ending::kUsageRefused, kv::app::RunKind::kTerminal);
  }
  switch (settings.mode) {
    case kv::app::Mode::kHelp:
    case kv::app::Mode::kVersion:
    case kv::app::Mode::kOptionTable: {
      const bool printed = kv::app::Print(
          settings.mode == kv::app::Mode::kHelp      ? kv::app::UsageText()
          : settings.mode == kv::app::Mode::kVersion ? std::string("kvhelp " KV_VERSION "\n")
                                                     : kv::app::OptionTableText());
      return kv::app::ExitStatusFor(
          printed ? kv::app::Ending::kInformed : kv::app::Ending::kOutputFailed,
          kv::app::RunKind::kTerminal);
    }
    default:
      return kv::app::Run(settings, argc > 0 ? argv[0] : "kvhelp");
  }
}
