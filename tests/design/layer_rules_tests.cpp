// The layer rules of docs/design.md held against the code: every `#include "..."` of every
// source file is checked against the table under "Which way the arrows run", the one place the
// rules are written. A file answers to its own row if it has one, else to the row of its
// nearest enclosing folder; it may always include the files of its own folder. An entry of the
// table names a folder (the files directly in it, not its subfolders) or one file; "any" allows
// everything and "—" nothing but the folder itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct LayerRule {
  std::string from;                  // a folder or a file, relative to the source root
  std::vector<std::string> targets;  // folders or files it may include
  bool any = false;
  std::string why;
};

struct SourceFile {
  std::string path;  // relative to the source root
  std::string text;
};

std::string Trim(std::string text) {
  const auto not_space = [](unsigned char c) { return c != ' ' && c != '\t'; };
  text.erase(text.begin(), std::find_if(text.begin(), text.end(), not_space));
  text.erase(std::find_if(text.rbegin(), text.rend(), not_space).base(), text.end());
  return text;
}

std::vector<std::string> SplitCells(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  for (size_t i = 1; i < line.size(); ++i) {  // past the opening '|'
    if (line[i] == '|') {
      cells.push_back(Trim(cell));
      cell.clear();
    } else {
      cell += line[i];
    }
  }
  return cells;
}

// The names between backticks in one cell.
std::vector<std::string> QuotedNames(const std::string& cell) {
  std::vector<std::string> names;
  for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
    const size_t close = cell.find('`', open + 1);
    if (close == std::string::npos) break;
    names.push_back(cell.substr(open + 1, close - open - 1));
    open = close + 1;
  }
  return names;
}

// A system header that only some files may include, and which.
struct HeaderRule {
  std::string header;
  std::vector<std::string> only_in;  // folders or files
  std::string why;
};

struct DesignRules {
  std::vector<LayerRule> layers;
  std::vector<HeaderRule> headers;
};

// The rules tables under the heading "## Which way the arrows run": the table whose first
// column is "Folder or file" (the layers) and the one whose first column is "System header".
// Throws when the heading or the layers' table is missing, so that the doc cannot lose the
// rules unseen.
DesignRules ParseLayerRules(const std::string& design) {
  const size_t heading = design.find("\n## Which way the arrows run");
  if (heading == std::string::npos) {
    throw std::runtime_error("no heading 'Which way the arrows run'");
  }
  std::istringstream lines(design.substr(heading + 1));
  std::string line;
  std::getline(lines, line);  // the heading
  DesignRules rules;
  std::string table;  // the first column's name of the table being read; empty between tables
  int table_line = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("## ", 0) == 0) break;
    if (line.rfind("|", 0) != 0) {
      table.clear();
      continue;
    }
    const std::vector<std::string> cells = SplitCells(line);
    if (table.empty()) {
      table = cells.empty() ? "?" : cells[0];
      table_line = 0;
    }
    if (++table_line <= 2) continue;  // the column names and the rule under them
    if (cells.size() < 3) throw std::runtime_error("a rules row needs three cells: " + line);
    const std::vector<std::string> first = QuotedNames(cells[0]);
    if (table == "System header") {
      for (const std::string& header : first) {
        rules.headers.push_back({header, QuotedNames(cells[1]), cells[2]});
      }
      continue;
    }
    if (table != "Folder or file") continue;
    if (first.size() != 1)
      throw std::runtime_error("a rules row names one folder or file: " + line);
    LayerRule rule{first[0], QuotedNames(cells[1]), cells[1] == "any", cells[2]};
    if (!rule.any && rule.targets.empty() && cells[1] != "—") {
      throw std::runtime_error("a rules row allows `names`, \"any\" or \"—\": " + line);
    }
    rules.layers.push_back(rule);
  }
  if (rules.layers.empty()) {
    throw std::runtime_error("no rules table under 'Which way the arrows run'");
  }
  return rules;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The row a file answers to: its own, else its nearest enclosing folder's.
const LayerRule* RuleFor(const std::vector<LayerRule>& rules, const std::string& path) {
  for (std::string scope = path; !scope.empty(); scope = FolderOf(scope)) {
    for (const LayerRule& rule : rules) {
      if (rule.from == scope) return &rule;
    }
  }
  return nullptr;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text.empty() ? "nothing else" : text;
}

// Every include that crosses a rule, one message each: file:line, what it includes, the rule.
std::vector<std::string> Violations(const DesignRules& rules,
                                    const std::vector<SourceFile>& files) {
  std::vector<std::string> found;
  for (const SourceFile& file : files) {
    const LayerRule* rule = RuleFor(rules.layers, file.path);
    if (rule == nullptr) {
      found.push_back(file.path + ": no row of the rules table in docs/design.md covers it (add " +
                      "one for its folder under \"Which way the arrows run\")");
      continue;
    }
    std::istringstream lines(file.text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
      const std::string trimmed = Trim(line);
      if (trimmed.rfind("#include <", 0) == 0) {
        const std::string header = trimmed.substr(10, trimmed.find('>') - 10);
        for (const HeaderRule& kept : rules.headers) {
          if (kept.header != "<" + header + ">") continue;
          const bool allowed =
              std::any_of(kept.only_in.begin(), kept.only_in.end(), [&](const std::string& entry) {
                return entry == file.path || entry == FolderOf(file.path);
              });
          if (!allowed) {
            found.push_back(file.path + ":" + std::to_string(number) + ": includes " + kept.header +
                            ", which only " + Joined(kept.only_in) + " may include (" + kept.why +
                            ")");
          }
        }
        continue;
      }
      if (trimmed.rfind("#include \"", 0) != 0) continue;
      const size_t close = trimmed.find('"', 10);
      if (close == std::string::npos) continue;
      const std::string target = trimmed.substr(10, close - 10);
      const std::string target_folder = FolderOf(target);
      if (rule->any || target_folder == FolderOf(file.path)) continue;
      const bool allowed = std::any_of(
          rule->targets.begin(), rule->targets.end(),
          [&](const std::string& entry) { return entry == target_folder || entry == target; });
      if (!allowed) {
        found.push_back(file.path + ":" + std::to_string(number) + ": includes \"" + target +
                        "\", which the rule for " + rule->from + " does not allow (it may " +
                        "include " + Joined(rule->targets) + ": " + rule->why + ")");
      }
    }
  }
  return found;
}

