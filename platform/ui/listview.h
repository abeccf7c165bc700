#pragma once

#include "platform/core/signal.h"
#include "platform/ui/listdelegate.h"
#include "platform/ui/widget.h"

#include <memory>
#include <vector>

namespace Tempest {

class ScrollBar;

// Rows made by a delegate, stacked along the orientation, each at its size hint and as wide as
// the view across it. Rows that do not fit scroll, with a scroll bar and the wheel.
class ListView : public Widget {
  public:
    explicit ListView(Orientation orientation = Vertical);

    // Takes ownership of the delegate and makes its rows.
    template <class T>
    T& setDelegate(T* d) {
      implSetDelegate(d);
      return *d;
    }
    void implSetDelegate(ListDelegate* d);
    // A delegate shared with its owner (a combo box keeps its own).
    void          implSetDelegate(std::shared_ptr<ListDelegate> d);
    void          removeDelegate();
    ListDelegate* delegate() const { return del.get(); }
    void          setRole(ListDelegate::Role r) { role = r; }

    // Makes every row again.
    void invalidateView();
    // Asks the delegate to bring each row up to date in place; when the number of rows changed
    // they are made again.
    void updateView();

    Orientation orientation() const { return orient; }
    // Turns the view: the rows stack along the new orientation, and so does the scroll bar.
    void setOrientation(Orientation o);
    // The widget that holds the rows.
    Widget&    centralWidget() const;
    ScrollBar& scrollBar() const { return *bar; }
    size_t     rowsCount() const { return rows.size(); }
    Widget&    row(size_t i) const { return *rows[i].get(); }

    // A row's delegate reported a selection.
    Signal<void(size_t)> onItemSelected;

  protected:
    void mouseWheelEvent(MouseEvent& e) override;

  private:
    class Content;
    class ViewLayout;

    void connectDelegate();
    void clearRows();

    Orientation                   orient;
    Content*                      content = nullptr;
    ScrollBar*                    bar     = nullptr;
    std::shared_ptr<ListDelegate> del;
    std::vector<WidgetRef>        rows;
    ListDelegate::Role            role = ListDelegate::R_ListItem;
    // Last, so that the view no longer hears from the delegate once its rows start to go.
    std::vector<ScopedConnection> delegateConnections;
};

}
