/*
 * Turns each request from the layer stack panel into a change of the paint mesh, mostly an
 * undoable command. A handler reads the panel's selection and the current texture set at once, as
 * the user saw them, and hands a closure to whenWritable, which may run it much later. The closure
 * therefore looks its target up again through Context and gives up quietly when it is no longer
 * there. What it must tell the panel goes through afterwards, once the document has been let go,
 * and reaches the panel through a weak reference.
 */
#include "editors/paint/layerstackactions.h"

#include "editors/paint/layerstackeditor.h"
#include "editors/paint/strokerefusal.h"
#include "paint/filleffect.h"
#include "paint/foldereffect.h"
#include "paint/nodeeffect.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "platform/core/log.h"

using namespace Paint;

LayerStackActions::LayerStackActions(LayerStackEditor& panel, Host host) : panel(panel), host(std::move(host)) {
  auto&                     p      = panel;
  // Inside the selection lambda, this->host names the member; a plain host would name the
  // constructor's parameter, which has already been moved from. The lambdas capture this, so they
  // must not outlive the connections stored below.
  Tempest::ScopedConnection made[] = {
      p.onSelectionChanged.connectScoped([this] { this->host.selectionChanged(); }),
      p.onAddFillLayer.connectScoped([this] { addFillLayer(); }),
      p.onAddPaintLayer.connectScoped([this] { addPaintLayer(); }),
      p.onAddFolderLayer.connectScoped([this] { addFolderLayer(); }),
      p.onAddMaterialLayer.connectScoped(
          [this](const ProjectItem& item, uint64_t set, uint64_t at) { addMaterialLayer(item, set, at); }),
      p.onAddSmartMask.connectScoped([this](uint64_t l, const ProjectItem& item) { addSmartMask(l, item); }),
      p.onDeleteLayer.connectScoped([this] { deleteLayer(); }),
      p.onMoveLayerUp.connectScoped([this] { moveLayerUp(); }),
      p.onMoveLayerDown.connectScoped([this] { moveLayerDown(); }),
      p.onAddPaintMask.connectScoped([this](uint64_t l, bool white) { addPaintMask(l, white); }),
      p.onAddMaskStack.connectScoped([this](uint64_t l) { addMaskStack(l); }),
      p.onRemoveMask.connectScoped([this](uint64_t l) { removeMask(l); }),
      p.onRenameLayer.connectScoped([this](uint64_t l, const std::string& n) { renameLayer(l, n); }),
      p.onSetLayerBlend.connectScoped(
          [this](uint64_t l, uint8_t c, const Layer::Channel& b, bool final) { setLayerBlend(l, c, b, final); }),
      p.onSetLayerState.connectScoped(
          [this](uint64_t l, bool visible, bool collapsed) { setLayerState(l, visible, collapsed); }),
      p.onDeleteEffect.connectScoped([this](const EffectAddress& a) { deleteEffect(a); }),
      p.onMoveEffectUp.connectScoped([this](const EffectAddress& a) { moveEffectUp(a); }),
      p.onMoveEffectDown.connectScoped([this](const EffectAddress& a) { moveEffectDown(a); }),
  };
  // A braced initializer for the vector would copy its elements, so the connections are gathered
  // in an array first and moved over one by one.
  for(Tempest::ScopedConnection& c : made)
    connections.push_back(std::move(c));
}

// The static cast holds because whenWritable makes the reference from a LayerStackEditor and from
// nothing else; a null reference stays null through it.
LayerStackEditor* LayerStackActions::Context::livePanel() const { return static_cast<LayerStackEditor*>(panel.get()); }

// Answers null without a document or for an index past the end. The pointer leads into the
// document's own container, so use it within the running change and look it up again in whatever
// runs later.
TextureSet* LayerStackActions::Context::textureSet(uint64_t set) const {
  PaintMesh* doc = host.document();
  if(doc == nullptr || set >= doc->textureSets.size())
    return nullptr;
  return &doc->textureSets[set];
}

bool LayerStackActions::Context::knowsLayer(uint64_t set, uint64_t layer) const {
  const TextureSet* s = textureSet(set);
  return s != nullptr && layer < s->layerCount();
}

// The closure copies the panel reference instead of capturing this, because the context belongs to
// the held change and may be gone when the rows are rebuilt.
void LayerStackActions::Context::rebuildRowsAfterwards() const {
  host.afterwards([p = panel] {
    if(auto* l = static_cast<LayerStackEditor*>(p.get()))
      l->rebuildRows();
  });
}

