#include "ui/window/tabs.h"

#include "gpu/resources.h"
#include "platform/ui/painter.h"
#include "ui/window/baseeditor.h"

#include <algorithm>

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
  Widget& strip = *owner();
  int     x     = 0;
  for(size_t i = 0; i < count(); ++i) {
    Widget&   t = at(i);
    const int w = std::max(t.sizeHint().w + 40, MinWidth);
    t.setGeometry(x, 0, w, strip.h());
    x += w;
  }
}

Tabs::Tabs(const Source& editors, const Icon& close, const Icon& closeSave, const Font& font)
  : editors(editors), closeIcon(close), closeSaveIcon(closeSave), tabFont(font) {
  setSizeHint(0, Height);
  setSizePolicy(Preferred, Fixed);
  setLayout(new Lay());
}

void Tabs::syncTabs() {
  const size_t n = editors.editorCount();
  while(widgetsCount() < n)
    addWidget(new Tab(*this, widgetsCount()));
  while(widgetsCount() > n)
    removeWidget(&widget(widgetsCount() - 1));
  for(size_t i = 0; i < n; ++i) {
    const BaseEditor& ed = editors.editor(i);
    Tab&              t  = tab(i);
    t.setText(ed.title());
    t.setObjectName("tab:" + ed.title());
    t.closeButton().setObjectName("tab-close:" + ed.title());
    t.closeButton().setIcon(ed.isModified() ? closeSaveIcon : closeIcon);
  }
  applyLayout();
}

void Tabs::setCurrentIndex(size_t index) {
  current = index;
  update();
}

void Tabs::paintEvent(PaintEvent& e) {
  Painter p(e);
  p.setBrush(Brush(Resources::palette[Resources::Dark]));
  p.drawRect(0, 0, w(), h());
}

void Tabs::mouseDownEvent(MouseEvent&) {
  // Taken: presses between and beside the tabs do not fall through to what lies behind.
}
