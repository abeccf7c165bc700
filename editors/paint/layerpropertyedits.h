#pragma once

#include "app/foundation/variant.h"
#include "editors/paint/layerproperties.h"
#include "paint/commands.h"
#include "paint/layer.h"
#include "paint/uvtransform.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Paint {
class Effect;
class PaintMesh;
}

// Turns the value edits of the properties panel into edits of the paint mesh: each becomes one
// undo command named by the edited effect's address, pushed with the edit's final flag as its
// merge barrier, so that one drag is one undo step. A final edit (and every visibility or
// normal-format edit) always asks for a composition, so the last value is always composed; the
// editor posts it once the running one is done. While a composition runs, a non-final edit
// changes the document and the stack but asks for no composition: each call answers whether the
// editor should compose the current texture set and report the change now. Nothing here waits
// for a composition: the editor may apply a push, a change or a step close later, in order.
class LayerPropertyEdits {
  public:
    // What the owning editor lends.
    struct Host {
        // The open document, or null.
        std::function<Paint::PaintMesh*()> document;
        // Applies and keeps a command inside a write visit of the item.
        std::function<void(std::unique_ptr<Paint::Command>, bool barrier)> push;
        // A change that is no undo step, made inside a write visit of the item; it may run after
        // the call has returned, so it owns what it uses.
        std::function<void(const std::function<void(Paint::PaintMesh&)>&)> edit;
        // Whether the editor's last composition job is still running.
        std::function<bool()> composing;
        // Ends an open undo step without pushing anything.
        std::function<void()> closeStep;
    };

    explicit LayerPropertyEdits(Host host);

    bool setImageSlot(const Paint::Effect* effect, const LayerProperties::ImageSlot& slot, bool final);
    bool setImageSlotVisible(const Paint::Effect* effect, uint64_t slot, bool visible);
    bool setNormalMapFormat(const Paint::Effect* effect, int32_t format);
    // A final transform equal to the effect's own (a click on a slider without a move) pushes
    // nothing: it only ends the step of the drag before it and composes.
    bool setEffectTransform(const Paint::Effect* effect, const UvTransform& transform, bool final);
    bool setEffectBlend(const Paint::Effect* effect, const Paint::Layer::Channel& blend, bool final);
    bool setEffectArg(const Paint::Effect* effect, const Variant& value, int32_t argument, bool final);
    // The colour tried in the chooser, written into the fill without an undo step; answers
    // whether to compose (asked for, and no composition running).
    bool previewImageSlot(const Paint::Effect* effect, const LayerProperties::ImageSlot& slot, bool recompose);

    // Connects the panel's value signals, in place of those of the panel before;
    // `composeDue` runs whenever an edit answered true. The connections end with disconnect or
    // with these edits, and the panel may go first.
    void connect(LayerProperties& panel, std::function<void()> composeDue);
    void disconnect();

  private:
    // The shared steps: no document, nothing; the command for the effect's address (none:
    // nothing pushed); a composition asked for when the edit ends a gesture.
    bool apply(const Paint::Effect* effect, bool final,
               const std::function<std::unique_ptr<Paint::Command>(const Paint::EffectAddress&)>& make);

    Host host;
    // Last, so that they end before the rest goes.
    std::vector<Tempest::ScopedConnection> connections;
};