// The layer goes first: setEditMask checks the mask mode against the current layer and drops it
// when that layer has no mask.
void LayerStackActions::Context::editMaskAfterwards(uint64_t layer) const {
  host.afterwards([p = panel, layer] {
    if(auto* l = static_cast<LayerStackEditor*>(p.get())) {
      l->setCurrentLayer(layer);
      l->setEditMask(true);
    }
  });
}

// The closure owns a copy of the host functions and a weak reference to the panel, so a held
// change still works after this object has been destroyed. A change passed in here must not
// capture this for the same reason.
void LayerStackActions::whenWritable(std::function<void(const Context&)> change) {
  host.whenWritable([c = Context{host, Tempest::WidgetRef(&panel)}, change = std::move(change)] { change(c); });
}

// Set and position are taken now, but the name is chosen inside the change: two adds held one
// after the other then see each other's layers and get different names. The base pointer is kept,
// not its text, so it has to be a string literal or live as long.
void LayerStackActions::addNamedLayer(const char* base, std::function<std::unique_ptr<Effect>(const Context&)> effect) {
  const uint64_t set      = host.currentSet();
  const uint64_t position = panel.currentLayer();
  whenWritable([base, set, position, effect = std::move(effect)](const Context& c) {
    if(c.textureSet(set) == nullptr)
      return;
    Layer layer;
    layer.name = c.host.document()->uniqueLayerName(set, base);
    layer.addEffect(effect(c));
    c.host.apply(std::make_unique<CmdAddLayer>(set, position, std::move(layer)), true);
  });
}

void LayerStackActions::addFillLayer() {
  addNamedLayer("Fill", [](const Context&) { return std::make_unique<FillEffect>(); });
}

void LayerStackActions::addFolderLayer() {
  addNamedLayer("Folder", [](const Context&) { return std::make_unique<FolderEffect>(); });
}

// The factory can dereference the texture set without a test, because addNamedLayer calls it only
// after finding that same set. The effect is sized by the number of tiles the set has when the
// change runs.
void LayerStackActions::addPaintLayer() {
  const uint64_t set = host.currentSet();
  addNamedLayer("Paint", [set](const Context& c) {
    return std::make_unique<PaintMaterialEffect>(c.textureSet(set)->tileSizes.size());
  });
}

// A position equal to the layer count is valid and means the end of the stack. With 3 layers,
// positions 0 to 3 are accepted and 4 is dropped.
void LayerStackActions::addMaterialLayer(const ProjectItem& graph, uint64_t set, uint64_t position) {
  if(graph == ProjectItem())
    return;
  whenWritable([graph, set, position](const Context& c) {
    const TextureSet* s = c.textureSet(set);
    if(s == nullptr || position > s->layerCount())
      return;
    Layer layer;
    layer.name = graph.displayName();
    layer.addEffect(std::make_unique<NodeMaterialEffect>(graph));
    // The message is put together before the layer is moved into the command, since its name would
    // be gone from here afterwards.
    const std::string told = "Material layer \"" + layer.name + "\" was added to texture set \"" + s->name + "\"";
    c.host.apply(std::make_unique<CmdAddLayer>(set, position, std::move(layer)), true);
    c.rebuildRowsAfterwards();
    // Dropped on a part of another texture set: the panels go to that set, where the new layer is;
    // without a texture-set list to choose it, the user is told where it went.
    if(set == c.host.currentSet())
      return;
    // Whether selectSet worked is read back from currentSet: if it still names another set, the
    // message is shown instead, provided the panel still exists.
    c.host.afterwards([c, set, told] {
      c.host.selectSet(set);
      if(c.host.currentSet() != set) {
        if(const LayerStackEditor* p = c.livePanel())
          tellAfterRelease(*p, told);
      }
    });
  });
}

// The count is checked when the change runs, since edits held before this one may have shortened
// the stack.
void LayerStackActions::deleteLayer() {
  const uint64_t set   = host.currentSet();
  const uint64_t layer = panel.currentLayer();
  whenWritable([set, layer](const Context& c) {
    const TextureSet* s = c.textureSet(set);
    if(s == nullptr || layer >= s->layerCount())
      return;
    c.host.apply(std::make_unique<CmdDelLayer>(set, layer), true);
  });
}

void LayerStackActions::moveLayerUp() { moveLayer(CmdMoveLayer::Up); }

void LayerStackActions::moveLayerDown() { moveLayer(CmdMoveLayer::Down); }

