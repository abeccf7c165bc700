// List views, their delegates and combo boxes, driven through the window.

#include "uifixture.h"

#include "platform/ui/button.h"
#include "platform/ui/combobox.h"
#include "platform/ui/dialog.h"
#include "platform/ui/listview.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/uioverlay.h"

#include <gtest/gtest.h>

using namespace Tempest;

namespace {

// Fixture for tests in which a click opens a modal loop. Such a click doesn't return until the
// loop ends, so whatever is to happen meanwhile is handed to script() beforehand.
class Lists : public ::testing::Test, public UiTest::Harness {
  public:
    // Runs fn at the start of every modal loop (replacing the previous script).
    template <class F>
    void script(F&& fn) {
      // Only one script is connected at a time; a second one would otherwise act on the same
      // popup.
      SystemApi::onModalLoopStarted().disconnect(id);
      // The script is posted, not called, so it runs in a turn of the loop, once the popup is up.
      // It stays connected and runs again for each later loop.
      id = SystemApi::onModalLoopStarted().connect([fn](ModalLoop&) { Application::post(fn); });
    }
    // The signal outlives the test, and a connection left behind would call a script whose
    // captured locals are gone.
    ~Lists() override { SystemApi::onModalLoopStarted().disconnect(id); }

  private:
    Signal<void(ModalLoop&)>::Id id = 0;
};

// Rows are buttons "row i"; a kept row is refreshed in place by update.
class Rows : public ListDelegate {
  public:
    explicit Rows(size_t n) : n(n) {}
    size_t                      n;
    // Chooses what update does: keep the given row and change its text, or leave it to the base
    // class, which makes a new one.
    bool                        keepOnUpdate = false;
    // Counts rows built and rows refreshed in place, so a test can tell the two paths apart.
    int                         made = 0, refreshed = 0;
    std::function<void(size_t)> onRowClick;

    size_t  size() const override { return n; }
    Widget* createView(size_t i) override {
      ++made;
      auto* b = new Button("row " + std::to_string(i));
      b->setSizeHint(Size{80, 27});
      // The selection is reported before the test's own hook runs. The button keeps a pointer to
      // the delegate, which must therefore live as long as the rows can be clicked.
      b->onClick.connect([this, i] {
        onItemSelected(i);
        if(onRowClick)
          onRowClick(i);
      });
      return b;
    }
    Widget* update(Widget* w, size_t i, Role role) override {
      if(!keepOnUpdate)
        return ListDelegate::update(w, i, role);
      ++refreshed;
      static_cast<Button*>(w)->setText("fresh " + std::to_string(i));
      // Returning the same widget is what keeps the row in the list.
      return w;
    }
};

// Takes weak references: one turns false once its row is destroyed, so a test can ask about old
// rows without touching freed memory.
std::vector<WidgetRef> rowsOf(const ListView& list) {
  std::vector<WidgetRef> r;
  for(size_t i = 0; i < list.rowsCount(); ++i)
    r.emplace_back(&list.row(i));
  return r;
}

}

TEST_F(Lists, InvalidateRecreatesTheRowsAndUpdateKeepsThem) {
  auto& list = window.addWidget(new ListView(Vertical));
  list.setGeometry(0, 0, 200, 200);
  auto&      rows  = list.setDelegate(new Rows(3));
  const auto first = rowsOf(list);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(static_cast<Button&>(list.row(2)).text(), "row 2");

  list.invalidateView();
  Application::processEvents();
  // Three rows at first and three after the invalidation.
  EXPECT_EQ(rows.made, 6);
  for(const auto& r : first)
    EXPECT_FALSE(r) << "old rows are gone after the turn";

  rows.keepOnUpdate = true;
  const auto second = rowsOf(list);
  list.updateView();
  Application::processEvents();
  EXPECT_EQ(rows.made, 6);
  EXPECT_EQ(rows.refreshed, 3);
  // Compares addresses, since equal texts would not prove that the widgets were kept.
  for(size_t i = 0; i < second.size(); ++i)
    EXPECT_EQ(second[i].get(), &list.row(i));
  EXPECT_EQ(static_cast<Button&>(list.row(1)).text(), "fresh 1");

  rows.keepOnUpdate = false;
  list.updateView();
  EXPECT_EQ(rows.made, 9) << "the default update makes the row again";
  EXPECT_EQ(list.rowsCount(), 3u);
  EXPECT_EQ(list.row(1).y(), 27 + list.centralWidget().spacing());
}

