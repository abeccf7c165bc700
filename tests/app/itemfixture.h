#pragma once

#include "app/itemstorage.h"
#include "app/projectitem.h"

#include <filesystem>
#include <memory>
#include <string>

namespace ItemFixture {

// An item outside every project; its asset kind follows the extension of `name`.
inline ProjectItem makeItem(const std::string& name) {
  const auto path = std::filesystem::temp_directory_path() / "zorva-item-fixture" / name;
  return ProjectItem(std::make_shared<ItemStorage>(std::weak_ptr<ProjectStorage>(), path), 0, 0);
}

}
