/*
 * Shows a tree of items as columns of rows over a window and blocks the caller until the menu
 * ends. exec adds an overlay, opens the first column and runs a modal loop; rows then either
 * activate an item and end the loop, or open a further column. The list levels holds the open
 * columns by depth, the root's at index 0, and is cut back to a depth before a column is put
 * there. A handler can destroy the menu while exec is still on the stack, so a shared flag tells
 * exec whether its members still exist.
 */
#include "platform/ui/menu.h"

#include "platform/ui/modalloop.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/panel.h"
#include "platform/ui/style.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/uiruntime.h"
#include "platform/ui/window.h"

#include <algorithm>

namespace Tempest {

// Covers the window while the menu is shown: a press outside every level closes the menu.
class Menu::Overlay : public UiOverlay {
  public:
    explicit Overlay(Menu& m) : menu(&m) { setModal(true); }
    // The overlay can outlive its menu until the deferred deletion, so the handlers test this
    // pointer before use.
    void detach() { menu = nullptr; }

    // A request to close the window closes the menu and goes on.
    bool handleCloseRequest() override {
      if(menu != nullptr)
        menu->close();
      return false;
    }

  protected:
    void mouseDownEvent(MouseEvent&) override {
      if(menu != nullptr)
        menu->close();
    }
    void keyDownEvent(KeyEvent& e) override {
      if(e.key == Event::K_ESCAPE && menu != nullptr)
        menu->close();
    }

  private:
    Menu* menu;
};

// One column of rows: the menu itself or one of its open sub-menus.
class Menu::Level : public Panel {
  public:
    Level(Menu& m, Item& items) : menu(m), items(items) {
      setLayout(Vertical);
      setMargins(style().metrics().margin / 2);
      // openLevel adds up row heights and margins with no gap, so a spacing here would make the
      // column too short.
      setSpacing(0);
      // exec focuses the column itself, so the arrow keys work before a row is highlighted.
      setFocusPolicy(ClickFocus);
    }
    Item& source() const { return items; }

  protected:
    void paintEvent(PaintEvent& e) override {
      // A flat panel framed like a dialog, without darkening what lies around it.
      Panel::paintEvent(e);
      Painter p(e);
      style().drawShadowPanel(p, this, Style::E_Background, widgetState(), Rect{0, 0, w(), h()}, Style::Extra(),
                              Rect{1, 1, w() - 2, h() - 2}, Rect{});
    }
    // Takes presses on the frame around the rows, which would otherwise close the menu through the
    // overlay.
    void mouseDownEvent(MouseEvent&) override {}
    void keyDownEvent(KeyEvent& e) override {
      switch(e.key) {
      case Event::K_ESCAPE:
        menu.close();
        return;
      case Event::K_Up:
        step(-1);
        return;
      case Event::K_Down:
        step(1);
        return;
      case Event::K_Right:
        openFocused();
        return;
      case Event::K_Left:
        menu.closeLevel(*this);
        return;
      default:
        e.ignore();
        return;
      }
    }

  private:
    // The row holding the keyboard focus, or the count of rows when none does.
    size_t focusedRow() const {
      for(size_t i = 0; i < widgetsCount(); ++i)
        if(widget(i).hasFocus())
          return i;
      return widgetsCount();
    }
    // Moves the focus by one row, round the ends.
    void step(int delta) {
      const size_t n = widgetsCount();
      if(n == 0)
        return;
      const size_t at = focusedRow();
      size_t       to;
      // With no focused row, down starts at the first row and up at the last. Otherwise up adds n
      // - 1 instead of subtracting 1, which keeps the unsigned sum from wrapping: of 4 rows, up
      // from row 0 gives (0 + 4 + 3) % 4 = 3, and down from row 3 gives (3 + 4 + 1) % 4 = 0.
      if(at == n)
        to = delta > 0 ? 0 : n - 1;
      else
        to = (at + n + size_t(delta > 0 ? 1 : n - 1)) % n;
      widget(to).setFocus(true);
    }
    void openFocused() {
      const size_t at = focusedRow();
      if(at == widgetsCount())
        return;
      auto& row = static_cast<ItemButton&>(widget(at));
      if(!row.item().hasSubMenu())
        return;
      // The focus call below needs the sub-menu already in levels, so the signal comes first.
      row.onSubMenu();
      menu.focusLevelAfter(*this);
    }

