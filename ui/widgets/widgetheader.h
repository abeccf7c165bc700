#pragma once

#include "app/foundation/projectitem.h"
#include "app/foundation/vec.h"
#include "platform/ui/button.h"

#include <string>
#include <string_view>
#include <vector>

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
    // The lines the caption takes at the header's width: one when it fits beside the arrow and
    // the swatch, else as many as wrapping it at blanks gives (the first line reaching to the
    // arrow, the swatch going down beside the last). Drawn on that many lines when the header
    // is tall enough for them, else shortened on one.
    int captionLines() const;
    // The narrowest width that shows the caption whole on one line beside the swatch and the
    // arrow: what a panel of such headers needs so that none of them is wrapped or cut.
    int oneLineWidth() const;

  protected:
    void emitClick() override;
    void mouseWheelEvent(Tempest::MouseEvent& e) override;
    void paintEvent(Tempest::PaintEvent& e) override;

  private:
    // The width the arrow takes in a header of that size.
    int arrowWidth(int width, int height) const;
    // The width the caption may take beside the arrow and the swatch...
    int captionRoom() const;
    // ...and what the swatch takes of it (nothing when hidden).
    int swatchRoom() const;
    // The caption's lines: one when it fits; else the first reaches to the arrow, the swatch
    // standing beside the last.
    std::vector<std::string_view> captionLineTexts() const;

    bool        collapsed = true;
    std::string caption;
    std::string hintText;
    ProjectItem image;
    Vec4        color;
    bool        showsImage    = false;
    bool        swatchVisible = true;
};
