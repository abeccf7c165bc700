/*
 * Keeps a row of tabs matched to the editors of a Source and lays it out so that the current one
 * stays in view. syncTabs and setCurrentIndex both end in applyLayout, which picks the run of tabs
 * to show and remembers where it starts. Clicks only raise onTabClicked and onTabClosed with a
 * position: the strip neither changes the current tab nor drops one by itself, so its owner
 * answers with those two calls.
 */
#include "ui/window/tabs.h"

#include "gpu/resources.h"
#include "platform/ui/painter.h"
#include "ui/widgets/iconbutton.h"
#include "ui/window/baseeditor.h"
#include "ui/window/menubar.h"

#include <algorithm>
#include <numeric>

using namespace Tempest;

Tabs::Tab::Tab(Tabs& strip, size_t index) : strip(strip), position(index) {
  setFont(strip.tabFont);
  close = &addWidget(new CloseButton());
  close->setButtonType(WidgetState::T_FlatButton);
  close->setSizePolicy(Fixed, Fixed);
  close->setIcon(strip.closeIcon);
  close->resize(CloseSize, CloseSize);
  close->onClick.connect([this] { this->strip.onTabClosed(position); });
}

void Tabs::CloseButton::paintEvent(PaintEvent& e) {
  if(icon().isEmpty())
    return;
  Painter p(e);
  p.setBrush(Brush(icon().sprite(w(), h(), isEnabledInTree() ? Icon::Normal : Icon::Disabled)));
  p.drawRect(0, 0, w(), h());
}

// A tab 128 wide and 27 tall has its button at x 104, y 5, which leaves 8 free at the right edge.
void Tabs::Tab::resizeEvent(SizeEvent&) { close->setGeometry(w() - 24, (h() - CloseSize) / 2, CloseSize, CloseSize); }

void Tabs::Tab::emitClick() {
  strip.onTabClicked(position);
  Button::emitClick();
}

void Tabs::Tab::paintEvent(PaintEvent& e) {
  Painter     p(e);
  const bool  isCurrent = strip.current == position;
  const float alpha     = isCurrent ? 1.f : isHovered() ? 0.75f : 0.5f;
  p.setBrush(Brush(Resources::themeColor(Resources::Border, alpha)));
  p.drawRect(0, 0, w(), h());
  if(isCurrent) {
    p.setBrush(Brush(Resources::palette[Resources::Accent]));
    p.drawRect(0, 0, w(), 3);
  }
  p.setFont(font());
  p.setBrush(Brush(Resources::palette[Resources::Text]));
  // Left of the close button, shortened when the tab is narrower than its title.
  const bool cut = p.drawTextLine(Rect{8, 0, close->x() - 4 - 8, h()}, text());
  setToolTip(cut ? std::string_view(text()) : std::string_view());
}

void Tabs::Lay::applyLayout() {
  auto& strip = static_cast<Tabs&>(*owner());
  // Hiding a tab asks its owner for a layout again; the one under way already places it.
  if(strip.laying)
    return;
  strip.laying = true;

  const size_t     n = strip.tabCount();
  std::vector<int> widths(n);
  for(size_t i = 0; i < n; ++i)
    widths[i] = std::max(strip.tab(i).sizeHint().w + 40, MinWidth);
  const bool overflow = std::accumulate(widths.begin(), widths.end(), 0) > strip.w();

  // The run of tabs shown: [first, last).
  size_t first = 0, last = n;
  if(overflow) {
    // The list button's square is set aside only once the tabs overflow: in a strip 400 wide,
    // three tabs of 128 fit without it, while four leave a room of 373, enough for two whole tabs.
    const int room = std::max(strip.w() - Height, 0);
    // No tab may be wider than the room, or the current one could fail to fit even as the only tab
    // shown.
    for(int& w : widths)
      w = std::min(w, room);
    auto span = [&](size_t from, size_t to) { // width of the tabs [from, to]
      return std::accumulate(widths.begin() + std::ptrdiff_t(from), widths.begin() + std::ptrdiff_t(to) + 1, 0);
    };
    first = std::min(strip.first, n - 1);
    if(strip.current < n) {
      first = std::min(first, strip.current);
      // Drops tabs from the left only until the current one fits. With a room of 373, tabs of 128
      // and a run starting at 0, making tab 4 current moves the start to 3, as tabs 2 to 4 would
      // need 384.
      while(first < strip.current && span(first, strip.current) > room)
        ++first;
    }
    int used = 0;
    for(last = first; last < n && used + widths[last] <= room; ++last)
      used += widths[last];
    // At the end of the row the tabs before the run take up the room that is left.
    if(last == n)
      while(first > 0 && used + widths[first - 1] <= room)
        used += widths[--first];
    strip.list->setGeometry(strip.w() - Height, 0, Height, strip.h());
  }
  strip.list->setVisible(overflow);
  // When all tabs fit this stores 0, so the next overflow starts again from the left.
  strip.first = first;

  int x = 0;
  for(size_t i = 0; i < n; ++i) {
    Tab&       t     = strip.tab(i);
    const bool shown = i >= first && i < last;
    t.setVisible(shown);
    if(shown) {
      t.setGeometry(x, 0, widths[i], strip.h());
      x += widths[i];
    }
  }
  strip.laying = false;
}