bool IsSource(const fs::path& path) {
  const std::string extension = path.extension().string();
  return extension == ".h" || extension == ".cpp";
}

std::vector<SourceFile> SourcesUnder(const fs::path& root) {
  std::vector<SourceFile> files;
  for (auto entry = fs::recursive_directory_iterator(root); entry != fs::end(entry); ++entry) {
    const std::string name = entry->path().filename().string();
    // Build trees (wherever they were put) and hidden folders hold no code of ours.
    if (entry->is_directory() &&
        (name.front() == '.' || fs::exists(entry->path() / "CMakeCache.txt") || name == "build")) {
      entry.disable_recursion_pending();
      continue;
    }
    if (entry->is_regular_file() && IsSource(entry->path())) {
      files.push_back({fs::relative(entry->path(), root).generic_string(),
                       kv::testing::ReadFile(entry->path())});
    }
  }
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
  return files;
}

TEST(LayerRules, EveryIncludeOfTheCodeKeepsTheRulesOfTheDesign) {
  const fs::path root = KV_SOURCE_DIR;
  const DesignRules rules = ParseLayerRules(kv::testing::ReadFile(root / "docs/design.md"));
  ASSERT_FALSE(rules.headers.empty()) << "no table of system headers kept in one room";
  const std::vector<SourceFile> files = SourcesUnder(root);
  ASSERT_GT(files.size(), 100u) << "the source tree was not found at " << root;
  for (const std::string& violation : Violations(rules, files)) ADD_FAILURE() << violation;
}

// The checker itself: includes planted across the rules are each reported with the file, the
// line and the rule; those the rules allow are not.
TEST(LayerRules, AnIncludeAcrossARuleIsReportedWithFileLineAndRule) {
  const DesignRules rules = ParseLayerRules(
      "intro\n"
      "## Which way the arrows run\n"
      "| Folder or file | May include | Why |\n"
      "|---|---|---|\n"
      "| `viewer` | `screen`, `pc` | the viewer knows no terminal |\n"
      "| `viewer/headless_run.cpp` | `console/headless` | the headless console |\n"
      "| `data` | — | tables of nothing of ours |\n"
      "| `tools/kvhc` | `helpset/index_search.h` | only the index search |\n"
      "| `console/terminal` | `console` | the back end |\n"
      "| `tests` | any | |\n"
      "\n"
      "| System header | Only in | Why |\n"
      "|---|---|---|\n"
      "| `<term.h>`, `<curses.h>` | `console/terminal/terminfo.cpp` | one door to ncurses |\n"
      "\n"
      "## Next\n");
  struct Case {
    SourceFile file;
    std::string expected;  // empty: allowed
  };
  const std::vector<Case> cases = {
      {{"viewer/viewer.cpp", "// x\n#include \"console/terminal/terminfo.h\"\n"},
       "viewer/viewer.cpp:2: includes \"console/terminal/terminfo.h\", which the rule for viewer "
       "does not allow (it may include screen, pc: the viewer knows no terminal)"},
      {{"viewer/viewer.cpp", "#include \"pc/files.h\"\n#include \"viewer/viewer.h\"\n"}, ""},
      {{"viewer/headless_run.cpp", "#include \"console/headless/headless.h\"\n"}, ""},
      {{"viewer/help_pages.cpp", "#include \"console/headless/headless.h\"\n"},
       "viewer/help_pages.cpp:1: includes \"console/headless/headless.h\", which the rule for "
       "viewer does not allow (it may include screen, pc: the viewer knows no terminal)"},
      {{"data/menu_table.h", "  #include \"helpset/format.h\"\n"},
       "data/menu_table.h:1: includes \"helpset/format.h\", which the rule for data does not "
       "allow (it may include nothing else: tables of nothing of ours)"},
      {{"tools/kvhc/find.cpp", "#include \"helpset/index_search.h\"\n"}, ""},
      {{"tools/kvhc/find.cpp", "#include \"viewer/error_trap.h\"\n"},
       "tools/kvhc/find.cpp:1: includes \"viewer/error_trap.h\", which the rule for tools/kvhc "
       "does not allow (it may include helpset/index_search.h: only the index search)"},
      {{"tests/viewer/x.cpp", "#include \"console/terminal/terminfo.h\"\n"}, ""},
      {{"console/terminal/terminfo.cpp", "#include <term.h>\n"}, ""},
      {{"viewer/viewer.cpp", "#include <string>\n#include <curses.h>\n"},
       "viewer/viewer.cpp:2: includes <curses.h>, which only console/terminal/terminfo.cpp may "
       "include (one door to ncurses)"},
      {{"render/page.cpp", "#include \"pc/files.h\"\n"},
       "render/page.cpp: no row of the rules table in docs/design.md covers it (add one for its "
       "folder under \"Which way the arrows run\")"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> found = Violations(rules, {c.file});
    EXPECT_EQ(found, c.expected.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{c.expected})
        << c.file.path << ": " << c.file.text;
  }
  EXPECT_THROW(ParseLayerRules("## Which way the arrows run\nno table\n"), std::runtime_error);
}

}  // namespace