    Menu& menu;
    Item& items;
};

void Menu::focusLevelAfter(Level& level) {
  for(size_t i = 0; i + 1 < levels.size(); ++i)
    if(levels[i] == &level)
      if(Widget* next = levels[i + 1].get(); next != nullptr && next->widgetsCount() > 0)
        next->widget(0).setFocus(true);
}

void Menu::closeLevel(Level& level) {
  for(size_t i = 1; i < levels.size(); ++i) {
    if(levels[i] != &level)
      continue;
    // Back to the row that opened it.
    Widget* parent = levels[i - 1].get();
    // Deeper columns go first, then this one. Deletion is deferred because the call comes from
    // this column's own key handler, and level is still read below.
    while(levels.size() > i) {
      if(Widget* old = levels.back().get()) {
        old->setVisible(false);
        old->deleteLater();
      }
      levels.pop_back();
    }
    for(size_t r = 0; parent != nullptr && r < parent->widgetsCount(); ++r)
      if(&static_cast<ItemButton&>(parent->widget(r)).item() == &level.source())
        parent->widget(r).setFocus(true);
    return;
  }
}

Menu::Item::Item(std::string text, std::string extraText, Icon icon)
  : text(std::move(text)), extraText(std::move(extraText)), icon(std::move(icon)) {}

Menu::Item& Menu::Item::addItem(std::string text, std::string extraText, Icon icon) {
  // Each item is allocated on its own, so its address stays the same when the vector grows; rows
  // and columns keep references to items.
  children.push_back(std::make_unique<Item>(std::move(text), std::move(extraText), std::move(icon)));
  return *children.back();
}

Menu::ItemButton::ItemButton(Item& item) : it(item) {
  setButtonType(WidgetState::T_FlatButton);
  setMargins(Margin(8, 8, 4, 4));
  setText(item.text);
  if(!item.icon.isEmpty())
    setIcon(item.icon);
  setExtraText(item.extraText);
}

namespace {

// Where the parts of a menu row go, from its margins.
struct RowParts {
    int iconW;  // the icon column, kept for every row so that the texts line up
    int gap;    // between the columns
    int arrowW; // the sub-menu arrow
};

// With a margin of 4 and a button size of 28, the icon column is 20 wide, the gap 8 and the arrow
// 12, or 0 without sub-items.
RowParts rowParts(const Style& st, bool subMenu) {
  const int m = st.metrics().margin;
  return RowParts{st.metrics().buttonSize - 2 * m, 2 * m, subMenu ? 3 * m : 0};
}

}

void Menu::ItemButton::setExtraText(std::string_view utf8) {
  extra = sanitizeUtf8(utf8);
  updateSizeHint();
  update();
}

void Menu::ItemButton::updateSizeHint() {
  const RowParts parts  = rowParts(style(), it.hasSubMenu());
  const Margin   m      = margins();
  const int      textW  = font().textSize(text()).w;
  const int      extraW = extra.empty() ? 0 : font().textSize(extra).w + 3 * parts.gap;
  const int      height = std::max(style().metrics().buttonSize, font().lineHeight() + m.yMargin());
  setSizeHint(Size{m.left + parts.iconW + parts.gap + textW + extraW + parts.arrowW + m.right, height});
}

void Menu::ItemButton::emitClick() {
  if(it.hasSubMenu())
    onSubMenu();
  else
    Button::emitClick();
}

void Menu::ItemButton::mouseEnterEvent(MouseEvent&) {
  // The pointer and the arrow keys share one highlighted row.
  setFocus(true);
  if(it.hasSubMenu())
    onSubMenu();
}

void Menu::ItemButton::paintEvent(PaintEvent& e) {
  Painter        p(e);
  const Style&   st    = style();
  const RowParts parts = rowParts(st, it.hasSubMenu());
  const Margin   m     = margins();
  Style::Extra   extraRecord(*this);
  WidgetState    ts = widgetState();
  ts.focus          = false;
  WidgetState lit   = widgetState();
  // Keyboard focus is drawn as hover, while the text state has its focus cleared, so both ways of
  // reaching a row look alike.
  lit.hovered       = lit.hovered || hasFocus();
  st.draw(p, static_cast<Button*>(this), Style::E_ItemHover, lit, Rect{0, 0, w(), h()}, extraRecord);
  if(!icon().isEmpty()) {
    const Sprite& s = icon().sprite(parts.iconW, parts.iconW, isEnabledInTree() ? Icon::Normal : Icon::Disabled);
    p.setBrush(Brush(s));
    p.drawRect(m.left + (parts.iconW - int(s.w())) / 2, (h() - int(s.h())) / 2, int(s.w()), int(s.h()));
  }
  extraRecord.align = Painter::AlignLeft;
  const int  textX  = m.left + parts.iconW + parts.gap;
  const Rect inner{0, m.top, w(), h() - m.yMargin()};
  st.draw(p, textData(), Style::E_Text, ts, Rect{textX, inner.y, w() - textX, inner.h}, extraRecord);
  if(!extra.empty()) {
    Style::Extra right = extraRecord;
    right.align        = Painter::AlignRight;
    right.fontColor    = st.colors().disabledText;
    st.draw(p, TextModel(extra), Style::E_Text, ts, Rect{0, inner.y, w() - m.right - parts.arrowW, inner.h}, right);
  }
  if(it.hasSubMenu()) {
    // A small arrow pointing right.
    const Pen keep = p.pen();
    p.setPen(Pen(st.colors().text, BlendMode::Alpha, 1.f));
    const int x = w() - m.right - parts.arrowW / 2 - 2, y = h() / 2 - 4;
    // The four strokes are 8, 6, 4 and 2 pixels tall, each one pixel further right and centred on
    // the same height.
    for(int i = 0; i < 4; ++i)
      p.drawLine(x + i, y + i, x + i, y + 8 - i);
    p.setPen(keep);
  }
}

Menu::Menu() = default;

// A loop that is set is a local of exec, still on the stack: it is told to end, and the cleared
// flag keeps exec from touching the destroyed members.
Menu::~Menu() {
  if(loop != nullptr)
    loop->exit(0);
  *alive = false;
  if(Overlay* o = shownOverlay()) {
    // A handler of one of its rows may be running: the rows go at the next turn.
    o->detach();
    o->setVisible(false);
    o->deleteLater();
  }
}

Menu::Overlay* Menu::shownOverlay() const { return static_cast<Overlay*>(overlay.get()); }

Menu::Item& Menu::addItem(std::string text, std::string extraText, Icon icon) {
  return root.addItem(std::move(text), std::move(extraText), std::move(icon));
}

Menu::ItemButton* Menu::createItem(Item& item) {
  auto* b = new ItemButton(item);
  // The handler may destroy the menu, so the lambda holds its own share of the flag and calls
  // close only while the menu exists.
  b->onClick.connect([this, &item, guard = alive] {
    item.onActivated();
    if(*guard)
      close();
  });
  b->onSubMenu.connect([this, &item, b] { openSubMenu(item, *b); });
  return b;
}

// The depth is the index the new column takes in levels. The overlay must already be shown, as
// exec and openSubMenu ensure.
Menu::Level* Menu::openLevel(Item& items, const Point& at, int minW, size_t depth) {
  auto* level = new Level(*this, items);
  for(size_t i = 0; i < items.itemsCount(); ++i) {
    ItemButton* row = createItem(items.item(i));
    row->setEnabled(items.item(i).enabled);
    row->updateSizeHint();
    level->addWidget(row);
  }

  int width = minW, height = level->margins().yMargin();
  for(size_t i = 0; i < level->widgetsCount(); ++i) {
    const Widget& row = level->widget(i);
    width             = std::max(width, row.sizeHint().w + level->margins().xMargin());
    height += std::max(row.sizeHint().h, row.minSize().h);
  }
  Point pos = at;
  if(Window* win = shownOverlay()->hostWindow()) {
    // The lower bound is applied last: at x 700 in a window 800 wide, a column 200 wide moves to
    // 600, while one wider than the window starts at 0.
    pos.x = std::max(0, std::min(pos.x, win->w() - width));
    pos.y = std::max(0, std::min(pos.y, win->h() - height));
  }
  shownOverlay()->addWidget(level);
  level->setGeometry(pos.x, pos.y, width, height);

  while(levels.size() > depth) {
    if(Widget* old = levels.back().get()) {
      old->setVisible(false);
      old->deleteLater();
    }
    levels.pop_back();
  }
  levels.emplace_back(level);
  return level;
}

void Menu::openSubMenu(Item& item, Widget& from) {
  if(shownOverlay() == nullptr || !item.hasSubMenu())
    return;
  // A row found in column i opens at i + 1; one found in no column opens after the deepest.
  size_t depth = levels.size();
  for(size_t i = 0; i < levels.size(); ++i)
    if(levels[i] == from.owner())
      depth = i + 1;
  // When this row's sub-menu is already open, hovering or clicking again does not build it anew.
  if(depth < levels.size()) {
    auto* open = static_cast<Level*>(levels[depth].get());
    if(open != nullptr && &open->source() == &item)
      return;
  }
  const Point at = from.mapToRoot(Point{from.w(), 0});
  openLevel(item, at, 0, depth);
}

void Menu::exec(Widget& owner, const Point& pos, bool matchOwnerWidth) {
  if(loop != nullptr || UiRuntime::instance().windows().empty() || root.itemsCount() == 0)
    return;
  auto* o = new Overlay(*this);
  SystemApi::addOverlay(o);
  overlay             = WidgetRef(o);
  Window*         win = o->hostWindow();
  // Taken before the new column gets the focus, so that it can be given back at the end.
  const WidgetRef previousFocus(win != nullptr ? win->focusWidget() : nullptr);

  const int minW  = std::max(minWidth, matchOwnerWidth ? owner.w() : 0);
  Level*    first = openLevel(root, owner.mapToRoot(pos), minW, 0);
  first->setFocus(true);

  // This copy on the stack outlives the menu, so it can be read after the loop before any member
  // is.
  const auto guard = alive;
  ModalLoop  modalLoop;
  loop = &modalLoop;
  modalLoop.exec();
  if(!*guard)
    return;
  loop = nullptr;
  levels.clear();
  // The row handler that called close has returned once the loop is over, so the overlay is
  // deleted at once instead of deferred.
  if(Overlay* done = shownOverlay()) {
    overlay = WidgetRef();
    done->detach();
    delete done;
  }
  if(Widget* f = previousFocus.get())
    f->setFocus(true);
}

void Menu::close() {
  if(loop != nullptr)
    loop->exit(0);
}

}