Tabs::Tabs(const Source& editors, const Icon& close, const Icon& closeSave, const Icon& listIcon, const Font& font)
  : editors(editors), closeIcon(close), closeSaveIcon(closeSave), tabFont(font) {
  setSizeHint(0, Height);
  setSizePolicy(Preferred, Fixed);
  // Always the last child, after the tabs.
  list = &addWidget(makeIconButton(listIcon));
  list->setObjectName("tab-list");
  list->setVisible(false);
  list->onClick.connect(this, &Tabs::showHiddenTabs);
  // Set after the list button exists: the layout uses it, and tabCount, which subtracts it, would
  // wrap round without a child.
  setLayout(new Lay());
}

std::string Tabs::Source::tabTitle(size_t index) const { return editor(index).title(); }

bool Tabs::Source::isUnsaved(size_t index) const { return editor(index).isModified(); }

void Tabs::syncTabs() {
  const size_t n = editors.editorCount();
  // Tabs are added and removed only at the end, before the list button, so the position a tab got
  // when made stays its index. When the second of three editors closes, the third tab goes and the
  // second takes over the remaining editor's title.
  while(tabCount() < n)
    insertWidget(tabCount(), new Tab(*this, tabCount()));
  while(tabCount() > n)
    removeWidget(&widget(tabCount() - 1));
  for(size_t i = 0; i < n; ++i) {
    const std::string title = editors.tabTitle(i);
    Tab&              t     = tab(i);
    t.setText(title);
    t.setObjectName("tab:" + title);
    t.closeButton().setObjectName("tab-close:" + title);
    t.closeButton().setIcon(editors.isUnsaved(i) ? closeSaveIcon : closeIcon);
  }
  applyLayout();
}

// The index is not checked: one past the last tab marks no tab, and the layout then does not move
// the run to reach it. No signal is raised.
void Tabs::setCurrentIndex(size_t index) {
  current = index;
  applyLayout();
  update();
}

std::vector<size_t> Tabs::hiddenTabs() const {
  std::vector<size_t> out;
  for(size_t i = 0; i < tabCount(); ++i)
    if(!tab(i).isVisible())
      out.push_back(i);
  return out;
}

void Tabs::showHiddenTabs() {
  MenuBar::Menu m(tabFont);
  // The tab count stands for no choice, so a menu closed without picking a row clicks nothing.
  size_t        chosen = tabCount();
  for(const size_t i : hiddenTabs())
    m.addItem(tab(i).text()).onActivated.connect([&chosen, i] { chosen = i; });
  if(m.itemsCount() == 0)
    return;
  m.setMinimumWidth(MinWidth);
  m.exec(*list, Point{0, list->h()});
  // Once the menu has closed: the click may rebuild the strip, and the menu's rows with it.
  if(chosen < tabCount())
    onTabClicked(chosen);
}

void Tabs::paintEvent(PaintEvent& e) {
  Painter p(e);
  p.setBrush(Brush(Resources::palette[Resources::Dark]));
  p.drawRect(0, 0, w(), h());
}

void Tabs::mouseDownEvent(MouseEvent&) {
  // Taken: presses between and beside the tabs do not fall through to what lies behind.
}
