// kvhc export: the text of every page under its heading, and a whole site put in place or
// nothing, an earlier export known by its manifest.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"
#include "tests/tools/kvhc/small_set.h"
#include "tools/kvhc/site_writer.h"

namespace kv::kvhc {
namespace {

namespace fs = std::filesystem;

TEST_F(SmallSet, ExportTextPagesEveryTextUnderItsHeading) {
  KvhcRun run = Kvhc({"export", "text", set().string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string& text = run.out;
  EXPECT_TRUE(text.starts_with("==== group 1 DRAW, overview, page 1 of 1 ====\n")) << text;
  // Option 3's own text; option 1, which has none, shows the overview as the viewer does.
  EXPECT_NE(text.find("==== group 1 DRAW, option 3 RECT, page 1 of 1 ====\n" +
                      std::string(11, '\n') + "RECT draws Rectangles.\n"),
            std::string::npos);
  EXPECT_NE(text.find("==== group 1 DRAW, option 1 ALIN, page 1 of 1 ====\n" +
                      std::string(11, '\n') + "Draw things here.\n"),
            std::string::npos);
  // The second page of group 2's overview: lines 8 to 30 from row 1.
  std::size_t second = text.find("==== group 2 ZOOM, overview, page 2 of 2 ====\nzoom line 8\n");
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_NE(text.find("zoom line 30\n==== group 2 ZOOM, option 1 ORGN, page 1 of 2"),
            std::string::npos);
  EXPECT_NE(text.find("==== group 18, overview, page 1 of 1 ====\n"), std::string::npos);

  KvhcRun to_file = Kvhc({"export", "text", set().string(), "-o", (dir_ / "all.txt").string()});
  EXPECT_EQ(to_file.status, 0);
  EXPECT_EQ(dir_.Read("all.txt"), text);

  // A help set the viewer fails on: the finding named, and the file there before kept.
  testing::WriteFile(set() / "KV.IDX", "1,0,900,2\n");
  KvhcRun failing = Kvhc({"export", "text", set().string(), "-o", (dir_ / "all.txt").string()});
  EXPECT_EQ(failing.status, 1);
  EXPECT_NE(failing.err.find("outside KV.HLP"), std::string::npos) << failing.err;
  EXPECT_NE(failing.err.find("export text writes only what the viewer shows whole: nothing "
                             "written"),
            std::string::npos)
      << failing.err;
  EXPECT_EQ(dir_.Read("all.txt"), text);
  // An index the viewer cannot read on: the same refusal, in check's words.
  testing::WriteFile(set() / "KV.IDX", "1,0,99999,5\n");
  KvhcRun unreadable = Kvhc({"export", "text", set().string(), "-o", (dir_ / "all.txt").string()});
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_NE(unreadable.err.find("of entry 1 is outside the 16-bit range"), std::string::npos)
      << unreadable.err;
  EXPECT_NE(unreadable.err.find("; export text writes only what the viewer shows whole"),
            std::string::npos)
      << unreadable.err;
  EXPECT_EQ(unreadable.err.find("dump"), std::string::npos) << unreadable.err;
  EXPECT_EQ(dir_.Read("all.txt"), text);
}

// Every file in `directory` and its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    files[entry.path().filename().string()] =
        entry.is_directory() ? "(a directory)" : testing::ReadFile(entry.path());
  }
  return files;
}

TEST_F(SmallSet, ExportHtmlPutsAWholeSiteInPlaceOrNothing) {
  const fs::path site = dir_ / "site";
  ASSERT_EQ(Kvhc({"export", "html", set().string(), "-o", site.string()}).status, 0);
  EXPECT_TRUE(fs::exists(site / "style.css"));
  EXPECT_TRUE(fs::exists(site / "group-01-option-3.html"));
  EXPECT_TRUE(fs::exists(site / "group-18.html"));
  std::string group2 = testing::ReadFile(site / "group-02.html");
  EXPECT_NE(group2.find("<h2>Page 2 of 2</h2>"), std::string::npos);
  EXPECT_NE(group2.find("href=\"group-02-option-3.html\""), std::string::npos);
  const std::map<std::string, std::string> exported = Snapshot(site);
  // The manifest: FNV-1a 64 of each file (the published test vectors first) and its name.
  EXPECT_EQ(Fnv1a64(""), 0xcbf29ce484222325u);
  EXPECT_EQ(Fnv1a64("a"), 0xaf63dc4c8601ec8cu);
  EXPECT_EQ(Fnv1a64("foobar"), 0x85944171f73967e8u);
  // Longer than a round of eight bytes, and the same when hashed in pieces, as files are.
  constexpr std::string_view kPieces = "The site is written in pieces.";
  EXPECT_EQ(Fnv1a64(kPieces), 0x9920887081cac9f2u);
  EXPECT_EQ(Fnv1a64(kPieces.substr(13), Fnv1a64(kPieces.substr(0, 13))), Fnv1a64(kPieces));
  char index_line[64];
  std::snprintf(index_line, sizeof index_line, "\n%016llx index.html\n",
                static_cast<unsigned long long>(Fnv1a64(exported.at("index.html"))));
  EXPECT_TRUE(exported.at("kvhc-export.manifest").starts_with("kvhc export manifest 1\n"));
  EXPECT_NE(exported.at("kvhc-export.manifest").find(index_line), std::string::npos);

  // What stands at OUTDIR before the export, and what it must say.
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
    std::string refusal;  // empty: the export is put in place
  };
  const std::vector<Case> cases = {
      {.name = "nothing", .make = [](const fs::path&) {}, .refusal = ""},
      {.name = "an empty directory",
       .make = [](const fs::path& at) { fs::create_directory(at); },
       .refusal = ""},
      {.name = "an earlier export, with a page this one does not write",
       .make =
           [&](const fs::path& at) {
             fs::copy(site, at);
             testing::WriteFile(at / "group-99.html", "gone");
             std::ofstream(at / "kvhc-export.manifest", std::ios::app)
                 << "9ce8fb720ea0b8ce group-99.html\n";
           },
       .refusal = ""},
      {.name = "an earlier export with a page edited",
       .make =
           [&](const fs::path& at) {
             fs::copy(site, at);
             testing::WriteFile(at / "group-02.html", group2 + "<p>my note</p>");
           },
       .refusal = "/group-02.html was changed since kvhc export wrote it; nothing written"},
      {.name = "an earlier export with a page edited, its length kept",
       .make =
           [&](const fs::path& at) {
             fs::copy(site, at);
             std::string edited = group2;
             edited[edited.find("<h1>") + 1] = 'p';
             testing::WriteFile(at / "group-02.html", edited);
           },
       .refusal = "/group-02.html was changed since kvhc export wrote it; nothing written"},
      {.name = "an earlier export with a page edited before a file of the user's",
       .make =
           [&](const fs::path& at) {
             fs::copy(site, at);
             testing::WriteFile(at / "group-02.html", group2 + "<p>my note</p>");
             testing::WriteFile(at / "notes.txt", "mine");
           },
       .refusal = "/group-02.html was changed since kvhc export wrote it; nothing written"},
      {.name = "an earlier export and a file of the user's",
       .make =
           [&](const fs::path& at) {
             fs::copy(site, at);
             testing::WriteFile(at / "notes.txt", "mine");
           },
       .refusal = " holds notes.txt, which no export wrote; nothing written"},
      {.name = "a user's site",
       .make =
           [](const fs::path& at) {
             fs::create_directory(at);
             testing::WriteFile(at / "index.html", "<p>my own page</p>");
             testing::WriteFile(at / "style.css", "p {}");
           },
       .refusal = " holds index.html, which no export wrote; nothing written"},
      {.name = "a file",
       .make = [](const fs::path& at) { testing::WriteFile(at, "mine"); },
       .refusal = " exists and is not a directory; nothing written"},
      {.name = "an earlier export with a page cut short",
       .make =
           [&](const fs::path& at) {
             fs::copy(site, at);
             fs::resize_file(at / "group-02.html", 100);
           },
       .refusal = "/group-02.html was changed since kvhc export wrote it; nothing written"},
      {.name = "an earlier export with a page replaced by a directory",
       .make =
           [&](const fs::path& at) {
             fs::copy(site, at);
             fs::remove(at / "group-02.html");
             fs::create_directory(at / "group-02.html");
           },
       .refusal = "/group-02.html was changed since kvhc export wrote it; nothing written"},
      {.name = "an earlier export with a page replaced by a link to the same bytes",
       .make =
           [&](const fs::path& at) {
             fs::copy(site, at);
             fs::copy(site / "group-02.html", dir_ / "group-02.copy");
             fs::remove(at / "group-02.html");
             fs::create_symlink(dir_ / "group-02.copy", at / "group-02.html");
           },
       .refusal = "/group-02.html was changed since kvhc export wrote it; nothing written"},
      {.name = "an earlier export whose manifest lists itself",
       .make =
           [&](const fs::path& at) {
             fs::copy(site, at);
             std::ofstream(at / "kvhc-export.manifest", std::ios::app)
                 << "0123456789abcdef kvhc-export.manifest\n";
           },
       .refusal = "/kvhc-export.manifest is not the manifest of an export; nothing written"},
      {.name = "an earlier export whose manifest is over 64 MiB",
       .make =
           [&](const fs::path& at) {
             fs::copy(site, at);
             fs::resize_file(at / "kvhc-export.manifest", (64u << 20) + 1);
           },
       .refusal = "/kvhc-export.manifest is over 64 MiB, larger than any export's manifest; "
                  "nothing written"},
      {.name = "a link to an earlier export",
       .make =
           [&](const fs::path& at) {
             fs::copy(site, dir_ / "linked");
             fs::create_symlink(dir_ / "linked", at);
           },
       .refusal = " is a link; nothing written (name the directory it leads to)"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const fs::path out = dir_ / "out";
    fs::remove_all(out);
    fs::remove_all(dir_ / "linked");
    fs::remove_all(dir_ / "group-02.copy");
    test.make(out);
    const std::map<std::string, std::string> before =
        fs::is_directory(out) ? Snapshot(out) : std::map<std::string, std::string>{};
    KvhcRun run = Kvhc({"export", "html", set().string(), "-o", out.string()});
    if (test.refusal.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(Snapshot(out), exported);
    } else {
      EXPECT_EQ(run.status, 2);
      EXPECT_NE(run.err.find(test.refusal), std::string::npos) << run.err;
      if (fs::is_directory(out)) {
        EXPECT_EQ(Snapshot(out), before);
        EXPECT_EQ(fs::is_symlink(out), test.name.starts_with("a link"));
      } else {
        EXPECT_EQ(testing::ReadFile(out), "mine");
      }
    }
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      EXPECT_EQ(entry.path().filename().string().find(".kvhc-"), std::string::npos);
    }
  }

