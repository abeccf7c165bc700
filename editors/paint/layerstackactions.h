#pragma once

#include "app/foundation/projectitem.h"
#include "editors/paint/composelevel.h"
#include "paint/commands.h"
#include "paint/effectaddress.h"
#include "paint/layer.h"
#include "platform/core/signal.h"
#include "platform/ui/widget.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class LayerStackEditor;

namespace Tempest {
class Device;
}

// Turns the signals of a LayerStackEditor into edits of the paint mesh: each becomes one undo
// command handed to the editor's funnel, or, for a layer's visibility and folder state, a
// direct change. Guards keep out what would name a layer or position that is not there, and
// a move that could not go anywhere pushes nothing. After the edit the panel is told what
// changed (rebuilt rows, the new place of a moved layer).
//
// An edit may have to wait for a composition that reads the document. It then runs later, in
// order with the other held edits, against the document as it stands then (so its guards see
// what the edits before it did), with the panel's selection as it was when the user acted. It
// keeps no pointer to this object or to a panel that may be gone by then.
class LayerStackActions {
  public:
    // What the owning editor lends.
    struct Host {
        // The open document, or null.
        std::function<Paint::PaintMesh*()> document;
        // The texture set the panels show.
        std::function<uint64_t()> currentSet;
        // Applies and keeps a command; barrier false leaves the undo step open for the next
        // edit of the same thing.
        std::function<void(std::unique_ptr<Paint::Command>, bool barrier)> apply;
        // The same for a command that changes no pixel (a name): nothing is composed for it.
        std::function<void(std::unique_ptr<Paint::Command>, bool barrier)> applyUnseen;
        // Ends an open undo step without pushing anything.
        std::function<void()> closeStep;
        // A change that is no undo step, made under the document's write lock.
        std::function<void(const std::function<void(Paint::PaintMesh&)>&)> edit;
        // Asks for a composition of the current texture set or of all of them.
        std::function<void(ComposeLevel level)> compose;
        // Makes a texture set current in the texture-set list.
        std::function<void(uint64_t set)> selectSet;
        // The selection of the panel changed.
        std::function<void()> selectionChanged;
        // Runs `change` once the document can be written without waiting for a job that
        // reads it: at once when it is free, otherwise after the edits held before it. Within
        // it the functions above write the document directly.
        std::function<void(std::function<void()> change)> whenWritable;
        // What has to follow an edit outside the document (the panel's rows, its selection):
        // run once `whenWritable`'s change has let the document go, or at once outside one.
        std::function<void(std::function<void()> then)> afterwards;
    };

    // Connects to every signal of the panel. The panel may go first (its dock closes): its
    // signals go with it.
    LayerStackActions(LayerStackEditor& panel, Host host);
    LayerStackActions(const LayerStackActions&)            = delete;
    LayerStackActions& operator=(const LayerStackActions&) = delete;

    // A new "Fill", "Paint" or "Folder" layer at the selected layer's place.
    void addFillLayer();
    void addPaintLayer();
    void addFolderLayer();
    // A node layer named by the graph, at a flat position of a texture set.
    void addMaterialLayer(const ProjectItem& graph, uint64_t set, uint64_t position);
    void deleteLayer();
    void moveLayerUp();
    void moveLayerDown();
    void addPaintMask(uint64_t layer, bool white);
    void addMaskStack(uint64_t layer);
    void removeMask(uint64_t layer);
    // The layer the panel shows at that index, wherever held edits move it before the rename.
    void renameLayer(uint64_t layer, const std::string& name);
    void setLayerBlend(uint64_t layer, uint8_t channel, const Paint::Layer::Channel& blend, bool final);
    void addSmartMask(uint64_t layer, const ProjectItem& graph);
    void setLayerState(uint64_t layer, bool visible, bool collapsed);
    void deleteEffect(const Paint::EffectAddress& address);
    void moveEffectUp(const Paint::EffectAddress& address);
    void moveEffectDown(const Paint::EffectAddress& address);

  private:
    // What an edit held for the document works with when it runs: the host, and the panel
    // while it exists.
    struct Context {
        Host               host;
        Tempest::WidgetRef panel;
        // The panel, or null once it is gone.
        LayerStackEditor* livePanel() const;
        // The shown texture set of the open document, or null.
        Paint::TextureSet* textureSet(uint64_t set) const;
        // Whether the texture set has a layer at that flat index.
        bool knowsLayer(uint64_t set, uint64_t layer) const;
        // Rebuilds the panel's rows once the document is let go.
        void rebuildRowsAfterwards() const;
        // A new mask is what the user paints next, as the panel's menu asks; for a held edit
        // the menu's own request came before the layer had a mask, which mask mode needs.
        void editMaskAfterwards(uint64_t layer) const;
    };
    // Hands `change` to the host's whenWritable with a context of its own.
    void whenWritable(std::function<void(const Context&)> change);
    void addNamedLayer(const char* base, std::function<std::unique_ptr<Paint::Effect>(const Context&)> effect);
    void moveLayer(uint8_t direction);

    LayerStackEditor& panel;
    Host              host;
    // Last, so that they end before the rest goes; the panel's signals may have gone first.
    std::vector<Tempest::ScopedConnection> connections;
};
