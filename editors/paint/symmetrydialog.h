#pragma once

#include "paint/brushsettings.h"
#include "platform/core/signal.h"
#include "platform/ui/widget.h"
#include "ui/widgets/popupdialog.h"

#include <array>
#include <functional>
#include <string_view>

namespace Tempest {
class Button;
}
class FloatWidget;

// The small popup beside the tool column in which the artist turns mirror painting on or off per
// axis and places each mirror plane (-1 to 1 of the mesh bounds). It edits its own copy of the
// record and reports every edit through onChanged; the owner copies the value into its brush.
class SymmetryDialog : public PopupDialog {
  public:
    // One axis: a toggle and the plane's position.
    class ValueCtrl : public Tempest::Widget {
      public:
        explicit ValueCtrl(std::string_view caption);

        void setValue(bool enabled, float position);
        bool isOn() const { return enabled; }

        Tempest::Button& toggle() const { return *toggleButton; }
        FloatWidget&     field() const { return *valueField; }

        // (enabled, position) after every toggle and every edit of the position.
        Tempest::Signal<void(bool, float)> onChanged;

      private:
        void flip();
        void showState();

        Tempest::Button* toggleButton = nullptr;
        FloatWidget*     valueField   = nullptr;
        bool             enabled      = false;
    };

    static constexpr int Width = 200;

    SymmetryDialog(Tempest::Widget* owner, const Symmetry& initial);

    // Called after every edit; must be installed before exec (an empty one throws
    // std::bad_function_call at the first edit).
    std::function<void()> onChanged;

    const Symmetry& value() const { return current; }
    ValueCtrl&      row(size_t axis) const { return *rows[axis]; }

    // Where the popup stands for an owner at `ownerTopLeft` (root coordinates) of that size:
    // 5 pixels right of it, vertically centred on it.
    static Tempest::Point placement(Tempest::Point ownerTopLeft, Tempest::Size owner, int popupHeight);

  protected:
    void showEvent() override;
    void paintShadow(Tempest::PaintEvent& e) override;

  private:
    void axisChanged(uint32_t bit, size_t index, bool on, float position);

    Symmetry                  current;
    std::array<ValueCtrl*, 3> rows{};
};
