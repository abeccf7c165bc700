#pragma once

#include "platform/core/signal.h"

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Tempest {

class Widget;

// Makes the rows of a list view (and of a combo box's pop-up). The view owns the rows; the
// delegate is asked for them by index, and its signals ask the view to rebuild or refresh.
class ListDelegate {
  public:
    // Where a row is shown.
    enum Role : uint8_t {
      R_ListItem    = 0, // a row of a list view
      R_ListBoxItem = 1, // a row of a combo box's pop-up
    };

    ListDelegate()                               = default;
    ListDelegate(const ListDelegate&)            = delete;
    ListDelegate& operator=(const ListDelegate&) = delete;
    virtual ~ListDelegate();

    virtual size_t size() const = 0;
    // A new row for position; the caller owns it.
    virtual Widget* createView(size_t position) = 0;
    virtual Widget* createView(size_t position, Role role);
    // Takes a row out of use. It is destroyed at a later loop turn, so a row may remove itself
    // from its own handler.
    virtual void removeView(Widget* w, size_t position);
    // Brings the row at position up to date and answers the widget that stands there now. By
    // default the row is removed and made again.
    virtual Widget* update(Widget* w, size_t position, Role role = R_ListItem);
    // The text of an item, where the delegate has one (a combo box shows it).
    virtual std::string text(size_t position) const;

    // Hides a row and destroys it at a later loop turn.
    static void removeRow(Widget& w);

    // A row was chosen by the user.
    Signal<void(size_t)> onItemSelected;
    // The rows must be made again (their number changed).
    Signal<void()> onInvalidateView;
    // The rows must be refreshed in place.
    Signal<void()> onUpdateView;
};

// Rows made from an array of values: each a View (by default a button) with the value as its text,
// whose click selects the row.
template <class T, class View>
class ArrayListDelegate : public ListDelegate {
  public:
    explicit ArrayListDelegate(std::vector<T> values) : data(std::move(values)) {}

    size_t  size() const override { return data.size(); }
    Widget* createView(size_t position) override { return createView(position, R_ListItem); }
    Widget* createView(size_t position, Role) override {
      auto* v = new View();
      v->setText(data[position]);
      v->onClick.connect([this, position] { onItemSelected(position); });
      return v;
    }
    std::string text(size_t position) const override {
      if constexpr(std::is_convertible_v<const T&, std::string>)
        return position < data.size() ? std::string(data[position]) : std::string();
      else
        return std::string();
    }

    const std::vector<T>& values() const { return data; }

  private:
    std::vector<T> data;
};

}
