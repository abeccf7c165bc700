#pragma once

#include "platform/core/signal.h"
#include "platform/ui/widget.h"

#include <cstdint>

class Shelf;

// The content of the "Project" dock window: the asset browser, whose opened items it passes on.
class ProjectTree : public Tempest::Widget {
  public:
    ProjectTree();

    Shelf& shelf() const { return *browser; }

    // The global item id of the item the user opened.
    Tempest::Signal<void(uint64_t)> onItemActivated;

  private:
    Shelf* browser = nullptr;
};
