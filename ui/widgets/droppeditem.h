#pragma once

#include "app/foundation/projectitem.h"

#include <optional>

namespace Tempest {
class Widget;
}

// The item a dragged widget stands for: a ProjectItemView's item, looked up in the workspace.
// Nothing for other widgets, and for an id that no longer names an item (the asset browser
// rescanned since the tile was made).
std::optional<ProjectItem> droppedItem(const Tempest::Widget* dragged);
