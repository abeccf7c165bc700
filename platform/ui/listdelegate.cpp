/*
 * Default row handling: creation ignores the role, and update goes through the virtual removeView
 * and createView, so overriding those changes refreshing too.
 */
#include "platform/ui/listdelegate.h"

#include "platform/ui/widget.h"

namespace Tempest {

ListDelegate::~ListDelegate() = default;

Widget* ListDelegate::createView(size_t position, Role) { return createView(position); }

void ListDelegate::removeView(Widget* w, size_t) {
  if(w != nullptr)
    removeRow(*w);
}

void ListDelegate::removeRow(Widget& w) {
  // Hidden at once, as the widget itself lives on for a while.
  w.setVisible(false);
  w.deleteLater();
}

Widget* ListDelegate::update(Widget* w, size_t position, Role role) {
  removeView(w, position);
  return createView(position, role);
}

std::string ListDelegate::text(size_t) const { return std::string(); }

}