// The selection is remembered along with the layer, so that after the move the panel can be put
// back on the same effect at its new address.
void LayerStackActions::moveLayer(uint8_t direction) {
  const uint64_t      set       = host.currentSet();
  const uint64_t      flat      = panel.currentLayer();
  const EffectAddress selection = panel.selection();
  whenWritable([set, flat, selection, direction](const Context& c) {
    const TextureSet* s = c.textureSet(set);
    if(s == nullptr)
      return;
    // The bounds come before canRaiseLayer and canLowerLayer, so these get an index that exists.
    // With 3 layers, index 0 cannot go up, and index 2 cannot go down because 2 + 1 is not below
    // 3.
    const uint64_t count = s->layerCount();
    // A layer that has no place to go in that direction (the last folder of the stack moved
    // down, say) would leave an undo step that changes nothing.
    const bool movable = direction == CmdMoveLayer::Up ? flat != 0 && flat < count && canRaiseLayer(s->layers, flat)
                                                       : flat + 1 < count && canLowerLayer(s->layers, flat);
    if(!movable)
      return;
    // The move changes the effect's address, so the pointer is taken first and serves as its
    // identity: addressOf then finds where the same object ended up. The document cannot be null
    // here, as textureSet has just found a set in it.
    const Effect* selected = c.host.document()->findEffect(selection);
    c.host.apply(std::make_unique<CmdMoveLayer>(set, flat, direction), true);

    const EffectAddress moved = c.host.document()->addressOf(selected);
    if(selected == nullptr || moved.isNone())
      return;
    // The effect index is set last. The two calls before it clamp the old index to the new layer's
    // list, and an index set earlier could be cut down against the wrong list.
    c.host.afterwards([c, moved] {
      c.host.selectSet(moved.set);
      if(LayerStackEditor* panel = c.livePanel()) {
        panel->setCurrentLayer(moved.layer);
        panel->setEditMask(moved.mask != 0);
        panel->setCurrentEffect(moved.effect);
      }
    });
  });
}

// The new mask becomes the edited one only after the command, since mask mode does not hold on a
// layer without a mask.
void LayerStackActions::addPaintMask(uint64_t layer, bool white) {
  const uint64_t set = host.currentSet();
  whenWritable([set, layer, white](const Context& c) {
    if(!c.knowsLayer(set, layer))
      return;
    c.host.apply(std::make_unique<CmdAddPaintMask>(set, layer, uint8_t(white ? 1 : 0)), true);
    c.host.compose(ComposeLevel::Incremental);
    c.editMaskAfterwards(layer);
  });
}

void LayerStackActions::addMaskStack(uint64_t layer) {
  const uint64_t set = host.currentSet();
  whenWritable([set, layer](const Context& c) {
    if(!c.knowsLayer(set, layer))
      return;
    c.host.apply(std::make_unique<CmdAddMask>(set, layer), true);
    c.host.compose(ComposeLevel::Incremental);
    c.rebuildRowsAfterwards();
    c.editMaskAfterwards(layer);
  });
}

// No mask mode is changed here; the panel's menu switches it off itself after sending the request.
void LayerStackActions::removeMask(uint64_t layer) {
  const uint64_t set = host.currentSet();
  whenWritable([set, layer](const Context& c) {
    if(!c.knowsLayer(set, layer))
      return;
    c.host.apply(std::make_unique<CmdDelMask>(set, layer), true);
    c.host.compose(ComposeLevel::Incremental);
  });
}

// The layer is identified by the address of its first effect, which addressOf can find at another
// index or in another set. A layer without effects has no such key and is not renamed.
void LayerStackActions::renameLayer(uint64_t layer, const std::string& name) {
  const uint64_t set = host.currentSet();
  // The layer the panel showed at that index now: held edits before the rename may move it.
  const PaintMesh* doc   = host.document();
  const Layer*     named = doc != nullptr ? doc->layerAt(set, layer) : nullptr;
  if(named == nullptr || named->effects.empty())
    return;
  // The key is only looked up, not dereferenced, so it may belong to a layer deleted in the
  // meantime: the address is then none and nothing happens. An unchanged name also ends here,
  // which spares an undo step without effect.
  whenWritable([key = named->effects.front().get(), name](const Context& c) {
    PaintMesh*          doc = c.host.document();
    const EffectAddress at  = doc != nullptr ? doc->addressOf(key) : EffectAddress::none();
    const Layer*        l   = at.isNone() ? nullptr : doc->layerAt(at.set, at.layer);
    if(l == nullptr || l->name == name)
      return;
    c.host.applyUnseen(std::make_unique<CmdNameLayer>(at.set, at.layer, name), true);
  });
}