  // A help set the viewer fails on: nothing written.
  testing::WriteFile(set() / "KV.IDX", "1,0,900,2\n");
  KvhcRun failing = Kvhc({"export", "html", set().string(), "-o", (dir_ / "other").string()});
  EXPECT_EQ(failing.status, 1);
  EXPECT_FALSE(fs::exists(dir_ / "other"));
}

// What the site says beyond the screen's cells, for those who hear or feel it: a group without a
// menu named by its overview's heading, link texts that name their group, each screen named,
// the terminal's legend (keys that do nothing on the web) hidden from assistive technology with
// a legend of the web's own beside it, a letter-spaced heading said as its words, a drawing's
// words its screen's caption and its rows hidden.
TEST(ExportHtml, SaysWhatTheScreensShowInWords) {
  testing::TempDir dir;
  dir.Write("help.txt",
            "@group 1 overview\n        D R A W   C O M M A N D S\nDraw things here.\n"
            "@group 1 option 3 RECT\nRECT draws Rectangles.\n"
            "@group 2 overview\nZOOM\n@group 2 option 1 ORGN\nORGN sets the origin.\n"
            "@group 3 overview\n              P A N\n\nPAN moves the view.\n\n"
            "   \u250c\u2500\u2500\u2510\n   \u2514\u2500\u2500\u2518\n"
            "@alt A small box.\n");
  KvhcRun build = Kvhc({"build", (dir / "help.txt").string(), "-o", (dir / "set").string()});
  ASSERT_EQ(build.status, 0) << build.err;
  ASSERT_EQ(Kvhc({"export", "html", (dir / "set").string(), "-o", (dir / "site").string()}).status,
            0);
  const std::string index = dir.Read("site/index.html");
  const std::string pan = dir.Read("site/group-03.html");
  const std::string draw = dir.Read("site/group-01.html");
  struct Case {
    std::string what;
    const std::string& page;
    std::string part;
  };
  const std::vector<Case> cases = {
      {"group 3 named from its heading", index,
       "<tr><td>3</td><td><a href=\"group-03.html\">PAN</a></td><td>no options</td></tr>"},
      {"the title of group 3's page", pan, "<title>Group 3 PAN: overview"},
      {"an option's link names its group", index,
       "<a href=\"group-01-option-3.html\">3 RECT<span class=\"visually-hidden\"> of Group 1 "
       "DRAW</span></a>"},
      {"the same mnemonic's link names another group", index,
       "<a href=\"group-02-option-1.html\">1 ORGN<span class=\"visually-hidden\"> of Group 2 "
       "ZOOM</span></a>"},
      {"the screen named", pan,
       "<div class=\"screen-region\" role=\"region\" tabindex=\"0\" aria-label=\"Page 1 of 1, "
       "Group 3 PAN, overview\"><pre class=\"screen\">"},
      {"the terminal's legend hidden", pan,
       "<span aria-hidden=\"true\"><span class=\"f0 b7\">&lt;ESC&gt;</span>"},
      {"a group without a menu: no web legend", pan, "</figure>\n\n</section>"},
      {"the web's own legend", draw,
       "<p class=\"web-legend\">Next: <a href=\"group-01.html#menu\">the options of Group 1 "
       "DRAW</a>.</p>"},
      {"the menu's prompt hidden, the web saying what works", draw,
       "<p class=\"web-legend\">On the web, each option of the menu is a link to its help.</p>"},
      {"a letter-spaced heading said as its words", draw,
       "<span class=\"visually-hidden\">DRAW COMMANDS</span>"},
      {"a drawing's words the caption", pan, "<figcaption>Drawing: A small box.</figcaption>"},
      {"a drawing's rows hidden", pan,
       "<span aria-hidden=\"true\"><span class=\"f15 b0\">   \u250c\u2500\u2500\u2510"},
  };
  for (const Case& test : cases) {
    EXPECT_NE(test.page.find(test.part), std::string::npos) << test.what << "\n" << test.page;
  }
  // The heading row is shown as it is, hidden from assistive technology.
  EXPECT_NE(draw.find("<span aria-hidden=\"true\"><span class=\"f15 b0\">        D R A W   C O M"),
            std::string::npos);

  // KV.ALT is outside input: a line in another form refuses it whole, said as a warning, and
  // the site shows the drawing without its words.
  dir.Write("set/KV.ALT", "kvhelp-alt 1\n3 0 5 6 not-a-hash A small box.\n");
  KvhcRun refused =
      Kvhc({"export", "html", (dir / "set").string(), "-o", (dir / "refused").string()});
  EXPECT_EQ(refused.status, 0) << refused.err;
  EXPECT_NE(refused.err.find("kvhc: warning: KV.ALT line 2"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("; the site shows those drawings without their words"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(dir.Read("refused/group-03.html").find("<figcaption>"), std::string::npos);
}

// How each file of `directory` stands: inode, size and modification time, and the directory's.
std::map<std::string, std::string> Standings(const fs::path& directory) {
  std::map<std::string, std::string> standings;
  auto of = [](const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return std::to_string(info.st_ino) + " " + std::to_string(info.st_size) + " " +
           std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
  };
  standings["."] = of(directory);
  for (const auto& entry : fs::directory_iterator(directory)) {
    standings[entry.path().filename().string()] = of(entry.path());
  }
  return standings;
}

TEST_F(SmallSet, AnExportOverItsUnchangedSelfRewritesNothingAndAnyChangeRewritesIt) {
  const fs::path site = dir_ / "site";
  ASSERT_EQ(Kvhc({"export", "html", set().string(), "-o", site.string()}).status, 0);
  const std::map<std::string, std::string> exported = Snapshot(site);
  const std::map<std::string, std::string> standing = Standings(site);
  KvhcRun again = Kvhc({"export", "html", set().string(), "-o", site.string()});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Standings(site), standing);  // no file written, the directory not exchanged
  EXPECT_EQ(Snapshot(site), exported);
  // A page touched (its bytes the same, its times not): the site is written again, whole.
  ::utimensat(AT_FDCWD, (site / "group-02.html").c_str(), nullptr, 0);
  ASSERT_EQ(Kvhc({"export", "html", set().string(), "-o", site.string()}).status, 0);
  EXPECT_NE(Standings(site).at("."), standing.at("."));
  EXPECT_EQ(Snapshot(site), exported);
  // Another title: every page changes.
  ASSERT_EQ(
      Kvhc({"export", "html", set().string(), "-o", site.string(), "--title", "Other"}).status, 0);
  EXPECT_NE(Snapshot(site).at("index.html"), exported.at("index.html"));
  // Other colours, then a help file whose texts changed in place (its size the same): what the
  // export is made from is not what the earlier one was, so it is made anew.
  const std::map<std::string, std::string> titled = Snapshot(site);
  ASSERT_EQ(Kvhc({"export", "html", set().string(), "-o", site.string(), "--title", "Other",
                  "--colors", "pc"})
                .status,
            0);
  EXPECT_NE(Snapshot(site).at("style.css"), titled.at("style.css"));
  const std::map<std::string, std::string> coloured = Snapshot(site);
  std::string help = testing::ReadFile(set() / "KV.HLP");
  std::replace(help.begin(), help.end(), 'e', 'E');
  testing::WriteFile(set() / "KV.HLP", help);
  ASSERT_EQ(Kvhc({"export", "html", set().string(), "-o", site.string(), "--title", "Other",
                  "--colors", "pc"})
                .status,
            0);
  EXPECT_NE(Snapshot(site).at("group-01.html"), coloured.at("group-01.html"));
}

// A folder that a killed export left beside OUTDIR, named as kvhc's temporary: said, and left
// with what it holds (it may be the earlier site); a user's folder of another name is not.
TEST_F(SmallSet, AFolderAKilledExportLeftIsSaidAndKept) {
  const fs::path site = dir_ / "site";
  fs::create_directory(dir_ / ".site.kvhc-Abc123");
  testing::WriteFile(dir_ / ".site.kvhc-Abc123/group-01.html", "the earlier page");
  fs::create_directory(dir_ / ".site.backup");
  const KvhcRun run = Kvhc({"export", "html", set().string(), "-o", site.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "kvhc: note: " + (dir_ / ".site.kvhc-Abc123").string() +
                         " was left by an export of " + site.string() +
                         " that did not finish (it may hold the earlier site); look into it and "
                         "remove it: kvhc does not\n");
  EXPECT_EQ(testing::ReadFile(dir_ / ".site.kvhc-Abc123/group-01.html"), "the earlier page");
  EXPECT_TRUE(fs::exists(dir_ / ".site.backup"));
}

// Finding: an edit to the earlier site made while the export ran (between its check and the
// exchange) was deleted, and a file added then ended up in a hidden directory, status 0.
TEST_F(SmallSet, WhatChangesInTheEarlierSiteWhileTheExportRunsIsKeptWhereTheUserSeesIt) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  const fs::path site = dir_ / "site";
  ASSERT_EQ(Kvhc({"export", "html", set().string(), "-o", site.string()}).status, 0);
  const std::string trace = (dir_ / "trace").string();
  const std::vector<std::string> command = {"/usr/bin/strace",
                                            "-f",
                                            "-o",
                                            trace,
                                            "-e",
                                            "trace=renameat2",
                                            "-e",
                                            "inject=renameat2:delay_enter=1500000:when=1",
                                            KV_KVHC_PROGRAM,
                                            "export",
                                            "html",
                                            set().string(),
                                            "-o",
                                            site.string(),
                                            "--title",
                                            "Another"};
  std::vector<char*> argv;
  std::vector<std::string> words = command;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int err_pipe[2];
  ASSERT_EQ(::pipe(err_pipe), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // A sanitizer build's leak check cannot run under ptrace, and would end the run 1.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    ::dup2(err_pipe[1], 2);
    // A sanitizer build's leak check cannot run under ptrace, and would end the run 1.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(err_pipe[1]);
  // The exchange is delayed: once it has begun, the earlier site is edited and added to.
  bool begun = false;
  for (int tries = 0; tries < 500 && !begun; ++tries) {
    begun = testing::ReadFile(trace).find("renameat2(") != std::string::npos;
    if (!begun) ::usleep(10000);
  }
  ASSERT_TRUE(begun);
  testing::WriteFile(site / "group-02.html", "my edit");
  testing::WriteFile(site / "notes.txt", "mine");
  std::string err;
  char buffer[4096];
  for (ssize_t n; (n = ::read(err_pipe[0], buffer, sizeof buffer)) > 0;) err.append(buffer, n);
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  const fs::path kept = dir_ / "site.kept";
  EXPECT_NE(err.find("kvhc: the new site is in " + site.string() +
                     "; group-02.html, notes.txt were changed or added in the earlier site "
                     "while the export ran, and are kept in " +
                     kept.string() + "\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(testing::ReadFile(kept / "group-02.html"), "my edit");
  EXPECT_EQ(testing::ReadFile(kept / "notes.txt"), "mine");
  EXPECT_EQ(Snapshot(kept).size(), 2u);
  EXPECT_NE(testing::ReadFile(site / "index.html").find("Another"), std::string::npos);
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".kvhc-"), std::string::npos);
  }
}

}  // namespace
}  // namespace kv::kvhc
