/*
 * Fills the dock with a single Shelf and re-emits each opened item's id through onItemActivated.
 */
#include "ui/window/projecttree.h"

#include "ui/window/shelf.h"

ProjectTree::ProjectTree() {
  setSizePolicy(Tempest::Preferred, Tempest::Preferred);
  setMargins(0);
  setLayout(Tempest::Vertical);
  browser = &addWidget(new Shelf());
  browser->onOpenItem.connect([this](uint64_t id) { onItemActivated(id); });
}
