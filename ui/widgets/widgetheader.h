#pragma once

#include "app/foundation/projectitem.h"
#include "app/foundation/vec.h"
#include "platform/ui/button.h"

#include <string>
#include <string_view>

// The clickable header of a collapsible section in property panels: its text, an arrow that
// shows whether the section is collapsed, and an optional swatch of a colour or an image item.
class WidgetHeader : public Tempest::Button {
  public:
    WidgetHeader();

    void               setText(std::string_view text);
    const std::string& text() const { return caption; }
    // A second, dimmer text after the caption (the name of a chosen item); empty for none.
    void               setHint(std::string_view text);
    const std::string& hint() const { return hintText; }
    void               setCollapsed(bool c);
    bool               isCollapsed() const { return collapsed; }
    void               setColorVisible(bool v);
    // Shows a swatch of the colour (opaque)...
    void setColor(const Vec4& c);
    // ...or of the image item's texture, once it has loaded.
    void setImage(const ProjectItem& item);

  protected:
    void emitClick() override;
    void mouseWheelEvent(Tempest::MouseEvent& e) override;
    void paintEvent(Tempest::PaintEvent& e) override;

  private:
    bool        collapsed = true;
    std::string caption;
    std::string hintText;
    ProjectItem image;
    Vec4        color;
    bool        showsImage    = false;
    bool        swatchVisible = true;
};
