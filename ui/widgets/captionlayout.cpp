/*
 * Lays out a caption and its field inside the owner row, beside each other or stacked. applyLayout
 * picks the arrangement from the row's width and sets both geometries; it rewrites the row's size
 * hint just when that choice changes. setFieldMinimum runs the same pass.
 */
#include "ui/widgets/captionlayout.h"

#include "platform/ui/label.h"
#include "platform/ui/widget.h"

#include <algorithm>

using namespace Tempest;

void CaptionLayout::setFieldMinimum(int w) {
  fieldMinimum = w;
  applyLayout();
}

int CaptionLayout::captionWidth() const {
  return caption.font().textSize(caption.text()).w + caption.margins().xMargin();
}

int CaptionLayout::captionLineHeight() const {
  return std::max(caption.font().lineHeight(), 0) + caption.margins().yMargin();
}

void CaptionLayout::applyLayout() {
  Widget* row = owner();
  if(row == nullptr)
    return;
  const Margin& m       = row->margins();
  const int     inner   = std::max(row->w() - m.xMargin(), 0);
  const int     spacing = caption.isVisible() ? row->spacing() : 0;
  // A row not laid out yet (no width) keeps the caption beside the field.
  const bool narrow = caption.isVisible() && inner > 0 && captionWidth() + spacing + fieldMinimum > inner;
  if(narrow != stacked) {
    // Set before the hint changes, so that the nested layout pass finds the choice already made
    // and leaves the hint alone.
    stacked = narrow;
    if(stacked) {
      sideBySideHint   = row->sizeHint();
      const int fieldH = std::max(field.sizeHint().h, field.minSize().h);
      // Changing the hint lays the row out again, at its new height, before this call goes on.
      row->setSizeHint(Size{sideBySideHint.w, m.yMargin() + captionLineHeight() + spacing + fieldH});
    } else {
      row->setSizeHint(sideBySideHint);
    }
  }
  const int height = std::max(row->h() - m.yMargin(), 0);
  if(stacked) {
    const int line = std::min(captionLineHeight(), height);
    caption.setGeometry(m.left, m.top, inner, line);
    field.setGeometry(m.left, m.top + line + spacing, inner, std::max(height - line - spacing, 0));
    return;
  }
  int captionW = 0;
  if(caption.isVisible()) {
    // In a row with some width the whole caption fits here, or it would be stacked; the clamp
    // turns the negative result of a zero-width row into 0.
    captionW = std::clamp(inner - spacing - fieldMinimum, 0, captionWidth());
    caption.setGeometry(m.left, m.top, captionW, height);
  }
  const int fieldX = m.left + captionW + spacing;
  field.setGeometry(fieldX, m.top, std::max(inner - captionW - spacing, 0), height);
}