TEST_F(Lists, ARowThatInvalidatesItsListDiesAfterItsHandler) {
  auto& list = window.addWidget(new ListView(Vertical));
  list.setGeometry(0, 0, 200, 200);
  list.setMargins(0);
  auto&               rows = list.setDelegate(new Rows(2));
  std::vector<size_t> selected;
  list.onItemSelected.connect([&](size_t i) { selected.push_back(i); });
  WidgetRef   clicked(&list.row(0));
  std::string textAfter;
  // Invalidates the list from within a row's own click, while that button's handler is still on
  // the call stack. Destroying the row at once would pull the button from under it.
  rows.onRowClick = [&](size_t) {
    list.invalidateView();
    // The row whose click this is must still be usable here.
    textAfter = static_cast<Button*>(clicked.get())->text();
  };
  input.click({10, 10});
  EXPECT_EQ(textAfter, "row 0");
  EXPECT_EQ(selected, (std::vector<size_t>{0}));
  // The old row outlives the whole click and goes in the next turn of the event loop.
  EXPECT_TRUE(clicked);
  Application::processEvents();
  EXPECT_FALSE(clicked);
  EXPECT_EQ(list.rowsCount(), 2u);
}

TEST_F(Lists, RowsThatDoNotFitScroll) {
  auto& list = window.addWidget(new ListView(Vertical));
  list.setGeometry(0, 0, 200, 100);
  list.setMargins(0);
  list.centralWidget().setSpacing(0);
  list.setDelegate(new Rows(10));
  ASSERT_TRUE(list.scrollBar().isVisible());
  // Ten rows of 27 pixels without spacing make 270, and 100 of them are in view, which leaves 170
  // to scroll.
  EXPECT_EQ(list.scrollBar().maxValue(), 270 - 100);
  EXPECT_EQ(list.row(0).w(), 200 - list.scrollBar().w());

  input.wheel({50, 50}, -2);
  const int64_t scrolled = list.scrollBar().value();
  EXPECT_GT(scrolled, 0);
  EXPECT_EQ(list.centralWidget().y(), -int(scrolled));

  // Two rows need only 54 of the 100 pixels, so the bar hides and the earlier scroll offset must
  // go back to 0, or the rows would stay out of place.
  list.setDelegate(new Rows(2));
  EXPECT_FALSE(list.scrollBar().isVisible());
  EXPECT_EQ(list.centralWidget().y(), 0);
}

TEST_F(Lists, ScrollBarClampsAndReportsEveryChange) {
  auto& bar = window.addWidget(new ScrollBar(Vertical));
  bar.setGeometry(0, 0, 12, 200);
  bar.setRange(0, 100);
  bar.setPageSize(100);
  std::vector<int64_t> seen;
  bar.onValueChanged.connect([&](int64_t v) { seen.push_back(v); });
  bar.setValue(30);
  // Clamped to 100 and reported as such; the next call sets the value it already has and so emits
  // nothing.
  bar.setValue(500);
  bar.setValue(100);
  EXPECT_EQ(seen, (std::vector<int64_t>{30, 100}));

  bar.setValue(0);
  // Going back to 0 was itself reported, so the record is emptied before the mouse steps.
  seen.clear();
  input.click({6, 190});
  EXPECT_EQ(bar.value(), 100) << "a track click moves a page";
  const Rect handle = bar.handleRect();
  // A page of 100 in a total of 200 takes half of the 200-pixel track. At the maximum the handle
  // starts at y = 100, so dragging it up by 100 pixels crosses the whole range.
  EXPECT_EQ(handle.h, 100);
  input.drag({6, handle.y + 10}, {6, 10}, 4);
  EXPECT_EQ(bar.value(), 0);
  input.wheel({6, 50}, -3);
  EXPECT_EQ(bar.value(), 3);
  EXPECT_EQ(seen.front(), 100);
  EXPECT_EQ(seen.back(), 3);
}

TEST_F(Lists, ComboBoxSettersAreSilentAndKeepAValidIndex) {
  auto& combo = window.addWidget(new ComboBox());
  combo.setGeometry(10, 10, 120, 27);
  int signals = 0;
  combo.onSelectionChanged.connect([&](size_t) { ++signals; });
  combo.onItemSelected.connect([&](size_t) { ++signals; });
  combo.setItems({"Albedo", "Normal"});
  combo.setCurrentIndex(1);
  EXPECT_EQ(combo.currentIndex(), 1u);
  combo.setCurrentIndex(2);
  EXPECT_EQ(combo.currentIndex(), 1u) << "an index past the end keeps the selection";
  EXPECT_EQ(combo.currentText(), "Normal");
  EXPECT_EQ(signals, 0);

  combo.setItems({});
  EXPECT_EQ(combo.currentText(), "");
  // Counts modal loops: a popup would start one and run the script.
  int loops = 0;
  script([&] { ++loops; });
  input.click({20, 20});
  EXPECT_EQ(loops, 0) << "an empty box opens no list";
}

