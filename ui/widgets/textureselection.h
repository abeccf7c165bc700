#pragma once

#include "app/foundation/projectitem.h"
#include "app/foundation/vec.h"
#include "platform/core/signal.h"
#include "platform/ui/button.h"
#include "ui/widgets/dragdrop.h"
#include "ui/widgets/widgetheader.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Tempest {
class CheckBox;
}
class EnableToggle;
class FloatWidget;

// One texture slot: an image item of the project, or a constant (a colour for colour channels, a
// single number for scalar ones). A header with an enable toggle; below it an import button, the
// value button that opens the colour chooser (or a "value" slider) and, for normal maps, the
// "DirectX normals" box. Images come from importing a file or from a dropped asset-browser item.
// The widget reports every change and never changes a document itself.
class TextureSelection : public Tempest::Widget, public DropReciver {
  public:
    // The value button: the image item and the constant colour, shown as text.
    class Selector : public Tempest::Button, public DropReciver {
      public:
        Selector(TextureSelection& owner, bool scalar);

        void dragOver(DropOverEvent& e) override;
        void dropEvent(DropOverEvent& e) override;

        const ProjectItem& item() const { return image; }
        const Vec4&        color() const { return constant; }
        // The text shown right-aligned on the button.
        std::string shownText() const;

        Tempest::Signal<void()> onDropped;

      protected:
        void paintEvent(Tempest::PaintEvent& e) override;

      private:
        TextureSelection& owner;
        ProjectItem       image;
        Vec4              constant{0, 0, 0, 0};
        bool              scalar;

        friend class TextureSelection;
    };

    TextureSelection(std::string_view title, bool scalar);
    // A slot of a material channel (0 to 6): scalar for 2 to 5; the normal channel shows the
    // "DirectX normals" box.
    explicit TextureSelection(uint8_t channel);
    ~TextureSelection() override;

    void               setSlotIndex(uint64_t index) { slotIndex = index; }
    uint64_t           slot() const { return slotIndex; }
    void               setTexture(const ProjectItem& item);
    const ProjectItem& texture() const { return selector->image; }
    // The item is an image whose content has not failed.
    bool hasTexture() const;
    // Components are capped at 1; the image is cleared.
    void        setColor(const Vec4& c);
    const Vec4& color() const { return selector->constant; }
    void        setEnabled(bool e);
    bool        isEnabled() const { return enabled; }
    void        setNormalFormat(int32_t value);
    void        setToggleVisible(bool v);
    // The narrowest width that shows the title whole on one line beside the toggle, the swatch
    // and the arrow.
    int oneLineWidth() const;

    void dragOver(DropOverEvent& e) override;
    void dropEvent(DropOverEvent& e) override;

    WidgetHeader&    header() const { return *head; }
    EnableToggle&    toggleButton() const { return *toggle; }
    Tempest::Button& importButton() const { return *importBtn; }
    Selector&        selectorButton() const { return *selector; }
    // Null unless the slot has one.
    Tempest::CheckBox* normalFormatBox() const { return normalBox; }
    FloatWidget*       valueSlider() const { return slider; }
    Tempest::Widget&   secondRow() const { return *row2; }

    Tempest::Signal<void(uint64_t, bool)>                 onValueChanged;
    Tempest::Signal<void(uint64_t, const Vec4&, int32_t)> onColorPreview;
    Tempest::Signal<void(bool)>                           onEnabledChanged;
    Tempest::Signal<void()>                               onResized;
    Tempest::Signal<void(int32_t)>                        onNormalFormatChanged;

  protected:
    void resizeEvent(Tempest::SizeEvent& e) override;

  private:
    void build(std::string_view title);
    void relayout();
    // The header's line as high as its caption's lines at the slot's width.
    void fitHeader();
    void showHint(const ProjectItem& item);
    void importImage();
    // Takes a dropped image item; false for anything else.
    bool takeDrop(const DropOverEvent& e);
    void openChooser();

    WidgetHeader*      head      = nullptr;
    EnableToggle*      toggle    = nullptr;
    Tempest::Button*   importBtn = nullptr;
    Tempest::CheckBox* normalBox = nullptr;
    Selector*          selector  = nullptr;
    FloatWidget*       slider    = nullptr;
    Tempest::Widget*   row1      = nullptr;
    Tempest::Widget*   row2      = nullptr;
    uint64_t           slotIndex = 0;
    bool               enabled   = true;
    bool               scalar    = false;
};
