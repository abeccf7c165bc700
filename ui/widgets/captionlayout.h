#pragma once

#include "platform/ui/layout.h"

namespace Tempest {
class Label;
class Widget;
}

// A caption beside its field in one row of a property panel. The caption gets the width its
// text needs while the field keeps at least `fieldMinimum`; in a panel too narrow for both the
// caption gives up width (and is shortened) so that the field stays usable. The field takes the
// rest of the row; both take its whole height.
class CaptionLayout : public Tempest::Layout {
  public:
    CaptionLayout(Tempest::Label& caption, Tempest::Widget& field, int fieldMinimum)
      : caption(caption), field(field), fieldMinimum(fieldMinimum) {}

    void setFieldMinimum(int w);
    void applyLayout() override;

  private:
    Tempest::Label&  caption;
    Tempest::Widget& field;
    int              fieldMinimum;
};