// The values of a drag arrive with final false and stay in one open undo step. If the slider is
// released at 0.4 and 0.4 is already stored, the last call only closes that step; a different
// final value is pushed and closes it too.
void LayerStackActions::setLayerBlend(uint64_t layer, uint8_t channel, const Layer::Channel& blend, bool final) {
  const uint64_t set = host.currentSet();
  whenWritable([set, layer, channel, blend, final](const Context& c) {
    const TextureSet* s = c.textureSet(set);
    const Layer*      l = s != nullptr ? s->layerAt(layer) : nullptr;
    if(l == nullptr || channel >= Layer::ChannelCount)
      return;
    if(final && l->channels[channel] == blend) {
      c.host.closeStep();
      return;
    }
    c.host.apply(std::make_unique<CmdBlendLayer>(set, layer, channel, blend), final);
  });
}

void LayerStackActions::addSmartMask(uint64_t layer, const ProjectItem& graph) {
  if(graph == ProjectItem()) {
    Tempest::Log::e("smart mask without a graph is not added");
    return;
  }
  // The address joins the layer named by the caller with the panel's effect index and mask mode at
  // the moment of the request, not those at the time the change runs.
  const EffectAddress at{host.currentSet(), layer, panel.currentEffect(), uint8_t(panel.editMask() ? 1 : 0)};
  whenWritable([at, graph](const Context& c) {
    if(!c.knowsLayer(at.set, at.layer))
      return;
    c.host.apply(std::make_unique<CmdAddSmartMask>(graph, at), true);
    c.rebuildRowsAfterwards();
  });
}

void LayerStackActions::setLayerState(uint64_t layer, bool visible, bool collapsed) {
  const uint64_t set = host.currentSet();
  whenWritable([set, layer, visible, collapsed](const Context& c) {
    if(!c.knowsLayer(set, layer))
      return;
    // A folder's collapse only changes the rows: nothing to compose for it.
    const bool shows = c.textureSet(set)->layerAt(layer)->hidden == 0;
    // The visibility before the change was read above, because this call overwrites it and the
    // comparison below needs the old value. The inner closure holds plain values and finds the
    // layer again by itself.
    c.host.edit([set, layer, visible, collapsed](PaintMesh& doc) {
      Layer* l = doc.layerAt(set, layer);
      if(l == nullptr)
        return;
      l->hidden = visible ? 0 : 1;
      if(FolderEffect* f = l->folder())
        f->collapsed = collapsed ? 1 : 0;
    });
    if(shows != visible)
      c.host.compose(ComposeLevel::Incremental);
  });
}

// An address that no longer leads to an effect, for instance after a second click on the same row,
// is dropped before it can become a command.
void LayerStackActions::deleteEffect(const EffectAddress& address) {
  whenWritable([address](const Context& c) {
    PaintMesh* doc = c.host.document();
    if(doc == nullptr || doc->findEffect(address) == nullptr)
      return;
    c.host.apply(std::make_unique<CmdDelEffect>(address), true);
    c.rebuildRowsAfterwards();
    c.host.compose(ComposeLevel::Incremental);
  });
}

// Up means towards index 0, so mask 2 becomes mask 1 and mask 0 has nowhere to go. The selection
// is moved along to effect - 1 so that it stays on the same mask.
void LayerStackActions::moveEffectUp(const EffectAddress& address) {
  whenWritable([address](const Context& c) {
    PaintMesh* doc = c.host.document();
    // Only masks move; an effect of the effect list would leave an empty undo step.
    if(doc == nullptr || address.mask == 0 || address.effect == 0 || doc->findEffect(address) == nullptr)
      return;
    c.host.apply(std::make_unique<CmdMoveEffect>(address, 1), true);
    c.host.afterwards([c, address] {
      if(LayerStackEditor* panel = c.livePanel()) {
        panel->setCurrentEffect(address.effect - 1);
        panel->rebuildRows();
      }
    });
    c.host.compose(ComposeLevel::Incremental);
  });
}

// The last mask cannot go down: with 3 masks, index 2 gives 2 + 1 >= 3 and returns. The same test
// rejects an index past the end, so no separate search for the effect is needed.
void LayerStackActions::moveEffectDown(const EffectAddress& address) {
  whenWritable([address](const Context& c) {
    PaintMesh*   doc = c.host.document();
    const Layer* l   = doc != nullptr ? doc->layerAt(address.set, address.layer) : nullptr;
    if(l == nullptr || address.mask == 0 || address.effect + 1 >= l->masks.size())
      return;
    c.host.apply(std::make_unique<CmdMoveEffect>(address, 0), true);
    // The selection follows the mask to effect + 1 before the rows are made again, and both wait
    // until the document is let go.
    c.host.afterwards([c, address] {
      if(LayerStackEditor* panel = c.livePanel()) {
        panel->setCurrentEffect(address.effect + 1);
        panel->rebuildRows();
      }
    });
    c.host.compose(ComposeLevel::Incremental);
  });
}
