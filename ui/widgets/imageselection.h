#pragma once

#include "app/foundation/projectitem.h"
#include "platform/core/signal.h"
#include "platform/ui/button.h"
#include "ui/widgets/dragdrop.h"

#include <optional>
#include <string_view>

namespace Tempest {
class Label;
}

// Holds one image item of the open projects (the default texture of a texture argument): chosen
// by dropping an image of the asset browser on the slot, by importing a file, or cleared.
class ImageSelection : public Tempest::Widget {
  public:
    // The slot button: a flat button with a folder icon, a thumbnail and the image's name.
    class TexSlot : public Tempest::Button, public DropReciver {
      public:
        explicit TexSlot(ImageSelection& owner);
        ~TexSlot() override;

        void dragOver(DropOverEvent& e) override;
        void dragLeave(DropOverEvent& e) override;
        void dropEvent(DropOverEvent& e) override;

        // The text shown on the slot: the image's name, or "no texture".
        std::string shownText() const;
        // True while the slot waits for its image to load and keeps asking for repaints.
        bool isPolling() const;

      protected:
        void paintEvent(Tempest::PaintEvent& e) override;

      private:
        ImageSelection& owner;
    };

    explicit ImageSelection(std::optional<std::string_view> caption = std::nullopt);
    ~ImageSelection() override;

    void               setTexture(const ProjectItem& item);
    const ProjectItem& texture() const { return held; }
    void               clear();
    void               importImage();

    TexSlot&        slot() const { return *texSlot; }
    Tempest::Label& captionLabel() const { return *label; }

    Tempest::Signal<void()> onValueChanged;
    Tempest::Signal<void()> onEdited;

  protected:
    void paintEvent(Tempest::PaintEvent& e) override;
    void mouseDownEvent(Tempest::MouseEvent& e) override;
    void mouseUpEvent(Tempest::MouseEvent& e) override;

  private:
    Tempest::Label* label   = nullptr;
    TexSlot*        texSlot = nullptr;
    ProjectItem     held;
};
