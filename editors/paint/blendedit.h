#pragma once

#include "paint/layer.h"
#include "platform/core/signal.h"
#include "platform/ui/button.h"
#include "platform/ui/combobox.h"
#include "platform/ui/listdelegate.h"
#include "ui/widgets/popupdialog.h"

#include <string>
#include <vector>

class FloatWidget;

// The editor of one channel's blend record of a layer: the blend mode in a combo box above a
// button that shows the opacity in percent and opens an "Opacity" slider under itself. Every
// edit reports the whole record with the final flag of the gesture (a slider drag reports
// false until the release; a mode choice is final), so that the owner can make one drag one
// undo step.
class BlendEdit : public Tempest::Widget {
  public:
    // The height of the mode box and of the opacity button.
    static constexpr int LineHeight = 20;

    // The ten blend modes as flat rows in the small interface font.
    class ComboDelegate : public Tempest::ArrayListDelegate<std::string, Tempest::Button> {
      public:
        explicit ComboDelegate(std::vector<std::string> names);
        Tempest::Widget* createView(size_t position) override;
        Tempest::Widget* createView(size_t position, Role role) override;
    };

    // A flat button with the opacity and a small open-triangle at its right.
    class OpacityBtn : public Tempest::Button {
      public:
        OpacityBtn();

      protected:
        void paintEvent(Tempest::PaintEvent& e) override;
    };

    // The popup with the slider, opened under its anchor with their right edges aligned. Its
    // number field has the focus when it opens. A drag reports every step; a typed number is
    // reported once, when Enter (which also closes the popup) or the focus leaving the field
    // commits it; Escape closes the popup with the value it opened with.
    class OpacityDialog : public PopupDialog {
      public:
        OpacityDialog(Tempest::Widget* anchor, float percent);
        FloatWidget& slider() const { return *field; }

        // The edits: (percent, final).
        Tempest::Signal<void(float, bool)> onValueChanged;

      protected:
        void showEvent() override;
        void paintEvent(Tempest::PaintEvent& e) override;
        void keyDownEvent(Tempest::KeyEvent& e) override;

      private:
        void report(float percent, bool final);

        FloatWidget* field = nullptr;
        // The value the popup opened with, and the last one it reported.
        float start    = 0.f;
        float reported = 0.f;
        // Escape was pressed: what the field still commits as it loses the focus is dropped.
        bool cancelled = false;
    };

    BlendEdit();

    // Shows the record without reporting it.
    void                  setValue(const Paint::Layer::Channel& value);
    Paint::Layer::Channel value() const;

    Tempest::ComboBox& modeBox() const { return *mode; }
    OpacityBtn&        opacityButton() const { return *button; }
    // The popup while it is open, else null.
    OpacityDialog* openPopup() const { return popup; }

    Tempest::Signal<void(const Paint::Layer::Channel&, bool)> onValueChanged;

  private:
    void showPopup();

    Tempest::ComboBox* mode    = nullptr;
    OpacityBtn*        button  = nullptr;
    OpacityDialog*     popup   = nullptr;
    float              opacity = 100.f; // percent
};
