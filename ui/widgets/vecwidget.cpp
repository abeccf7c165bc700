/*
 * Keeps one four-float value in step with up to four number fields under a header. Values set from
 * code go to the stored copy and then to the fields; an edit goes back from the fields to the copy
 * and out through onValueChanged. Folding, component count and caption wrapping all end in
 * setCollapsed, which recomputes the height and emits onResize.
 */
#include "ui/widgets/vecwidget.h"

#include "ui/widgets/floatwidget.h"

#include <algorithm>

using namespace Tempest;

namespace {
float& at(Vec4& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w; }
}

VecWidget::VecWidget(std::string_view caption, uint8_t componentCount) {
  count = uint8_t(std::clamp<int>(componentCount, 1, 4));
  setSizePolicy(Preferred, Fixed);
  setLayout(Vertical);
  head = &addWidget(new Header());
  head->setCollapsed(false);
  head->setText(std::string(caption));
  static const char* names[4] = {"x", "y", "z", "w"};
  for(int i = 0; i < count; ++i) {
    comps[i] = &addWidget(new FloatWidget(names[i]));
    comps[i]->setUndoRedoEnabled(false);
    comps[i]->onEdited.connect([this](float, bool final) { onComponentEdited(final); });
  }
  // The header flips its state before it emits the click, so isCollapsed() is already the new one.
  head->onClick.connect([this] { setCollapsed(head->isCollapsed()); });
  setCollapsed(head->isCollapsed());
  refreshSwatch();
}

VecWidget::~VecWidget() = default;

void VecWidget::setValue(const Vec4& v) {
  stored    = v;
  Vec4 copy = v;
  for(int i = 0; i < 4; ++i)
    if(comps[i])
      comps[i]->setValue(at(copy, i));
  refreshSwatch();
}

void VecWidget::setRange(const Vec4& min, const Vec4& max) {
  Vec4 lo = min, hi = max;
  for(int i = 0; i < 4; ++i)
    if(comps[i])
      comps[i]->setRange(std::min(at(lo, i), at(hi, i)), std::max(at(lo, i), at(hi, i)));
  refreshSwatch();
}

void VecWidget::setRange(float a, float b) {
  for(auto* c : comps)
    if(c)
      c->setRange(a, b);
  refreshSwatch();
}

void VecWidget::setFloatingPoint(bool f) {
  for(auto* c : comps)
    if(c)
      c->setFloatingPoint(f);
  refreshSwatch();
}

void VecWidget::setComponentCount(uint8_t n) {
  count = uint8_t(std::clamp<int>(n, 1, 4));
  // setCollapsed touches just the fields below count, so those above it are hidden here. Fields
  // are created in the constructor alone: a count raised past that leaves null entries, which the
  // loops skip.
  for(int i = count; i < 4; ++i)
    if(comps[i])
      comps[i]->setVisible(false);
  setCollapsed(head->isCollapsed());
  refreshSwatch();
}

void VecWidget::setCollapsed(bool c) {
  head->setCollapsed(c);
  for(int i = 0; i < count; ++i)
    if(comps[i])
      comps[i]->setVisible(!c);
  int h = 0, n = 0;
  for(size_t i = 0; i < widgetsCount(); ++i) {
    const Widget& w = widget(i);
    if(!w.isVisible())
      continue;
    h += std::max(w.sizeHint().h, w.minSize().h);
    ++n;
  }
  // Three visible children have two gaps between them.
  if(n > 1)
    h += spacing() * (n - 1);
  setSizeHint(Size(0, h), margins());
  onResize();
}

void VecWidget::resizeEvent(SizeEvent&) {
  // A caption too wide for the header's line in a narrow panel takes more lines: the header
  // grows to hold them, and the widget with it.
  const int need = head->captionLines() > 1 ? head->captionLines() * head->font().lineHeight() : 0;
  // Stops the recursion when the new size hint brings another resize.
  if(head->minSize().h == need)
    return;
  head->setMinimumSize(0, need);
  setCollapsed(head->isCollapsed());
}

void VecWidget::onComponentEdited(bool final) {
  // Components without a field keep what setValue stored.
  for(int i = 0; i < 4; ++i)
    if(comps[i])
      at(stored, i) = comps[i]->value();
  refreshSwatch();
  onValueChanged(stored, final);
}

void VecWidget::refreshSwatch() {
  head->setColor(stored);
  swatch = count >= 3;
  for(int i = 0; i < count && swatch; ++i) {
    if(!comps[i])
      continue;
    const auto range = comps[i]->range();
    // One field that fails ends the loop: ranges 0..1, 0..2, 0..1 give no swatch.
    swatch           = comps[i]->isFloatingPoint() && range.first == 0.f && range.second == 1.f;
  }
  head->setColorVisible(swatch);
}
