#include "ui/widgets/captionlayout.h"

#include "platform/ui/label.h"
#include "platform/ui/widget.h"

#include <algorithm>

using namespace Tempest;

void CaptionLayout::setFieldMinimum(int w) {
  fieldMinimum = w;
  applyLayout();
}

void CaptionLayout::applyLayout() {
  const Widget* row = owner();
  if(row == nullptr)
    return;
  const Margin& m        = row->margins();
  const int     inner    = std::max(row->w() - m.xMargin(), 0);
  const int     height   = std::max(row->h() - m.yMargin(), 0);
  const int     spacing  = caption.isVisible() ? row->spacing() : 0;
  int           captionW = 0;
  if(caption.isVisible()) {
    const int wanted = caption.font().textSize(caption.text()).w + caption.margins().xMargin();
    captionW         = std::clamp(inner - spacing - fieldMinimum, 0, wanted);
    caption.setGeometry(m.left, m.top, captionW, height);
  }
  const int fieldX = m.left + captionW + spacing;
  field.setGeometry(fieldX, m.top, std::max(inner - captionW - spacing, 0), height);
}