TEST_F(Lists, ComboBoxPopupChoiceEmitsBothSignals) {
  auto& combo = window.addWidget(new ComboBox());
  combo.setGeometry(10, 10, 120, 27);
  combo.setItems({"UV projection", "Tri-Planar projection"});
  std::vector<std::string> got;
  combo.onSelectionChanged.connect([&](size_t i) { got.push_back("changed " + std::to_string(i)); });
  combo.onItemSelected.connect([&](size_t i) { got.push_back("picked " + std::to_string(i)); });
  // Opens the popup and picks row i. The script is set first because the click below returns only
  // when the popup has closed.
  auto pickRow = [&](size_t i) {
    script([&, i] {
      // The list sits two levels below the overlay. Casting to a reference throws if the popup is
      // built differently, instead of reading a wrong type.
      auto&         list = dynamic_cast<ListView&>(window.overlay(0).widget(0).widget(0));
      const Widget& row  = list.row(i);
      input.click(row.mapToRoot(Point{row.w() / 2, row.h() / 2}));
    });
    input.click({20, 20});
  };
  pickRow(1);
  EXPECT_EQ(got, (std::vector<std::string>{"changed 1", "picked 1"}));
  EXPECT_EQ(combo.currentIndex(), 1u);
  EXPECT_FALSE(combo.isPopupOpen());
  EXPECT_EQ(window.overlaysCount(), 0u);
  got.clear();
  // Picking the current row again is still a pick but no change, so only onItemSelected fires.
  pickRow(1);
  EXPECT_EQ(got, (std::vector<std::string>{"picked 1"}));
}

TEST_F(Lists, ComboBoxShowsACustomDelegatesRows) {
  // Reuses the rows of ArrayListDelegate but restyles them, and records the role each was asked
  // for.
  class Flat : public ArrayListDelegate<std::string, Button> {
    public:
      using ArrayListDelegate::ArrayListDelegate;
      Widget* createView(size_t i, Role role) override {
        auto* b = static_cast<Button*>(ArrayListDelegate::createView(i, role));
        b->setButtonType(WidgetState::T_FlatButton);
        roles.push_back(role);
        return b;
      }
      std::vector<Role> roles;
  };
  auto& combo = window.addWidget(new ComboBox());
  combo.setGeometry(10, 10, 120, 27);
  auto* d = new Flat(std::vector<std::string>{"Normal", "Add", "Subtract"});
  combo.setDelegate(d);
  EXPECT_EQ(combo.currentText(), "Normal");
  std::vector<std::string> shown;
  script([&] {
    auto& list = dynamic_cast<ListView&>(window.overlay(0).widget(0).widget(0));
    for(size_t i = 0; i < list.rowsCount(); ++i) {
      auto& b = static_cast<Button&>(list.row(i));
      shown.push_back(b.text() + (b.buttonType() == WidgetState::T_FlatButton ? " flat" : ""));
    }
    // Closes the popup without a choice, so the index stays 0 and the click that opened it can
    // return.
    input.key(Event::K_ESCAPE);
  });
  input.click({20, 20});
  EXPECT_EQ(shown, (std::vector<std::string>{"Normal flat", "Add flat", "Subtract flat"}));
  // Exactly three entries: the popup built each row once, and all of them as list box items.
  EXPECT_EQ(d->roles, (std::vector<ListDelegate::Role>(3, ListDelegate::R_ListBoxItem)));
  EXPECT_EQ(combo.currentIndex(), 0u);
}

TEST_F(Lists, AComboBoxRemovedByItsOwnSignalLeavesNothingBehind) {
  auto* combo = &window.addWidget(new ComboBox());
  combo->setGeometry(10, 10, 120, 27);
  combo->setItems({"a", "b"});
  // Removes the box while it is still reporting the choice made in its popup, so the code after
  // the signal can't rely on the box being there.
  combo->onSelectionChanged.connect([&](size_t) { window.removeWidget(combo); });
  script([&] {
    auto&         list = dynamic_cast<ListView&>(window.overlay(0).widget(0).widget(0));
    const Widget& row  = list.row(1);
    input.click(row.mapToRoot(Point{row.w() / 2, row.h() / 2}));
  });
  input.click({20, 20});
  // Gives deferred deletions their turn before the window is checked for leftovers.
  Application::processEvents();
  EXPECT_EQ(window.widgetsCount(), 0u);
  EXPECT_EQ(window.overlaysCount(), 0u);
}
