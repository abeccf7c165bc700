/*
 * Finds the project item behind a dragged view by its id.
 */
#include "ui/widgets/droppeditem.h"

#include "app/workspace.h"
#include "ui/widgets/projectitemview.h"

#include <stdexcept>

std::optional<ProjectItem> droppedItem(const Tempest::Widget* dragged) {
  // A null dragged widget fails this cast too and gives nothing.
  const auto* view = dynamic_cast<const ProjectItemView*>(dragged);
  auto*       ws   = Workspace::instance();
  if(view == nullptr || ws == nullptr)
    return std::nullopt;
  try {
    return ws->itemById(view->itemId());
  } catch(const std::logic_error&) {
    return std::nullopt;
  }
}
