#pragma once

// A real workspace over a temporary standard library and user project, with a file chooser that
// answers what the test says instead of showing a dialog.

#include "app/filedialog.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "platform/os/filechooser.h"
#include "tests/app/tempdir.h"
#include "ui/widgets/projectitemview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ZorvaTest {

class AnsweringChooser final : public Tempest::FileChooser {
  public:
    std::vector<std::filesystem::path> openFiles(std::span<const Tempest::FileFilter>, bool multi) override {
      ++calls;
      multiSelect = multi;
      // What the event loop does while the real chooser is shown.
      if(whileShown)
        whileShown();
      return answer;
    }
    std::filesystem::path pickFolder() override { return {}; }

    std::vector<std::filesystem::path> answer;
    std::function<void()>              whileShown;
    bool                               multiSelect = true;
    int                                calls       = 0;
};

struct ProjectItems {
    TempDir                     dir;
    Settings                    settings{dir / "settings.json"};
    AnsweringChooser            chooser;
    FileDialog::ChooserOverride useChooser{chooser};
    std::unique_ptr<Workspace>  ws;

    ProjectItems() {
      dir.write("std/images/std.png");
      ws = std::make_unique<Workspace>(dir.project("std"), nullptr);
    }

    void openUserProject() {
      dir.write("user/images/wood.png");
      dir.write("user/images/stone.png");
      dir.write("user/meshes/robot.dmat");
      dir.write("user/hdri/sky.hdr");
      ASSERT_TRUE(ws->openProject(dir.project("user")));
    }

    ProjectItem item(const std::string& reference) const { return ws->resolveReference(reference); }

    // A tile of the asset browser standing for the item, as a drag would carry it.
    std::unique_ptr<ProjectItemView> tile(const std::string& reference) const {
      const int64_t id = ws->indexOf(item(reference));
      EXPECT_GE(id, 0) << reference;
      return std::make_unique<ProjectItemView>(uint64_t(id));
    }
};

}
