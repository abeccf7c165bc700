#pragma once

#include "app/foundation/vec.h"
#include "platform/core/signal.h"
#include "platform/ui/button.h"

#include <functional>

class EnableToggle;
class FloatWidget;

// A property row with an enable toggle and a button that opens the colour chooser, or, in
// scalar mode, a number field whose value becomes all four components.
class ColorSelection : public Tempest::Widget {
  public:
    // The button that opens the chooser: the button's background and text, no icon.
    class MainButton : public Tempest::Button {
      public:
        using Tempest::Button::Button;

      protected:
        void paintEvent(Tempest::PaintEvent& e) override;
    };

    explicit ColorSelection(const char* caption);
    ~ColorSelection() override;

    void        setColor(const Vec4& c);
    const Vec4& color() const { return current; }
    void        setToggled(bool b);
    bool        isToggled() const { return enabled; }
    void        setScalarMode(bool b);
    bool        isScalarMode() const { return scalarMode; }

    EnableToggle& toggleButton() const { return *toggle; }
    MainButton&   chooserButton() const { return *button; }
    FloatWidget&  scalarField() const { return *scalar; }

    Tempest::Signal<void(const Vec4&)> onColorChanged;
    Tempest::Signal<void(bool)>        onToggled;

  protected:
    void paintEvent(Tempest::PaintEvent& e) override;

  private:
    void openChooser();
    void onScalarEdited(float x);

    EnableToggle* toggle = nullptr;
    MainButton*   button = nullptr;
    FloatWidget*  scalar = nullptr;
    Vec4          current{0, 0, 0, 0};
    bool          enabled    = true;
    bool          scalarMode = false;
};
