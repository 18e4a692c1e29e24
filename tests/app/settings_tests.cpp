// kvhelp's settings: an option beats its variable, which beats the default; every value is
// checked, and a refused one names the option or variable it came from; the host program is
// looked for in the current directory before PATH; previews and screens runs and what goes
// together with them.
#include "app/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kv::app {
namespace {

namespace fs = std::filesystem;

using Environment = std::map<std::string, std::string>;

// The returned function holds its own copy of the map, so it stays usable after the caller's is
// gone. A variable that is absent gives nullopt and one set to nothing gives an empty string; the
// tests rely on that difference, as an empty KV_DRIVE_B is refused while an absent one is not.
EnvironmentLookup LookUpIn(const Environment& environment) {
  return [environment](const char* name) -> std::optional<std::string> {
    auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  };
}

// Writes a case as a command line followed by its variables, for the trace of a failing row.
std::string Shown(const std::vector<std::string_view>& arguments, const Environment& environment) {
  std::string text = "kvhelp";
  for (std::string_view argument : arguments) text += " " + std::string(argument);
  for (const auto& [name, value] : environment) text += " with " + name + "=" + value;
  return text;
}

// Owner permissions replace whatever the file was created with, because a host must be executable
// to be accepted. The script is never run by these tests.
void MakeProgram(const fs::path& path) {
  kv::testing::WriteFile(path, "#!/bin/sh\n");
  fs::permissions(path, fs::perms::owner_all);
}

// Runs ReadSettings with a temporary directory as the current one and a map as the environment.
// GoogleTest builds a new fixture for each test, so files removed or added by one test do not show
// in another.
class SettingsTest : public ::testing::Test {
 protected:
  // KV3.EXE is what the search finds when no host is named; other-host is there to be chosen with
  // --host or KV_HOST.
  void SetUp() override {
    MakeProgram(cwd_ / "KV3.EXE");
    MakeProgram(cwd_ / "other-host");
  }
  Settings Read(const std::vector<std::string_view>& arguments, Environment environment = {}) {
    // PATH is empty unless the case sets it, and try_emplace leaves a given one alone. The search
    // therefore never depends on the programs installed on the machine.
    environment.try_emplace("PATH", "");
    return ReadSettings(arguments, LookUpIn(environment), cwd_.path());
  }
  kv::testing::TempDir cwd_;
};

// Each setting is tried from its option, from its variable and, where both are given, with
// different values, so that a wrong order of precedence shows up as the wrong value.
TEST_F(SettingsTest, AnOptionBeatsItsVariableWhichBeatsTheDefault) {
  constexpr terminal::ColourScheme kPc = terminal::ColourScheme::kPc;
  struct Case {
    std::vector<std::string_view> arguments;
    Environment environment;
    std::string handover;
    std::string host;  // the file name of the host found
    std::optional<std::string> drive_b;
    int pause_ms;
    // Rows that leave the scheme out expect the legible one, so those rows also check the default.
    terminal::ColourScheme colour_scheme = terminal::ColourScheme::kLegible;
  };
  // Some rows write the default pause as the constant and some as 1500, so a changed constant
  // fails here. The pauses 0 and 60000 are the two ends of the accepted range.
  const std::vector<Case> cases = {
      {{"--handover", "a"}, {}, "a", "KV3.EXE", std::nullopt, viewer::kDefaultPauseMs},
      {{}, {{"KV_HANDOVER", "b"}}, "b", "KV3.EXE", std::nullopt, viewer::kDefaultPauseMs},
      {{"--handover=a"}, {{"KV_HANDOVER", "b"}}, "a", "KV3.EXE", std::nullopt, 1500},
      {{"--handover", "a", "--host", "./other-host"},
       {{"KV_HOST", "./KV3.EXE"}},
       "a",
       "other-host",
       std::nullopt,
       1500},
      {{"--handover", "a"}, {{"KV_HOST", "./other-host"}}, "a", "other-host", std::nullopt, 1500},
      {{"--handover", "a", "--drive-b", "/x"}, {{"KV_DRIVE_B", "/y"}}, "a", "KV3.EXE", "/x", 1500},
      {{"--handover", "a"}, {{"KV_DRIVE_B", "/y"}}, "a", "KV3.EXE", "/y", 1500},
      {{"--handover", "a", "--pause-ms", "0"}, {{"KV_PAUSE_MS", "700"}}, "a", "KV3.EXE", {}, 0},
      {{"--handover", "a"}, {{"KV_PAUSE_MS", "60000"}}, "a", "KV3.EXE", std::nullopt, 60000},
      {{"--handover", "a", "--colors", "pc"}, {}, "a", "KV3.EXE", {}, 1500, kPc},
      {{"--handover", "a"}, {{"KV_COLORS", "pc"}}, "a", "KV3.EXE", {}, 1500, kPc},
      {{"--handover", "a", "--colors=legible"}, {{"KV_COLORS", "pc"}}, "a", "KV3.EXE", {}, 1500},
      {{"--handover=a", "--colors=pc"}, {{"KV_COLORS", "legible"}}, "a", "KV3.EXE", {}, 1500, kPc},
      // Options in any order, shortened while unique, the value joined or not; -- ends them.
      {{"--pause=0", "--col", "pc", "--hando", "a", "--"}, {}, "a", "KV3.EXE", {}, 0, kPc},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(Shown(test.arguments, test.environment));
    Settings settings = Read(test.arguments, test.environment);
    EXPECT_EQ(settings.mode, Mode::kRun);
    EXPECT_EQ(settings.handover_path, test.handover);
    // The path is dereferenced next, so a host that was not found has to end the test here.
    ASSERT_TRUE(settings.host_path.has_value());
    // Only the file name is compared, since the directory is a temporary one that differs from run
    // to run.
    EXPECT_EQ(settings.host_path->filename(), test.host);
    // With "-" standing for no directory, a drive that was set when none is expected, or the
    // reverse, fails as a plain comparison of two values.
    EXPECT_EQ(settings.drive_b.value_or("-"), test.drive_b.value_or("-"));
    EXPECT_EQ(settings.pause_ms, test.pause_ms);
    EXPECT_EQ(settings.colour_scheme, test.colour_scheme);
  }
}

// The expected text is looked for inside the message, so a row may give only the part that
// matters, usually the option or variable at fault and the refused value.
TEST_F(SettingsTest, RefusesEveryBadValueNamingWhereItCameFrom) {
  struct Case {
    std::vector<std::string_view> arguments;
    Environment environment;
    std::string message;
  };
  // Several rows sit on an edge. 60001 is one past the longest pause, and 0 and 19 lie just
  // outside the groups 1 to 18. --d could begin both --drive-b and --demo. After -- even --linear
  // counts as an operand. An empty KV_HANDOVER counts as none given, but an empty KV_DRIVE_B or
  // KV_COLORS is a bad value.
  const std::vector<Case> cases = {
      {{"--bogus"}, {}, "unknown option '--bogus'"},
      {{"stray"}, {}, "extra operand 'stray'"},
      {{"--demo", "--", "--linear"}, {}, "extra operand '--linear'"},
      {{"--handover", "a", "--pause-ms"}, {}, "--pause-ms needs a value"},
      {{"--handover", "a", "--linear=1"}, {}, "--linear takes no value"},
      {{"--handover", "a", "--d", "x"}, {}, "option '--d' is ambiguous: --drive-b or --demo"},
      {{}, {}, "no handover block: give --handover FILE or set KV_HANDOVER (or try --demo)"},
      {{}, {{"KV_HANDOVER", ""}}, "no handover block"},
      {{"--handover"}, {}, "--handover needs a value"},
      {{"--handover", "a", "--handover", "b"}, {}, "--handover is given twice"},
      {{"--handover", "a", "--pause-ms", "fast"},
       {},
       "--pause-ms must be a whole number from 0 to 60000, not 'fast'"},
      {{"--handover", "a", "--pause-ms=60001"}, {}, "not '60001'"},
      {{"--handover", "a", "--pause-ms", "-1"}, {}, "not '-1'"},
      {{"--handover", "a"}, {{"KV_PAUSE_MS", "1e3"}}, "KV_PAUSE_MS must be a whole number"},
      {{"--handover", "a", "--host", ""}, {}, "--host must name a program"},
      {{"--handover", "a", "--host", "./no-such"}, {}, "--host: no such program: ./no-such"},
      {{"--handover", "a"}, {{"KV_HOST", "no-such"}}, "KV_HOST: no program no-such found on PATH"},
      {{"--handover", "a", "--drive-b", ""}, {}, "--drive-b must name a directory"},
      {{"--handover", "a"}, {{"KV_DRIVE_B", ""}}, "KV_DRIVE_B must name a directory"},
      {{"--handover", "a", "--group", "3"}, {}, "--group goes with --demo"},
      {{"--demo", "--group", "0"}, {}, "--group must be a whole number from 1 to 18, not '0'"},
      {{"--preview", ".", "--group", "19"}, {}, "--group must be a whole number from 1 to 18"},
      {{"--demo", "--handover", "a"}, {}, "leave out --handover"},
      {{"--demo", "--host", "./KV3.EXE"}, {}, "--demo starts no host: leave out --host"},
      {{"--handover", "a", "--colors", "vga"}, {}, "--colors must be 'legible' or 'pc', not 'vga'"},
      {{"--handover", "a", "--colors", "PC"}, {}, "--colors must be 'legible' or 'pc', not 'PC'"},
      {{"--handover", "a", "--colors"}, {}, "--colors needs a value"},
      {{"--demo", "--colors=pc", "--colors=pc"}, {}, "--colors is given twice"},
      {{"--handover", "a"}, {{"KV_COLORS", ""}}, "KV_COLORS must be 'legible' or 'pc', not ''"},
      {{"--handover", "a"}, {{"KV_LINEAR", "yes"}}, "KV_LINEAR must be 1 or 0, not 'yes'"},
      {{"--demo", "--glyphs", "braille"}, {}, "--glyphs must be 'ascii' or 'utf8', not 'braille'"},
      {{"--demo"}, {{"KV_GLYPHS", "UTF-8"}}, "KV_GLYPHS must be 'ascii' or 'utf8', not 'UTF-8'"},
      {{"--screens", "text", "--demo", "--linear"}, {}, "leave out --linear"},
      {{"--handover", "-"}, {}, "--handover -: kvhelp writes ReturnFlag back into the block"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(Shown(test.arguments, test.environment));
    try {
      Read(test.arguments, test.environment);
      // Reached only when Read returned without throwing. An exception of another type is not
      // caught here, and GoogleTest reports it as a failure.
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
      EXPECT_NE(std::string(error.what()).find(test.message), std::string::npos) << error.what();
    }
  }
}

// Both directories hold a program that matches the default name only when case is ignored. The
// test then takes candidates away one at a time: first the current directory wins, then PATH is
// used, and finally nothing is found.
TEST_F(SettingsTest, TheHostIsLookedForInTheCurrentDirectoryBeforePath) {
  kv::testing::TempDir elsewhere;
  // The fixture's upper-case file has to go first, or it would be a second match beside kv3.exe.
  fs::remove(cwd_ / "KV3.EXE");
  MakeProgram(cwd_ / "kv3.exe");
  MakeProgram(elsewhere / "Kv3.Exe");
  Settings settings = Read({"--handover", "a"}, {{"PATH", elsewhere.path().string()}});
  ASSERT_TRUE(settings.host_path.has_value());
  EXPECT_EQ(*settings.host_path, cwd_ / "kv3.exe");
  EXPECT_EQ(settings.host_name, (cwd_ / "kv3.exe").string());

  fs::remove(cwd_ / "kv3.exe");
  // A directory on PATH that does not exist is passed over, and the search goes on to the next
  // one.
  settings = Read({"--handover", "a"}, {{"PATH", "/nowhere:" + elsewhere.path().string()}});
  ASSERT_TRUE(settings.host_path.has_value());
  EXPECT_EQ(*settings.host_path, elsewhere / "Kv3.Exe");

  // Not finding the default host leaves host_path empty and throws nothing, whereas a host named
  // by --host or KV_HOST that cannot be found is refused at once.
  settings = Read({"--handover", "a"}, {{"PATH", "/nowhere"}});
  EXPECT_FALSE(settings.host_path.has_value());  // reported when the user leaves help
}

TEST_F(SettingsTest, HelpVersionDemoAndTheTerminalsOwnVariables) {
  EXPECT_EQ(Read({"--help"}).mode, Mode::kHelp);
  EXPECT_EQ(Read({"--version"}).mode, Mode::kVersion);
  Settings demo = Read({"--demo", "--group", "14"});
  EXPECT_EQ(demo.mode, Mode::kDemo);
  EXPECT_EQ(demo.group, 14);
  // KV3.EXE is in the current directory, yet the demo has no host path, because it starts no host.
  EXPECT_FALSE(demo.host_path.has_value());
  Settings run = Read({"--handover", "a"}, {{"NO_COLOR", "1"}, {"TERM", "xterm"}});
  EXPECT_TRUE(run.no_colour);
  EXPECT_EQ(run.terminal_type, "xterm");
  // An empty NO_COLOR counts as not set.
  EXPECT_FALSE(Read({"--handover", "a"}, {{"NO_COLOR", ""}}).no_colour);
  Settings pc_without_colour = Read({"--demo", "--colors", "pc"}, {{"NO_COLOR", "1"}});
  EXPECT_TRUE(pc_without_colour.no_colour);  // both handed down: the terminal lets NO_COLOR win
  EXPECT_EQ(pc_without_colour.colour_scheme, terminal::ColourScheme::kPc);

  EXPECT_FALSE(Read({"--demo"}).linear);
  EXPECT_TRUE(Read({"--demo", "--linear"}).linear);
  // The option wins over a variable that says the opposite, and an empty KV_LINEAR below means off
  // and is not refused.
  EXPECT_TRUE(Read({"--demo", "--linear"}, {{"KV_LINEAR", "0"}}).linear);
  EXPECT_TRUE(Read({"--demo"}, {{"KV_LINEAR", "1"}}).linear);
  EXPECT_FALSE(Read({"--demo"}, {{"KV_LINEAR", ""}}).linear);
  // The glyphs: by the locale unless asked for; the width linear mode wraps a pipe to.
  EXPECT_EQ(Read({"--demo"}).unicode_glyphs, std::nullopt);
  // The setting has three states: true, false, and no value when neither the option nor the
  // variable is given. Comparing with false therefore also proves that a choice was recorded.
  EXPECT_EQ(Read({"--demo", "--glyphs", "ascii"}, {{"KV_GLYPHS", "utf8"}}).unicode_glyphs, false);
  EXPECT_EQ(Read({"--demo"}, {{"KV_GLYPHS", "utf8"}}).unicode_glyphs, true);
  EXPECT_EQ(Read({"--demo"}, {{"COLUMNS", "40"}}).columns, 40);
  // COLUMNS is not one of kvhelp's own variables, so a value that is no number is not refused; it
  // gives 0, the same as when it is absent.
  EXPECT_EQ(Read({"--demo"}, {{"COLUMNS", "wide"}}).columns, 0);
  EXPECT_EQ(Read({"--demo"}).columns, 0);
  // A screens run takes no terminal; a KV_LINEAR set for every program does not stop it.
  EXPECT_TRUE(Read({"--screens", "text", "--demo"}, {{"KV_LINEAR", "1"}}).screens.has_value());
  // A screens run only reads the block: standard input will do.
  EXPECT_EQ(Read({"--screens", "text", "--handover", "-"}).handover_path, "-");
}

// Each kind of file is tried at the same path, once named by the option and once by the variable,
// and the refusal must differ only in the source it begins with.
TEST_F(SettingsTest, AHostGivenAsAPathMustBeAProgramThatCanBeStarted) {
  struct Case {
    std::string what;
    std::function<void(const fs::path&)> make;
    std::string refusal;  // empty: accepted
  };
  // Links are followed: one to an executable is accepted, and one whose target is gone is reported
  // like a missing file.
  const std::vector<Case> cases = {
      {.what = "an executable file", .make = MakeProgram, .refusal = ""},
      {.what = "a file without execute permission",
       .make =
           [](const fs::path& path) {
             // The same contents as a good host but with mode 0600, so only the missing execute
             // permission can be the reason for the refusal.
             kv::testing::WriteFile(path, "#!/bin/sh\n");
             fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
           },
       .refusal = ": not executable: ./host"},
      {.what = "a directory",
       .make = [](const fs::path& path) { fs::create_directory(path); },
       .refusal = ": not a program: ./host"},
      {.what = "nothing", .make = [](const fs::path&) {}, .refusal = ": no such program: ./host"},
      {.what = "a link to an executable file",
       .make = [&](const fs::path& path) { fs::create_symlink(cwd_ / "other-host", path); },
       .refusal = ""},
      {.what = "a dangling link",
       .make = [&](const fs::path& path) { fs::create_symlink(cwd_ / "gone", path); },
       .refusal = ": no such program: ./host"},
  };
  for (const Case& test : cases) {
    for (bool as_option : {true, false}) {
      SCOPED_TRACE(test.what + (as_option ? ", given as --host" : ", given in KV_HOST"));
      std::error_code ignored;
      // Clears what the previous round made, whether a file, a directory or a link. Removing a
      // link leaves its target, so other-host is still there for the next round.
      fs::remove_all(cwd_ / "host", ignored);
      test.make(cwd_ / "host");
      const std::string source = as_option ? "--host" : "KV_HOST";
      try {
        Settings settings = as_option ? Read({"--handover", "a", "--host", "./host"})
                                      : Read({"--handover", "a"}, {{"KV_HOST", "./host"}});
        // An accepted host is right only where no refusal was expected; otherwise this line fails
        // and prints the refusal that should have come.
        EXPECT_EQ(test.refusal, "") << "accepted";
        // Paths compare element by element, so the "." has to be present: the path is the current
        // directory joined with the words as given, neither normalised nor resolved through a
        // link.
        EXPECT_EQ(settings.host_path, cwd_ / "./host");
        EXPECT_EQ(settings.host_name, "./host");  // messages name it as given
      } catch (const UsageError& error) {
        // The whole message is compared, for example "KV_HOST: not executable: ./host".
        EXPECT_EQ(error.what(), source + test.refusal);
      }
    }
  }
}

// The settings of previews and screens runs: which options go together, the preview's
// directory and group, the screens' format and keys, and every refusal with its message.
class PreviewSettings : public ::testing::Test {
 protected:
  // The directory stays empty: reading the settings needs it to exist but does not ask for a help
  // set in it.
  void SetUp() override { fs::create_directory(cwd_ / "set"); }
  Settings Read(const std::vector<std::string_view>& arguments,
                std::map<std::string, std::string> environment = {}) {
    // As in the other fixture, the machine's own PATH stays out of the result.
    environment.try_emplace("PATH", "");
    return ReadSettings(
        arguments,
        [environment](const char* name) -> std::optional<std::string> {
          auto found = environment.find(name);
          if (found == environment.end()) return std::nullopt;
          return found->second;
        },
        cwd_.path());
  }
  kv::testing::TempDir cwd_;
};

// This overload leaves the environment out, so rows that differ only in their variables have the
// same trace text.
std::string Shown(const std::vector<std::string_view>& arguments) {
  std::string text = "kvhelp";
  for (std::string_view argument : arguments) text += " " + std::string(argument);
  return text;
}

// A KV_HANDOVER left in the environment does not disturb a preview, although the option --handover
// beside --preview is refused in the next test.
TEST_F(PreviewSettings, PreviewsAndScreensRuns) {
  Settings preview = Read({"--preview", "set", "--group", "14"}, {{"KV_HANDOVER", "ignored"}});
  EXPECT_EQ(preview.mode, Mode::kPreview);
  EXPECT_EQ(preview.preview_path, cwd_ / "set");
  EXPECT_EQ(preview.group, 14);
  EXPECT_FALSE(preview.host_path.has_value());
  EXPECT_FALSE(preview.screens.has_value());

  // The keys are parsed while the settings are read: " 3<esc>" becomes a blank, a 3 and the escape
  // byte. --screens changes how the run is shown and not its mode, which is still the demo's.
  Settings screens = Read({"--screens", "ansi", "--keys", " 3<esc>", "--last", "--demo"});
  EXPECT_EQ(screens.mode, Mode::kDemo);
  ASSERT_TRUE(screens.screens.has_value());
  EXPECT_EQ(screens.screens->format, render::ScreenFormat::kAnsi);
  EXPECT_EQ(screens.screens->keys, (std::vector<std::string>{" ", "3", "\x1b"}));
  EXPECT_TRUE(screens.screens->last_only);

  // With a handover block the mode stays kRun. The key list is empty and last_only false, since
  // neither --keys nor --last was given.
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
  // The key script "a<esc" is refused at character 2, counted from 1, where the unclosed '<'
  // stands. With --screens alone the run still lacks a subject, so the message is the one for a
  // missing block.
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
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
      EXPECT_NE(std::string(error.what()).find(test.message), std::string::npos) << error.what();
    }
  }
}

