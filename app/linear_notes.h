// What linear mode is told of each screen beyond its cells, from what the viewer says it shows:
// the text and page of a help page (in the words of kvhc's text export), and the words the help
// set gives its drawings (KV.ALT) on the rows where they stand. The viewer knows no back end and
// the linear back end no viewer: kvhelp's main joins them here, handing the linear device plain
// data (linear::ScreenNotes) at each page.
#pragma once

#include <vector>

#include "console/linear/linear_device.h"
#include "helpset/alternatives.h"
#include "viewer/viewer.h"

namespace kv::app {

// The notes of one help page: its place, and each alternative whose records it shows, on the
// rows it shows them.
linear::ScreenNotes NotesFor(const viewer::ShownHelpPage& page,
                             const std::vector<helpset::TextAlternative>& alternatives);

class LinearNotes final : public viewer::ShowingListener {
 public:
  LinearNotes(linear::LinearDevice& device, std::vector<helpset::TextAlternative> alternatives)
      : device_(device), alternatives_(std::move(alternatives)) {}
  void HelpPage(const viewer::ShownHelpPage& page) override {
    device_.SetNotes(NotesFor(page, alternatives_));
  }
  void NoHelpPage() override { device_.SetNotes({}); }

 private:
  linear::LinearDevice& device_;
  std::vector<helpset::TextAlternative> alternatives_;
};

}  // namespace kv::app
