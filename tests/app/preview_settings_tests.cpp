// The settings of previews and screens runs: which options go together, the preview's
// directory and group, the screens' format and keys, and every refusal with its message.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/settings.h"
#include "support/temp_dir.h"

namespace kv::app {
namespace {

namespace fs = std::filesystem;

// Reads settings against a temporary working directory that holds one directory, "set", so
// relative names resolve there and "missing" does not exist.
class PreviewSettings : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(cwd_ / "set"); }
  Settings Read(const std::vector<std::string_view>& arguments,
                std::map<std::string, std::string> environment = {}) {
    // PATH is present in every call, but a value given by the test is kept. The lookup below
    // answers from this map alone, so the real environment cannot change a result.
    environment.try_emplace("PATH", "");
    return ReadSettings(
        arguments,
        [environment](const char* name) -> std::optional<std::string> {
          auto found = environment.find(name);
          // An absent variable gives nullopt, which keeps it distinct from one set to an empty
          // value.
          if (found == environment.end()) return std::nullopt;
          return found->second;
        },
        cwd_.path());
  }
  kv::testing::TempDir cwd_;
};

std::string Shown(const std::vector<std::string_view>& arguments) {
  std::string text = "kvhelp";
  for (std::string_view argument : arguments) text += " " + std::string(argument);
  return text;
}

TEST_F(PreviewSettings, PreviewsAndScreensRuns) {
  // A handover block named in the environment is passed over by a preview, whereas --handover on
  // the command line together with --preview is refused in the next test.
  Settings preview = Read({"--preview", "set", "--group", "14"}, {{"KV_HANDOVER", "ignored"}});
  EXPECT_EQ(preview.mode, Mode::kPreview);
  EXPECT_EQ(preview.preview_directory, cwd_ / "set");
  EXPECT_EQ(preview.demo_group, 14);
  EXPECT_FALSE(preview.host_path.has_value());
  EXPECT_FALSE(preview.screens.has_value());

  Settings screens = Read({"--screens", "ansi", "--keys", " 3<esc>", "--last", "--demo"});
  EXPECT_EQ(screens.mode, Mode::kDemo);
  ASSERT_TRUE(screens.screens.has_value());
  EXPECT_EQ(screens.screens->format, render::ScreenFormat::kAnsi);
  // The seven characters of " 3<esc>" make three keys: the leading blank counts as a key, and
  // <esc> becomes the single byte 1b.
  EXPECT_EQ(screens.screens->keys, (std::vector<std::string>{" ", "3", "\x1b"}));
  EXPECT_TRUE(screens.screens->last_only);

  // The option also takes its value after an equals sign. No "block" exists in the working
  // directory, so reading the settings does not require the file. Without --keys and --last the
  // run has no keys and keeps all its screens.
  Settings on_block = Read({"--screens=html", "--handover", "block"});
  EXPECT_EQ(on_block.mode, Mode::kRun);
  ASSERT_TRUE(on_block.screens.has_value());
  EXPECT_EQ(on_block.screens->format, render::ScreenFormat::kHtml);
  EXPECT_TRUE(on_block.screens->keys.empty());
  EXPECT_FALSE(on_block.screens->last_only);
}

TEST_F(PreviewSettings, RefusesWhatDoesNotGoTogether) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string message;
  };
  // The arguments around each fault are otherwise complete: "--keys a" comes with --demo, for
  // example, so that the missing --screens is the only thing to refuse. In "a<esc" the bracket is
  // character 2, counted from 1. The last case shows that --screens alone does not choose what to
  // run.
  const std::vector<Case> cases = {
      {{"--preview", "set", "--demo"}, "--demo and --preview: give one of them"},
      {{"--preview", "set", "--handover", "b"}, "--preview runs on a handover block of its own"},
      {{"--preview", "set", "--host", "h"}, "--preview starts no host: leave out --host"},
      {{"--preview", ""}, "--preview must name a directory"},
      {{"--preview", "missing"}, "--preview: no such directory or help source: missing"},
      {{"--handover", "b", "--group", "2"}, "--group goes with --demo or --preview"},
      {{"--screens", "pdf", "--demo"}, "--screens must be 'text', 'ansi' or 'html', not 'pdf'"},
      {{"--screens", "text", "--keys", "a<esc", "--demo"},
       "--keys: at character 2: '<' opens a key name that is not closed"},
      {{"--keys", "a", "--demo"}, "--keys goes with --screens"},
      {{"--last", "--handover", "b"}, "--last goes with --screens"},
      {{"--screens", "text"}, "no handover block"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(Shown(test.arguments));
    try {
      Read(test.arguments);
      // Reached only when Read returns; it records the failure and lets the remaining cases run.
      // An exception of another type is not caught here and ends the test as failed.
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
      EXPECT_NE(std::string(error.what()).find(test.message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace kv::app