// The demo's language: --lang, else KV_LANG, else the locale's languages in gettext's order, each
// as language_COUNTRY and then the language alone; LANGUAGE not read in the C locale.
TEST_F(PreviewSettings, TheDemosLanguageIsReadAsGettextReadsIt) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::map<std::string, std::string> environment;
    std::vector<std::string> languages;
    // True when --lang or KV_LANG named the language, false when it came from the locale or when
    // there is none.
    bool given;
  };
  // LC_ALL is read before LC_MESSAGES and that before LANG, an empty one being skipped. The
  // codeset and modifier are cut off: de_AT@euro gives de_AT, then de. LANGUAGE replaces the
  // locale's own language, so pt_BR:de under fr_FR gives pt_BR, pt, de without French. An entry
  // that is no language name, such as ../../etc, is dropped from LANGUAGE, while the same kind of
  // value given to --lang is refused in the next test.
  const std::vector<Case> cases = {
      {{"--demo"}, {}, {}, false},
      {{"--demo"}, {{"LANG", "de_DE.UTF-8"}}, {"de_DE", "de"}, false},
      {{"--demo"}, {{"LANG", "de_AT@euro"}, {"LC_MESSAGES", ""}}, {"de_AT", "de"}, false},
      {{"--demo"},
       {{"LANG", "en_GB.UTF-8"}, {"LC_MESSAGES", "de_CH.UTF-8"}},
       {"de_CH", "de"},
       false},
      {{"--demo"}, {{"LC_ALL", "fr_FR"}, {"LC_MESSAGES", "de_DE"}}, {"fr_FR", "fr"}, false},
      {{"--demo"},
       {{"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "pt_BR:de"}},
       {"pt_BR", "pt", "de"},
       false},
      {{"--demo"}, {{"LANG", "C"}, {"LANGUAGE", "de"}}, {}, false},
      {{"--demo"}, {{"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}, {}, false},
      {{"--demo"}, {{"LC_ALL", "POSIX"}, {"LANG", "de_DE"}, {"LANGUAGE", "de"}}, {}, false},
      {{"--demo"}, {{"LANGUAGE", "de"}}, {}, false},  // no locale: the C locale
      {{"--demo"}, {{"LANG", "de_DE"}, {"LANGUAGE", "../../etc:de"}}, {"de"}, false},
      {{"--demo"}, {{"KV_LANG", "de"}, {"LANG", "fr_FR"}}, {"de"}, true},
      {{"--demo", "--lang", "en"}, {{"KV_LANG", "de"}, {"LANG", "de_DE"}}, {"en"}, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(Shown(test.arguments));
    const Settings settings = Read(test.arguments, test.environment);
    EXPECT_EQ(settings.languages, test.languages);
    EXPECT_EQ(settings.language_given, test.given);
  }
}

TEST_F(PreviewSettings, ATranslationGoesWithThePreviewOfASourceAndALanguageWithTheDemo) {
  // A preview may name a directory or a help source. This file is the source, which --po and
  // --watch-log are tried with here.
  kv::testing::WriteFile(cwd_ / "s.txt", "@group 3 overview\nPAN\n");
  std::filesystem::create_directory(cwd_ / "set");
  const Settings preview = Read({"--preview", "s.txt", "--po", "de.po"});
  // The PO file was never created: its path is joined with the current directory, and whether it
  // exists is not checked while the settings are read.
  EXPECT_EQ(preview.preview_po, cwd_ / "de.po");
  EXPECT_EQ(Read({"--preview", "s.txt", "--watch", "--watch-log", "w.log"}).watch_log,
            cwd_ / "w.log");
  struct Case {
    std::vector<std::string_view> arguments;
    std::string message;
  };
  // Standard input cannot be watched for saves, so --po - is refused only together with --watch. A
  // log needs --watch and a real file name. Language names are checked by form: deutsch is refused
  // as well as ../de.
  const std::vector<Case> cases = {
      {{"--demo", "--po", "de.po"}, "--po goes with --preview SOURCE"},
      {{"--handover", "b", "--po", "de.po"}, "--po goes with --preview SOURCE"},
      {{"--preview", "set", "--po", "de.po"}, "--po translates a help source; --preview set is"},
      {{"--preview", "s.txt", "--po", "-", "--watch"}, "--po - (standard input) has none"},
      {{"--preview", "s.txt", "--watch-log", "w.log"}, "--watch-log goes with --watch"},
      {{"--preview", "s.txt", "--watch", "--watch-log", "-"}, "--watch-log must name a file"},
      {{"--preview", "s.txt", "--lang", "de"}, "--lang goes with --demo"},
      {{"--handover", "b", "--lang", "de"}, "--lang goes with --demo"},
      {{"--demo", "--lang", "../de"},
       "--lang must name a language (en, de, pt_BR ...), not '../de'"},
      {{"--demo", "--lang", "deutsch"}, "--lang must name a language"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(Shown(test.arguments));
    try {
      Read(test.arguments);
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
      EXPECT_NE(std::string(error.what()).find(test.message), std::string::npos) << error.what();
    }
  }
  // KV_LANG goes through the same check as --lang, and the message must name the variable and not
  // the option.
  try {
    Read({"--demo"}, {{"KV_LANG", "x/y"}});
    ADD_FAILURE() << "accepted";
  } catch (const UsageError& error) {
    EXPECT_NE(std::string(error.what()).find("KV_LANG must name a language"), std::string::npos);
  }
}

// --help names every option with the value its row gives, in the usage lines too, and leaves at
// least two blanks between an option and its help (or puts the help on the next line).
TEST(UsageText, NamesEachOptionWithItsValueAndSetsItsHelpApart) {
  const std::string usage = UsageText();
  std::istringstream table(OptionTableText());
  // Maps each option to the name of its value, which is empty for an option that takes none. It is
  // filled from the first three tab-separated cells of each row.
  std::map<std::string, std::string> values;
  for (std::string row; std::getline(table, row);) {
    std::istringstream cells(row);
    std::string program, option, value;
    std::getline(cells, program, '\t');
    std::getline(cells, option, '\t');
    std::getline(cells, value, '\t');
    values[option] = value;
  }
  // If the table came out empty or were split wrongly, the first loop would check nothing and
  // pass; one option known to exist guards against that.
  ASSERT_TRUE(values.contains("--preview"));
  for (const auto& [option, value] : values) {
    if (value.empty()) continue;
    SCOPED_TRACE(option);
    int named = 0;
    // The blank after the name keeps a longer option from matching, so a search for --watch does
    // not stop at --watch-log.
    for (std::size_t at = usage.find(option + " "); at != std::string::npos;
         at = usage.find(option + " ", at + 1)) {
      std::size_t word = at + option.size() + 1;
      // The word ends at a blank, a closing bracket or parenthesis, or the line's end: from
      // "--group N]" it takes N. With none of these left, the rest of the text is taken.
      std::string next = usage.substr(word, usage.find_first_of(" )]\n", word) - word);
      // A word that does not begin with a capital is taken as running text after the option and
      // not as its value's name, so it is neither checked nor counted.
      if (next.empty() || !std::isupper(static_cast<unsigned char>(next[0]))) continue;
      EXPECT_EQ(next, value);
      ++named;
    }
    EXPECT_GT(named, 0) << "--help never names " << option << " " << value;
  }
  std::istringstream lines(usage);
  for (std::string line; std::getline(lines, line);) {
    // Only lines indented by two blanks and starting with a dash introduce an option; usage lines
    // and continued help are passed over.
    if (!line.starts_with("  -")) continue;
    // Looking for the two dashes skips a short form that may stand before the long name.
    std::size_t option = line.find("--");
    std::string name = line.substr(option, line.find(' ', option) - option);
    // Stops before the lookups below, since operator[] on a map would add an unknown name with an
    // empty value and hide the mistake.
    ASSERT_TRUE(values.contains(name)) << line;
    // The position just after the option and its value. In "  --group N  text" the name starts at
    // 2 and is 7 long, and the blank and N add 2, so end is 11, where the two blanks must follow.
    std::size_t end = option + name.size() + (values[name].empty() ? 0 : 1 + values[name].size());
    // The length is tested first because an option may stand alone with its help on the next line.
    // On a line too short to hold its value, compare throws and the test fails as well.
    EXPECT_TRUE(end == line.size() || line.compare(end, 2, "  ") == 0) << line;
  }
}

}  // namespace
}  // namespace kv::app
