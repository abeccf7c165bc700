#include "ui/window/toolgroup.h"

#include "app/settings.h"
#include "gpu/resources.h"
#include "platform/ui/layout.h"
#include "platform/ui/painter.h"
#include "ui/window/toolwindow.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace Tempest;

namespace {

uint64_t& counter() {
  static uint64_t value = 0;
  return value;
}

// The tabs side by side across the header, as wide as each other; when a title does not fit
// its equal share but all of them fit the header, each tab gets its title's width and an equal
// part of what is left, so that no title is cut while the header has the room.
class TabsLayout : public LinearLayout {
  public:
    TabsLayout() : LinearLayout(Horizontal) {}

    void applyLayout() override {
      const Widget&        header = *owner();
      std::vector<Widget*> tabs;
      std::vector<int>     needs;
      int                  total = 0;
      for(size_t i = 0; i < count(); ++i) {
        auto& tab = static_cast<Label&>(at(i));
        if(!tab.isVisible())
          continue;
        tabs.push_back(&tab);
        needs.push_back(tab.font().textSize(tab.text()).w + tab.margins().xMargin());
        total += needs.back();
      }
      const int n    = int(tabs.size());
      const int room = header.w() - header.spacing() * std::max(n - 1, 0);
      bool      fits = true;
      for(int need : needs)
        fits = fits && need <= room / std::max(n, 1);
      if(fits || total > room) {
        LinearLayout::applyLayout();
        return;
      }
      const int extra = (room - total) / n;
      int       x     = 0;
      for(int i = 0; i < n; ++i) {
        const int w = i + 1 == n ? header.w() - x : needs[size_t(i)] + extra;
        tabs[size_t(i)]->setGeometry(x, 0, w, header.h());
        x += w + header.spacing();
      }
    }
};

}

uint64_t ToolGroup::activationCounter() { return counter(); }

ToolGroup::Tab::Tab(ToolGroup& group, size_t index) : group(group), index(index) {
  setMargins(Margin(4, 0, 0, 0));
  Font bold = font();
  bold.setBold(true);
  setFont(bold);
  setSizePolicy(Preferred, Preferred);
}

void ToolGroup::Tab::mouseDownEvent(MouseEvent& e) {
  update();
  group.setCurrent(index);
  // The header takes the press too: it may be the start of a drag of the group.
  e.ignore();
}

ToolGroup::Header::Header(ToolGroup& group) : group(group) {
  setMargins(0);
  setLayout(new TabsLayout());
  setSizeHint(0, Height);
  setSizePolicy(Preferred, Fixed);
}

void ToolGroup::Header::paintEvent(PaintEvent& e) {
  Painter p(e);
  p.setBrush(Brush(Resources::palette[Resources::Dark]));
  p.drawRect(0, 0, w(), h());
  if(group.current() < widgetsCount()) {
    const Widget& tab = widget(group.current());
    p.setBrush(Brush(Resources::palette[Resources::Panel]));
    p.drawRect(tab.x(), 0, tab.w(), h());
    // The two shades alone hardly tell the current tab: it is underlined in the accent, as the
    // current editor tab is marked.
    p.setBrush(Brush(Resources::palette[Resources::Accent]));
    p.drawRect(tab.x(), h() - CurrentBar, tab.w(), CurrentBar);
  }
}

void ToolGroup::Header::mouseDownEvent(MouseEvent& e) {
  // The header stands at the group's origin: its press is the group's press.
  group.drag.mouseDown(e, &group);
  splitGroup = WidgetRef();
  area       = WidgetRef(group.owner());
  areaWeights.reset();
  position = 0;
  if(Widget* p = group.owner())
    for(size_t i = 0; i < p->widgetsCount(); ++i)
      if(&p->widget(i) == &group)
        position = i;
}

void ToolGroup::Header::mouseDragEvent(MouseEvent& e) {
  const bool wasLifted = group.drag.isLifted();
  if(!wasLifted)
    if(auto* a = dynamic_cast<ResizableArea*>(area.get()))
      areaWeights = a->weights();
  group.drag.mouseDrag(e);
  if(!wasLifted && group.drag.isLifted() && group.toolCount() >= 2 && !splitGroup)
    split();
}

void ToolGroup::Header::split() {
  // The windows left behind need a place: without the group's old parent there is none, and
  // the whole group moves.
  Widget* parent = area.get();
  if(parent == nullptr)
    return;
  auto*                rest = new ToolGroup();
  std::vector<Widget*> leaving;
  for(size_t i = 0; i < group.toolCount(); ++i)
    if(i != group.current())
      leaving.push_back(&group.tool(i));
  for(Widget* w : leaving)
    rest->content->addWidget(group.content->takeWidget(w));
  group.rebuildTabs();
  group.setCurrent(0);
  group.updateTabs();
  rest->rebuildTabs();
  rest->setCurrent(0);
  rest->updateTabs();

  splitGroup = WidgetRef(rest);
  parent->insertWidget(std::min(position, parent->widgetsCount()), rest);
  if(auto* a = dynamic_cast<ResizableArea*>(parent); a != nullptr && areaWeights) {
    // The windows left behind keep the group's share of the area.
    ResizableArea::Weights copy = *areaWeights;
    if(auto it = copy.weight.find(&group); it != copy.weight.end()) {
      const float share = it->second;
      copy.weight.erase(it);
      copy.weight[rest] = share;
    }
    a->setWeights(copy);
  }
}

