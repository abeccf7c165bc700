/*
 * Titles a dock slot from its kind and looks for visible direct children.
 */
#include "ui/window/toolwindow.h"

ToolWindow::ToolWindow(uint8_t kind) : caption(titleOf(kind)), toolKind(kind) {
  // Kinds 2 and 7 both become "dock:Properties", so the name doesn't identify the kind.
  setObjectName("dock:" + caption);
  setMargins(0);
  setLayout(Tempest::Vertical);
}

const char* ToolWindow::titleOf(uint8_t kind) {
  // Indexed by Kind, so keep the enum's order.
  static const char* const titles[KindCount] = {"Project", "Layers",    "Properties", "Texture set",
                                                "3D view", "Node view", "Parameters", "Properties"};
  return kind < KindCount ? titles[kind] : "";
}

bool ToolWindow::hasContent() const {
  for(size_t i = 0; i < widgetsCount(); ++i)
    if(widget(i).isVisible())
      return true;
  return false;
}
