// The sample help set through the viewer: every group's overview and every option's own text
// is shown, paged to its end, without a failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/group_table.h"
#include "helpset/format.h"
#include "support/viewer_harness.h"

namespace kv::viewer {
namespace {

using headless::At;

TEST(SampleHelpSet, ShowsEveryOverviewAndEveryOptionsOwnText) {
  const std::filesystem::path sample = KV_SAMPLE_HELP_DIR;
  const std::string records = testing::ReadFile(sample / format::kHelpFileName);
  const std::string index = testing::ReadFile(sample / format::kIndexFileName);
  ASSERT_FALSE(records.empty());
  for (const data::GroupRow& row : data::kGroupTable) {
    if (row.shows == data::GroupShows::kReturnToHost) continue;
    SCOPED_TRACE("group " + std::to_string(row.group));
    testing::ViewerHarness run;
    run.WriteHelpFiles(records, index);
    run.WriteBlock(row.group, 1);
    // Page through the overview (Enter is dropped under a one-screen text), then every option.
    std::vector<headless::ScriptedKey> script(4, At("\r"));
    script.push_back(At(" "));
    for (int option = 1; option <= row.option_count; ++option) {
      script.push_back(At(std::to_string(option)));
      for (int page = 0; page < 4; ++page) script.push_back(At("\r"));
      script.push_back(At(" "));
    }
    script.push_back(At("\x1b"));
    EXPECT_EQ(run.Run(script).end, RunEnd::kDone);
    for (const std::string& wait : run.Waits()) {
      EXPECT_EQ(wait.find("DOS Error"), std::string::npos) << wait;
      EXPECT_EQ(wait.find("not found"), std::string::npos) << wait;
    }
    auto pages = run.Pages();
    ASSERT_FALSE(pages.empty());
    ASSERT_FALSE(pages[0].empty());
    // After each menu page comes the option's first page: never the overview's again.
    int options_seen = 0;
    for (std::size_t i = 1; i + 1 < pages.size(); ++i) {
      if (pages[i].empty() || pages[i][0].text.find("Options are:") != std::string::npos) continue;
      if (pages[i - 1].size() > 1 && pages[i - 1][1].text == "Options are:") {
        ++options_seen;
        EXPECT_NE(pages[i], pages[0]) << "option page " << options_seen;
      }
    }
    EXPECT_EQ(options_seen, row.option_count);
  }
}

}  // namespace
}  // namespace kv::viewer
