// The in-process costs of what a page turn does: the pager's choice of lines, the host screen
// composing the page off screen and putting it up, and the frame encoder turning the screen
// that changed into xterm-256color's bytes (its terminfo entry, no terminal needed).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "console/terminal/capabilities.h"
#include "console/terminal/frame_encoder.h"
#include "console/terminal/rendering.h"
#include "console/terminal/terminfo.h"
#include "pc/screen_model.h"
#include "pc/text_console.h"
#include "screen/paged_host_screen.h"
#include "viewer/help_pages.h"

namespace {

using kv::pc::ScreenModel;

// A device that never waits: composing and encoding are measured, not the terminal.
class NoDevice : public kv::pc::ConsoleDevice {
 public:
  std::string ReadKey() override { return {}; }
  void AwaitKey() override {}
  void Hold(int) override {}
  void HideCursor() override {}
};

// Lines like a help text's: words and blanks, a box-drawn frame now and then.
std::vector<std::string> HelpLines(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    std::string line;
    if (i % 9 == 0) {
      line = "\xC9" + std::string(60, '\xCD') + "\xBB";
    } else {
      while (line.size() < 70) line += (i + line.size()) % 3 == 0 ? "ALIN " : "draws lines ";
      line.resize(70);
    }
    lines.push_back(line);
  }
  return lines;
}

// One page as the viewer draws it: the host screen's page with the pager's lines, then the
// legend row as the prompt line clears and writes it.
void ComposePage(kv::screen::PagedHostScreen& host, kv::pc::TextConsole& console,
                 const std::vector<std::string>& lines, const kv::viewer::PageView& view) {
  const kv::screen::HostEntry entry{};
  host.PageBegin(entry, 0);
  int row = view.first_row;
  for (std::int32_t line = view.first_line; line <= view.last_line; ++line) {
    host.PrintAt(entry, lines[static_cast<std::size_t>(line - 1)], static_cast<std::int16_t>(row++),
                 1, 0, 15, 0);
  }
  host.PageEnd(entry, 0);
  console.SetCursor(25, 1);
  console.SetColours(15, 15);
  console.Print(std::string(79, ' '));
  console.SetCursor(25, 1);
  console.SetColours(0, 15);
  console.Print("<ESC>");
  console.SetForeground(15);
  console.Print(" - return to KORVELIN; ");
}

void BM_PagerAdvance(benchmark::State& state) {
  kv::viewer::HelpPager pager(static_cast<std::int16_t>(state.range(0)));
  for (auto _ : state) {
    pager.Advance();
    benchmark::DoNotOptimize(pager.Current());
  }
}
BENCHMARK(BM_PagerAdvance)->Arg(70)->Arg(32752);

void BM_ComposePage(benchmark::State& state) {
  const std::vector<std::string> lines = HelpLines(70);
  ScreenModel screen;
  NoDevice device;
  kv::pc::TextConsole console(screen, device);
  kv::screen::PagedHostScreen host(console);
  kv::viewer::HelpPager pager(70);
  for (auto _ : state) {
    ComposePage(host, console, lines, pager.Current());
    pager.Advance();
    benchmark::DoNotOptimize(screen);
  }
}
BENCHMARK(BM_ComposePage);

// A page change encoded, then the frame after it that changed nothing: state.range(0) says
// which. Bytes per frame are reported with the time.
void BM_EncodeFrame(benchmark::State& state) {
  const kv::terminal::Terminfo terminfo("xterm-256color", -1);
  kv::terminal::TerminalEntry entry(terminfo);  // read as the terminal back end reads it
  const std::vector<std::string> lines = HelpLines(70);
  ScreenModel screen;
  NoDevice device;
  kv::pc::TextConsole console(screen, device);
  kv::screen::PagedHostScreen host(console);
  kv::viewer::HelpPager pager(70);
  kv::terminal::FrameEncoder encoder(
      entry.ForEncoder(), kv::console::ChooseGlyphs(true, [](char32_t) { return 1; }),
      kv::terminal::MakeLookTable(kv::terminal::ColourMode::kRich,
                                  kv::terminal::ColourScheme::kLegible));
  encoder.Forget(25, 80);
  std::string out;
  out.reserve(16384);
  ComposePage(host, console, lines, pager.Current());
  encoder.Encode(screen, out);
  std::size_t bytes = 0;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      state.PauseTiming();
      ComposePage(host, console, lines, pager.Current());
      pager.Advance();
      state.ResumeTiming();
    }
    out.clear();
    encoder.Encode(screen, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes/frame"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EncodeFrame)->ArgName("unchanged")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
