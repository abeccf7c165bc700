/*
 * Shows the current item of a delegate and runs a pop-up list to change it. A left release or a
 * key calls showPopup(), which blocks in exec() while the list is open; picking a row calls
 * choose(), which stores the index, closes the list and then signals. Handlers can destroy the box
 * during that time, so both methods hold a WidgetRef and test it before touching members again.
 */
#include "platform/ui/combobox.h"

#include "platform/core/application.h"
#include "platform/ui/button.h"
#include "platform/ui/dialog.h"
#include "platform/ui/listview.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/style.h"
#include "platform/ui/textmodel.h"
#include "platform/ui/window.h"

#include <algorithm>

namespace Tempest {

// The pop-up list: a list view over the box's delegate, closed by a choice or a press outside.
class ComboBox::Popup : public Dialog {
  public:
    Popup(ComboBox& box, std::shared_ptr<ListDelegate> d) {
      setPopup(true);
      setMargins(1);
      setLayout(Vertical);
      list = &addWidget(new ListView(Vertical));
      list->setObjectName("combo-list");
      list->setMargins(0);
      list->centralWidget().setSpacing(0);
      list->setRole(ListDelegate::R_ListBoxItem);
      list->implSetDelegate(std::move(d));
      list->onItemSelected.connect([&box](size_t i) { box.choose(i); });

      Window*   win    = box.window();
      const int rowsH  = list->sizeHint().h + margins().yMargin();
      const int width  = std::max(box.w(), list->sizeHint().w + margins().xMargin());
      Point     at     = box.mapToRoot(Point{0, box.h()});
      int       height = rowsH;
      if(win != nullptr) {
        // Below the box when it fits, otherwise above it, otherwise as tall as the window allows.
        const int below = win->h() - at.y, above = box.mapToRoot(Point{0, 0}).y;
        // With rowsH 200, a window 600 high and a box from y 470 to 500, below is 100 and above is
        // 470, so the list opens upwards at y 270. Had above been 80, it would open downwards, cut
        // to 100.
        if(rowsH > below && above > below) {
          height = std::min(rowsH, above);
          at.y   = above - height;
        } else {
          height = std::min(rowsH, below);
        }
        // Shifts the list left when it would pass the window's right edge; if it is wider than the
        // window, the outer max pins it to 0.
        at.x = std::max(0, std::min(at.x, win->w() - width));
      }
      setGeometry(at.x, at.y, width, std::max(height, 1));
    }

    // Detaches the delegate before the base destructor runs, while the list can still be reached.
    ~Popup() override { list->removeDelegate(); }

  protected:
    void paintShadow(PaintEvent&) override {}

  private:
    ListView* list = nullptr;
};

ComboBox::ComboBox() {
  setFocusPolicy(ClickFocus);
  setSizePolicy(Preferred, Fixed);
  setSizeHint(Size{100, style().metrics().buttonSize});
}

ComboBox::~ComboBox() {
  // Reached with an open list when the box is destroyed inside exec(); showPopup() then finds its
  // reference dead and leaves the members alone.
  if(openPopup != nullptr)
    openPopup->close();
}

void ComboBox::setItems(const std::vector<std::string>& items) {
  std::vector<std::string> clean;
  clean.reserve(items.size());
  for(const auto& s : items)
    clean.push_back(sanitizeUtf8(s));
  setDelegate(new ArrayListDelegate<std::string, Button>(std::move(clean)));
}

void ComboBox::setDelegate(ListDelegate* d) {
  del.reset(d);
  const size_t n = itemsCount();
  // NoSelection is the largest size_t, so a cleared selection also becomes 0 here; call
  // clearSelection() after changing the items to keep the box blank.
  if(current >= n)
    current = 0;
  update();
}

void ComboBox::setCurrentIndex(size_t i) {
  if(i >= itemsCount() || i == current)
    return;
  current = i;
  update();
}

void ComboBox::clearSelection() {
  current = NoSelection;
  update();
}

std::string ComboBox::currentText() const {
  // Also covers NoSelection and a null delegate, for which itemsCount() is 0, so del is
  // dereferenced just for a valid index.
  if(current >= itemsCount())
    return std::string();
  return del->text(current);
}

void ComboBox::setFont(const Font& f) {
  fnt = f;
  update();
}

const Font& ComboBox::font() const { return fnt.isEmpty() ? Application::font() : fnt; }

int ComboBox::fittingWidth() const {
  int widest = 0;
  // A widest text of 80 with margin 4 gives 80 + 8 + 28 = 116, and paintEvent() takes the same 36
  // off again.
  for(size_t i = 0; i < itemsCount(); ++i)
    widest = std::max(widest, font().textSize(del->text(i)).w);
  // The text's room as paintEvent leaves it.
  return widest + 2 * style().metrics().margin + TextArrowRoom;
}

void ComboBox::choose(size_t i) {
  WidgetRef alive(this);
  if(i >= itemsCount())
    return;
  // After clearSelection() a pick of any valid row counts as a change, since NoSelection matches
  // no index.
  const bool changed = i != current;
  current            = i;
  update();
  // Close first: the handlers may open dialogs of their own.
  if(openPopup != nullptr)
    openPopup->close();
  if(changed)
    onSelectionChanged(i);
  // A handler of onSelectionChanged may have deleted the box, and the second signal is a member of
  // it.
  if(alive)
    onItemSelected(i);
}

void ComboBox::showPopup() {
  if(openPopup != nullptr || del == nullptr || del->size() == 0 || window() == nullptr)
    return;
  WidgetRef alive(this);
  Popup     popup(*this, del);
  // Points at a local object, so it has to be reset once exec() returns; until then it also blocks
  // a second opening and keeps the box drawn as pressed.
  openPopup = &popup;
  update();
  popup.exec();
  if(alive) {
    openPopup = nullptr;
    update();
  }
}

void ComboBox::paintEvent(PaintEvent& e) {
  Painter      p(e);
  const Style& st = style();
  const Rect   whole{0, 0, w(), h()};
  WidgetState  state = widgetState();
  state.pressed      = state.pressed || openPopup != nullptr;
  Style::Extra extra;
  extra.font = font();
  // The typed null selects the style's drawing for buttons without passing a button, as the box is
  // not one.
  st.draw(p, static_cast<Button*>(nullptr), Style::E_Background, state, whole, extra);
  st.drawDropDownArrow(p, this, Style::E_Background, state, whole, extra);
  const int   m  = st.metrics().margin;
  WidgetState ts = state;
  ts.focus       = false;
  st.draw(p, TextModel(currentText()), Style::E_Text, ts, Rect{2 * m, 0, w() - 2 * m - TextArrowRoom, h()}, extra);
}

void ComboBox::mouseDownEvent(MouseEvent& e) {
  if(e.button != ButtonLeft)
    e.ignore();
}

void ComboBox::mouseUpEvent(MouseEvent& e) {
  if(e.button == ButtonLeft && Rect{0, 0, w(), h()}.contains(e.x, e.y))
    showPopup();
}

void ComboBox::mouseMoveEvent(MouseEvent&) {}

// The wheel is passed on, so scrolling over the box leaves the selection as it is.
void ComboBox::mouseWheelEvent(MouseEvent& e) { e.ignore(); }

void ComboBox::keyDownEvent(KeyEvent& e) {
  if(e.key == Event::K_Space || e.key == Event::K_Return || e.key == Event::K_Down)
    showPopup();
  else
    e.ignore();
}

}
