#pragma once

#include "app/foundation/projectitem.h"
#include "editors/paint/texturesetsettingsdialog.h"
#include "jobs/bakeworker.h"
#include "platform/core/signal.h"
#include "platform/ui/button.h"
#include "platform/ui/listdelegate.h"
#include "platform/ui/widget.h"
#include "ui/window/resizablearea.h"

#include <cstdint>
#include <functional>

namespace Paint {
class PaintMesh;
}
namespace Tempest {
class CheckBox;
class ListView;
class Painter;
}
class ItemRegistry;

// The "Texture set" panel of the paint-mesh editor: one row per texture set that a chunk of the
// mesh uses, a "Solo" box that restricts the canvases to the current set, and a button that opens
// the texture-set settings.
class TextureSetList : public Tempest::Widget {
  public:
    class Row : public Tempest::Button {
      public:
        Row(TextureSetList& owner, uint64_t index);
        uint64_t index() const { return set; }

      protected:
        void emitClick() override;
        void paintEvent(Tempest::PaintEvent& e) override;

      private:
        TextureSetList& owner;
        uint64_t        set;
    };

    class Delegate : public Tempest::ListDelegate {
      public:
        explicit Delegate(TextureSetList& owner) : owner(owner) {}
        size_t           size() const override;
        Tempest::Widget* createView(size_t position) override;
        Tempest::Widget* update(Tempest::Widget* w, size_t position, Role role) override;

      private:
        TextureSetList& owner;
    };

    TextureSetList();
    ~TextureSetList() override;

    // Binds the paint mesh (null while it is not loaded, which asks for the load).
    void               setItem(const ProjectItem& item);
    const ProjectItem& item() const { return edited; }
    Paint::PaintMesh*  paintMesh() const { return mesh; }

    // Accepts any existing set, also one without a visible row.
    void     setCurrent(uint64_t index);
    uint64_t current() const { return currentSet; }
    bool     isSolo() const;

    // Runs the settings dialog modally; nothing while the paint mesh is not loaded.
    void showSettings();
    // Where the dialog sends its new sizes (TextureSetSettingsDialog::write).
    TextureSetSettingsDialog::Writer writeSets;

    Tempest::CheckBox& soloBox() const { return *solo; }
    Tempest::Button&   settingsButton() const { return *settings; }
    Tempest::ListView& listView() const { return *view; }

    // The current set, the item or the "Solo" state changed.
    Tempest::Signal<void()> onCurrentChanged;
    // The settings dialog changed set or tile sizes.
    Tempest::Signal<void()> onSetsChanged;

  private:
    void makeCurrent(uint64_t index);

    ProjectItem        edited;
    Paint::PaintMesh*  mesh       = nullptr;
    uint64_t           currentSet = 0;
    Tempest::CheckBox* solo       = nullptr;
    Tempest::Button*   settings   = nullptr;
    Tempest::ListView* view       = nullptr;
    Delegate*          delegate   = nullptr;
};

// The split that holds the editor's two canvases side by side and draws, over them, the
// progress of a running mesh-map bake.
class CanvasArea : public ResizableArea {
  public:
    static constexpr int BarWidth  = 200;
    static constexpr int BarHeight = 20;

    explicit CanvasArea(Tempest::Orientation o);

    // Where the bake status comes from; the baker's by default.
    std::function<BakeWorker::Status()> bakeStatus;
    // The share done of a running redraw of the painted images at new texture-set sizes, 0 to 1;
    // negative while none runs.
    std::function<float()> resizeStatus;

    // Draws the bar of a running bake at the bottom left of an area `height` high; false (and
    // nothing drawn) when no bake of an existing item runs.
    static bool paintBakeStatus(Tempest::Painter& p, int height, const BakeWorker::Status& s);
    // The bar of a running resize, above the bake's place; false when none runs.
    static bool paintResizeStatus(Tempest::Painter& p, int height, float progress);

  protected:
    void dispatchPaintEvent(Tempest::PaintEvent& e) override;

  private:
    Tempest::ScopedConnection replacingConnection;
};
