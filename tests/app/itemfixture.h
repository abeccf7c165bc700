#pragma once

#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"
#include "app/workspace.h"
#include "tests/app/tempdir.h"

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace ItemFixture {

// An item outside every project; its asset kind follows the extension of `name`.
inline ProjectItem makeItem(const std::string& name) {
  const auto path = std::filesystem::temp_directory_path() / "zorva-item-fixture" / name;
  return ProjectItem(std::make_shared<ItemStorage>(std::weak_ptr<ProjectStorage>(), path), 0, 0);
}

// A workspace whose only project, named "p", holds the given (empty) files, so that item
// references such as "p:images/a.png" resolve.
class TestProject {
  public:
    explicit TestProject(std::initializer_list<const char*> files) : TestProject(files, {}) {}
    // Files with contents as {path, text} pairs besides the empty ones.
    TestProject(std::initializer_list<const char*>                         files,
                std::initializer_list<std::pair<const char*, const char*>> written) {
      dir.write("p.rpro", "{}");
      for(const char* f : files)
        dir.write(f);
      for(const auto& [f, text] : written)
        dir.write(f, text);
      workspace = std::make_unique<Workspace>(dir / "p.rpro", nullptr);
    }

    std::filesystem::path path(const std::string& relative) const { return dir / relative; }

    // The item of a file of the project ("images/a.png").
    ProjectItem item(const std::string& relative) const { return workspace->resolveReference("p:" + relative); }

  private:
    TempDir                    dir;
    std::unique_ptr<Workspace> workspace;
};

}
