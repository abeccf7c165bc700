#pragma once

#include "app/projectitem.h"
#include "app/workspace.h"

#include <memory>
#include <string>

namespace ItemFixture {

// An item of a given asset kind, reachable through its reference.
inline ProjectItem makeItem(const std::string& name, int32_t kind, const std::string& reference) {
  auto s       = std::make_shared<ScratchItem>();
  s->name      = name;
  s->kind      = kind;
  s->reference = reference;
  ProjectItem item(s);
  Workspace::items().push_back(item);
  return item;
}

}
