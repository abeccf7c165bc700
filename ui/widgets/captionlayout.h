#pragma once

#include "platform/ui/geometry.h"
#include "platform/ui/layout.h"

namespace Tempest {
class Label;
class Widget;
}

// A caption beside its field in one row of a property panel. The caption gets the width its
// text needs while the field keeps at least `fieldMinimum`, and the field takes the rest of the
// row. In a panel too narrow for both side by side the caption goes on a line of its own above
// the field, which then takes the row's whole width: the row's height hint grows by that line,
// and returns to what it was once the panel is wide enough again.
class CaptionLayout : public Tempest::Layout {
  public:
    CaptionLayout(Tempest::Label& caption, Tempest::Widget& field, int fieldMinimum)
      : caption(caption), field(field), fieldMinimum(fieldMinimum) {}

    void setFieldMinimum(int w);
    void applyLayout() override;

    // Whether the caption stands above the field.
    bool isStacked() const { return stacked; }

  private:
    int captionWidth() const;
    int captionLineHeight() const;

    Tempest::Label&  caption;
    Tempest::Widget& field;
    int              fieldMinimum;
    bool             stacked = false;
    // The row's height hint while the caption stands beside the field.
    Tempest::Size sideBySideHint;
};