void ToolGroup::Header::mouseUpEvent(MouseEvent& e) {
  const bool split = bool(splitGroup);
  if(split)
    group.setVisible(false);
  const bool accepted = group.drag.mouseUp(e);
  auto*      rest     = dynamic_cast<ToolGroup*>(splitGroup.get());
  splitGroup          = WidgetRef();
  if(accepted || !split)
    return;
  if(rest == nullptr) {
    // The group it split from is gone: it stays where the refused drop put it back.
    group.setVisible(true);
    return;
  }

  // Refused: the window goes back, as the last tab of the group it came from.
  rest->takeCurrentFrom(group);
  // This handler still runs inside the group: it goes at the next loop turn.
  if(Widget* p = group.owner())
    p->takeWidget(&group);
  group.deleteLater();
}

ToolGroup::ToolGroup() {
  setMargins(0);
  setLayout(Vertical);
  head    = &addWidget(new Header(*this));
  content = &addWidget(new Widget());
  content->setMargins(0);
  content->setLayout(Vertical);
}

ToolGroup::~ToolGroup() = default;

void ToolGroup::addTool(Widget* w) { content->addWidget(w); }

size_t ToolGroup::toolCount() const { return content->widgetsCount(); }

Widget& ToolGroup::tool(size_t i) const { return content->widget(i); }

ToolWindow* ToolGroup::toolWindow(size_t i) const { return dynamic_cast<ToolWindow*>(&content->widget(i)); }

Widget& ToolGroup::tabLabel(size_t i) const { return head->widget(i); }

size_t ToolGroup::bestTab(size_t wanted) const {
  const size_t n        = toolCount();
  size_t       best     = n;
  uint64_t     bestMark = 0;
  for(size_t i = 0; i < n; ++i) {
    const ToolWindow* t = toolWindow(i);
    if(t == nullptr || !t->hasContent())
      continue;
    if(i == wanted)
      return wanted;
    if(t->activation() > bestMark) {
      bestMark = t->activation();
      best     = i;
    }
  }
  if(best < n)
    return best;
  return wanted < n ? wanted : 0;
}

void ToolGroup::setCurrent(size_t index) {
  currentIndex = index;
  for(size_t i = 0; i < toolCount(); ++i)
    tool(i).setVisible(i == index);
  // The other tabs' titles are dimmed.
  for(size_t i = 0; i < head->widgetsCount(); ++i)
    static_cast<Tab&>(head->widget(i))
        .setTextColor(i == index ? Resources::palette[Resources::Text] : Resources::themeColor(Resources::Text, 0.5f));
  if(index < toolCount())
    if(ToolWindow* t = toolWindow(index))
      t->setActivation(++counter());
  update();
}

void ToolGroup::updateTabs() {
  setCurrent(bestTab(currentIndex));
  bool anyVisible = false;
  for(size_t i = 0; i < toolCount(); ++i) {
    ToolWindow* t   = toolWindow(i);
    const bool  has = t == nullptr || t->hasContent();
    if(t != nullptr)
      t->setVisible(i == currentIndex && has);
    if(i < head->widgetsCount()) {
      auto& label = static_cast<Tab&>(head->widget(i));
      label.setText(t != nullptr ? t->title() : "Tab #" + std::to_string(i));
      label.setObjectName("dock-tab:" + label.text());
      label.setVisible(has);
    }
    anyVisible = anyVisible || tool(i).isVisible();
  }
  setVisible(anyVisible);
}

void ToolGroup::rebuildTabs() {
  while(head->widgetsCount() > toolCount())
    head->removeWidget(&head->widget(head->widgetsCount() - 1));
  while(head->widgetsCount() < toolCount())
    head->addWidget(new Tab(*this, head->widgetsCount()));
}

void ToolGroup::takeCurrentFrom(ToolGroup& other) {
  if(other.currentIndex >= other.toolCount())
    return;
  Widget* w = other.content->takeWidget(&other.tool(other.currentIndex));
  content->addWidget(w);
  rebuildTabs();
  setCurrent(toolCount() - 1);
  updateTabs();
  other.rebuildTabs();
  other.setCurrent(other.bestTab(other.currentIndex));
  other.updateTabs();
}

void ToolGroup::storeLayout(int32_t side, uint64_t position) const {
  for(size_t i = 0; i < toolCount(); ++i)
    if(const ToolWindow* t = toolWindow(i))
      Settings::instance().setDock(t->kind(), side, position, t->activation());
}
