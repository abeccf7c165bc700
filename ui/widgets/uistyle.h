#pragma once

#include "platform/ui/style.h"

namespace Tempest {
class Sprite;
}

// The application's dark, flat look over the standard widgets. Its pictures, icons and theme
// colours belong to Resources, which therefore outlives every use of the style. Installed once at
// start-up (Application::setStyle); what it does not override keeps the plain look.
class UiStyle : public Tempest::Style {
  public:
    UiStyle();
    ~UiStyle() override;

    void draw(Tempest::Painter& p, Tempest::ScrollBar* w, Element e, const Tempest::WidgetState& st,
              const Tempest::Rect& r, const Extra& extra) const override;
    void drawTextInput(Tempest::Painter& p, Tempest::AbstractTextInput* w, Element e, const Tempest::WidgetState& st,
                       const Tempest::Rect& r, const Extra& extra) const override;
    void drawShadowPanel(Tempest::Painter& p, Tempest::Widget* w, Element e, const Tempest::WidgetState& st,
                         const Tempest::Rect& r, const Extra& extra, const Tempest::Rect& dialog,
                         const Tempest::Rect& shaded) const override;
    void drawDropDownArrow(Tempest::Painter& p, Tempest::Widget* w, Element e, const Tempest::WidgetState& st,
                           const Tempest::Rect& r, const Extra& extra) const override;
    void drawCheckIndicator(Tempest::Painter& p, Tempest::CheckBox* w, Element e, const Tempest::WidgetState& st,
                            const Tempest::Rect& r, const Extra& extra) const override;
    void draw(Tempest::Painter& p, Tempest::Button* w, Element e, const Tempest::WidgetState& st,
              const Tempest::Rect& r, const Extra& extra) const override;
    void drawFlatPanel(Tempest::Painter& p, Tempest::Widget* w, Element e, const Tempest::WidgetState& st,
                       const Tempest::Rect& r, const Extra& extra) const override;
    void drawGroupPanel(Tempest::Painter& p, Tempest::Widget* w, Element e, const Tempest::WidgetState& st,
                        const Tempest::Rect& r, const Extra& extra) const override;
    // The rest of the base's drawings stay visible here.
    using Tempest::Style::draw;

    const UiMetrics& metrics() const override;
    const Palette&   colors() const override;

    // Fills r with the brush's sprite cut into nine pieces: the corners keep their size, the
    // edges and the centre stretch. The corner side is the smaller of half the target and half
    // the sprite in each direction.
    static void drawNinePatch(Tempest::Painter& p, const Tempest::Rect& r);

  private:
    UiMetrics uiMetrics;
    Palette   uiPalette;
};
