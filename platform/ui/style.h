#pragma once

#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/geometry.h"
#include "platform/ui/painter.h"
#include "platform/ui/sizepolicy.h"

#include <string_view>

namespace Tempest {

class AbstractTextInput;
class Button;
class CheckBox;
class Icon;
class Label;
class ScrollBar;
class TextModel;
class Widget;

// How the standard widgets look. Every widget draws through the installed style
// (Application::setStyle); an application changes the look by overriding the drawings below. The
// base draws a plain, neutral look.
//
// Each drawing takes the painter (in the widget's coordinates), the widget (may be null), an
// element code saying which part is drawn, the widget's state, the rectangle and the extra record.
class Style {
  public:
    // Which part of a widget a drawing is for. The numbers are kept by stored looks.
    enum Element : uint32_t {
      E_Background   = 1,   // the body of a button, track of a scroll bar, frame of an input
      E_Text         = 2,   // the text of a text model
      E_Group        = 2,   // a panel drawn as a group box
      E_ItemHover    = 4,   // a menu item or list row: shown only under the pointer or pressed
      E_ScrollHandle = 128, // the handle of a scroll bar
    };

    // What a drawing needs besides the state: the text, icon, font and text colour of the widget.
    struct Extra {
        Extra() = default;
        explicit Extra(const Button& b);
        explicit Extra(const Label& l);
        explicit Extra(const AbstractTextInput& t);

        std::string_view text;
        const Icon*      icon = nullptr;
        Font             font;
        Color            fontColor{1.f, 1.f, 1.f, 1.f};
        Painter::Align   align = Painter::AlignLeft;
    };

    // Sizes the widgets build their hints from.
    struct UiMetrics {
        int buttonSize    = 27; // height of buttons, inputs and rows; side of square tiles
        int margin        = 4;  // inner margin of inputs, popups and menus
        int scrollBarSize = 12; // thickness of scroll bars
        int scrollHandle  = 24; // shortest scroll handle
    };

    // The plain look's colours.
    struct Palette {
        Color window{0.18f, 0.18f, 0.18f, 1.f};
        Color panel{0.22f, 0.22f, 0.22f, 1.f};
        Color group{0.27f, 0.27f, 0.27f, 1.f};
        Color input{0.12f, 0.12f, 0.12f, 1.f};
        Color button{0.34f, 0.34f, 0.34f, 1.f};
        Color border{0.42f, 0.42f, 0.42f, 1.f};
        Color text{0.92f, 0.92f, 0.92f, 1.f};
        Color disabledText{0.5f, 0.5f, 0.5f, 1.f};
        Color accent{0.25f, 0.5f, 0.85f, 1.f};
        Color shade{0.f, 0.f, 0.f, 0.45f};
    };

    Style()                        = default;
    Style(const Style&)            = delete;
    Style& operator=(const Style&) = delete;
    virtual ~Style();

    // Text of a text model: the selection and caret when the state has the focus, then the text,
    // vertically centred in r and aligned as extra says.
    virtual void draw(Painter& p, const TextModel& text, Element e, const WidgetState& st, const Rect& r,
                      const Extra& extra) const;
    virtual void draw(Painter& p, ScrollBar* w, Element e, const WidgetState& st, const Rect& r,
                      const Extra& extra) const;
    // The frame behind a text input's text.
    virtual void drawTextInput(Painter& p, AbstractTextInput* w, Element e, const WidgetState& st, const Rect& r,
                               const Extra& extra) const;
    // A dialog's frame: `dialog` is the dialog's rectangle and `shaded` the area darkened under it.
    virtual void drawShadowPanel(Painter& p, Widget* w, Element e, const WidgetState& st, const Rect& r,
                                 const Extra& extra, const Rect& dialog, const Rect& shaded) const;
    // The arrow of a combo box.
    virtual void drawDropDownArrow(Painter& p, Widget* w, Element e, const WidgetState& st, const Rect& r,
                                   const Extra& extra) const;
    virtual void draw(Painter& p, Label* w, Element e, const WidgetState& st, const Rect& r, const Extra& extra) const;
    // The box of a check box.
    virtual void drawCheckIndicator(Painter& p, CheckBox* w, Element e, const WidgetState& st, const Rect& r,
                                    const Extra& extra) const;
    // A button's background (its icon and text are drawn apart).
    virtual void draw(Painter& p, Button* w, Element e, const WidgetState& st, const Rect& r, const Extra& extra) const;
    virtual void drawFlatPanel(Painter& p, Widget* w, Element e, const WidgetState& st, const Rect& r,
                               const Extra& extra) const;
    virtual void drawGroupPanel(Painter& p, Widget* w, Element e, const WidgetState& st, const Rect& r,
                                const Extra& extra) const;
    // A plain widget: nothing.
    virtual void draw(Painter& p, Widget* w, Element e, const WidgetState& st, const Rect& r, const Extra& extra) const;

    virtual Size sizeHint(const Label& l) const;
    virtual Size sizeHint(const Button& b) const;

    virtual const UiMetrics& metrics() const;
    virtual const Palette&   colors() const;

  protected:
    // Fills r, keeping the painter's brush.
    static void fill(Painter& p, const Rect& r, const Color& c, BlendMode blend = BlendMode::Alpha);
    // A one-pixel outline just inside r, keeping the painter's pen.
    static void outline(Painter& p, const Rect& r, const Color& c);

  private:
    UiMetrics uiMetrics;
    Palette   palette;
};

}
