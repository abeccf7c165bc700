#pragma once

#include "platform/ui/style.h"
#include "platform/ui/widget.h"

namespace Tempest {

// A container with a background: the style's flat panel, or its group panel for E_Group.
class Panel : public Widget {
  public:
    Panel();

    void           setElement(Style::Element e);
    Style::Element element() const { return elt; }

  protected:
    void paintEvent(PaintEvent& e) override;

  private:
    Style::Element elt = Style::E_Background;
};

}
