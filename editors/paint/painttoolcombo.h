#pragma once

#include "paint/brushsettings.h"
#include "platform/core/signal.h"
#include "platform/ui/button.h"
#include "platform/ui/widget.h"

#include <cstdint>
#include <functional>

class SymmetryDialog;

// The tool column of the paint-mesh editor: brush, eraser and fill buttons and the symmetry
// button. It holds one brush record; choosing a tool or changing the symmetry changes that
// record and announces it, and the editor hands it on to the canvases.
class PaintToolCombo : public Tempest::Widget {
  public:
    // Selects one tool; its icon is tinted with the accent while that tool is the current one.
    class BtnMode : public Tempest::Button {
      public:
        BtnMode(PaintToolCombo& owner, uint8_t mode);
        uint8_t mode() const { return toolMode; }

      protected:
        void paintEvent(Tempest::PaintEvent& e) override;

      private:
        PaintToolCombo& owner;
        uint8_t         toolMode;
    };

    // Opens the symmetry popup; tinted while pressed.
    class BtnOpt : public Tempest::Button {
      protected:
        void paintEvent(Tempest::PaintEvent& e) override;
    };

    static constexpr int ButtonSize = 27;

    PaintToolCombo();

    // Copies a record that differs from the held one and announces it; an equal one does nothing.
    void                 setBrush(const BrushSettings& b);
    const BrushSettings& brush() const { return current; }
    // Vertical: a column 27 wide; horizontal: a row 27 high.
    void setOrientation(Tempest::Orientation o);

    BtnMode& modeButton(uint8_t mode) const { return *modes[mode]; }
    BtnOpt&  optionsButton() const { return *options; }

    // Runs the symmetry popup beside the options button until it closes.
    void showSymmetry();
    // Called with the popup just before it runs, so that tests can drive it.
    std::function<void(SymmetryDialog&)> onSymmetryShown;

    Tempest::Signal<void(const BrushSettings&)> onBrushChanged;

  private:
    void selectTool(uint8_t tool);

    BrushSettings current;
    BtnMode*      modes[3] = {};
    BtnOpt*       options  = nullptr;
};
