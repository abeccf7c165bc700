#include "editors/paint/layerstackactions.h"

#include "editors/paint/layerstackeditor.h"
#include "paint/filleffect.h"
#include "paint/foldereffect.h"
#include "paint/nodeeffect.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "platform/core/log.h"

using namespace Paint;

LayerStackActions::LayerStackActions(LayerStackEditor& panel, Host host) : panel(panel), host(std::move(host)) {
  auto&                     p      = panel;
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
      p.onRenameLayer.connectScoped([this](uint64_t l, const std::string& n, bool final) { renameLayer(l, n, final); }),
      p.onSetLayerBlend.connectScoped(
          [this](uint64_t l, uint8_t c, const Layer::Channel& b, bool final) { setLayerBlend(l, c, b, final); }),
      p.onSetLayerState.connectScoped(
          [this](uint64_t l, bool visible, bool collapsed) { setLayerState(l, visible, collapsed); }),
      p.onDeleteEffect.connectScoped([this](const EffectAddress& a) { deleteEffect(a); }),
      p.onMoveEffectUp.connectScoped([this](const EffectAddress& a) { moveEffectUp(a); }),
      p.onMoveEffectDown.connectScoped([this](const EffectAddress& a) { moveEffectDown(a); }),
  };
  for(Tempest::ScopedConnection& c : made)
    connections.push_back(std::move(c));
}

TextureSet* LayerStackActions::textureSet(uint64_t set) const {
  PaintMesh* doc = host.document();
  if(doc == nullptr || set >= doc->textureSets.size())
    return nullptr;
  return &doc->textureSets[set];
}

bool LayerStackActions::knowsLayer(uint64_t layer) const {
  const TextureSet* s = currentTextureSet();
  return s != nullptr && layer < s->layerCount();
}

void LayerStackActions::addLayer(Layer&& layer, uint64_t set, uint64_t position) {
  host.apply(std::make_unique<CmdAddLayer>(set, position, std::move(layer)), true);
}

void LayerStackActions::addNamedLayer(const char* base, std::unique_ptr<Effect> effect) {
  const uint64_t set = host.currentSet();
  if(textureSet(set) == nullptr)
    return;
  Layer layer;
  layer.name = host.document()->uniqueLayerName(set, base);
  layer.addEffect(std::move(effect));
  addLayer(std::move(layer), set, panel.currentLayer());
}

void LayerStackActions::addFillLayer() { addNamedLayer("Fill", std::make_unique<FillEffect>()); }

void LayerStackActions::addFolderLayer() { addNamedLayer("Folder", std::make_unique<FolderEffect>()); }

void LayerStackActions::addPaintLayer() {
  const TextureSet* s = currentTextureSet();
  if(s == nullptr)
    return;
  addNamedLayer("Paint", std::make_unique<PaintMaterialEffect>(s->tileSizes.size()));
}

void LayerStackActions::addMaterialLayer(const ProjectItem& graph, uint64_t set, uint64_t position) {
  const TextureSet* s = textureSet(set);
  if(s == nullptr || position > s->layerCount() || graph == ProjectItem())
    return;
  Layer layer;
  layer.name = graph.displayName();
  layer.addEffect(std::make_unique<NodeMaterialEffect>(graph));
  addLayer(std::move(layer), set, position);
  panel.rebuildRows();
}

void LayerStackActions::deleteLayer() {
  const TextureSet* s = currentTextureSet();
  if(s == nullptr || panel.currentLayer() >= s->layerCount())
    return;
  host.apply(std::make_unique<CmdDelLayer>(host.currentSet(), panel.currentLayer()), true);
}

void LayerStackActions::moveLayerUp() { moveLayer(CmdMoveLayer::Up); }

void LayerStackActions::moveLayerDown() { moveLayer(CmdMoveLayer::Down); }

void LayerStackActions::moveLayer(uint8_t direction) {
  const TextureSet* s = currentTextureSet();
  if(s == nullptr)
    return;
  const uint64_t flat  = panel.currentLayer();
  const uint64_t count = s->layerCount();
  // A layer that has no place to go in that direction (the last folder of the stack moved
  // down, say) would leave an undo step that changes nothing.
  const bool movable = direction == CmdMoveLayer::Up ? flat != 0 && flat < count && canRaiseLayer(s->layers, flat)
                                                     : flat + 1 < count && canLowerLayer(s->layers, flat);
  if(!movable)
    return;
  const uint64_t set      = host.currentSet();
  const Effect*  selected = host.document()->findEffect(panel.selection());
  host.apply(std::make_unique<CmdMoveLayer>(set, flat, direction), true);

  const EffectAddress moved = host.document()->addressOf(selected);
  if(selected == nullptr || moved.isNone())
    return;
  host.selectSet(moved.set);
  panel.setCurrentLayer(moved.layer);
  panel.setEditMask(moved.mask != 0);
  panel.setCurrentEffect(moved.effect);
}

void LayerStackActions::addPaintMask(uint64_t layer, bool white) {
  if(!knowsLayer(layer))
    return;
  host.apply(std::make_unique<CmdAddPaintMask>(host.currentSet(), layer, uint8_t(white ? 1 : 0)), true);
  host.compose(ComposeLevel::Incremental);
}

void LayerStackActions::addMaskStack(uint64_t layer) {
  if(!knowsLayer(layer))
    return;
  host.apply(std::make_unique<CmdAddMask>(host.currentSet(), layer), true);
  host.compose(ComposeLevel::Incremental);
  panel.rebuildRows();
}

void LayerStackActions::removeMask(uint64_t layer) {
  if(!knowsLayer(layer))
    return;
  host.apply(std::make_unique<CmdDelMask>(host.currentSet(), layer), true);
  host.compose(ComposeLevel::Incremental);
}

void LayerStackActions::renameLayer(uint64_t layer, const std::string& name, bool final) {
  const TextureSet* s = currentTextureSet();
  const Layer*      l = s != nullptr ? s->layerAt(layer) : nullptr;
  if(l == nullptr)
    return;
  // A commit that changes nothing only ends the step of the typing before it.
  if(final && l->name == name) {
    host.closeStep();
    return;
  }
  host.applyUnseen(std::make_unique<CmdNameLayer>(host.currentSet(), layer, name), final);
}

void LayerStackActions::setLayerBlend(uint64_t layer, uint8_t channel, const Layer::Channel& blend, bool final) {
  const TextureSet* s = currentTextureSet();
  const Layer*      l = s != nullptr ? s->layerAt(layer) : nullptr;
  if(l == nullptr || channel >= Layer::ChannelCount)
    return;
  if(final && l->channels[channel] == blend) {
    host.closeStep();
    return;
  }
  host.apply(std::make_unique<CmdBlendLayer>(host.currentSet(), layer, channel, blend), final);
}

void LayerStackActions::addSmartMask(uint64_t layer, const ProjectItem& graph) {
  if(!knowsLayer(layer))
    return;
  if(graph == ProjectItem()) {
    Tempest::Log::e("smart mask without a graph is not added");
    return;
  }
  const EffectAddress at{host.currentSet(), layer, panel.currentEffect(), uint8_t(panel.editMask() ? 1 : 0)};
  host.apply(std::make_unique<CmdAddSmartMask>(graph, at), true);
  panel.rebuildRows();
}

void LayerStackActions::setLayerState(uint64_t layer, bool visible, bool collapsed) {
  if(!knowsLayer(layer))
    return;
  const uint64_t set = host.currentSet();
  host.edit([set, layer, visible, collapsed](PaintMesh& doc) {
    Layer* l = doc.layerAt(set, layer);
    if(l == nullptr)
      return;
    l->hidden = visible ? 0 : 1;
    if(FolderEffect* f = l->folder())
      f->collapsed = collapsed ? 1 : 0;
  });
  host.compose(ComposeLevel::Incremental);
}

void LayerStackActions::deleteEffect(const EffectAddress& address) {
  PaintMesh* doc = host.document();
  if(doc == nullptr || doc->findEffect(address) == nullptr)
    return;
  host.apply(std::make_unique<CmdDelEffect>(address), true);
  panel.rebuildRows();
  host.compose(ComposeLevel::Incremental);
}

void LayerStackActions::moveEffectUp(const EffectAddress& address) {
  PaintMesh* doc = host.document();
  // Only masks move; an effect of the effect list would leave an empty undo step.
  if(doc == nullptr || address.mask == 0 || address.effect == 0 || doc->findEffect(address) == nullptr)
    return;
  host.apply(std::make_unique<CmdMoveEffect>(address, 1), true);
  panel.setCurrentEffect(address.effect - 1);
  panel.rebuildRows();
  host.compose(ComposeLevel::Incremental);
}

void LayerStackActions::moveEffectDown(const EffectAddress& address) {
  PaintMesh*   doc = host.document();
  const Layer* l   = doc != nullptr ? doc->layerAt(address.set, address.layer) : nullptr;
  if(l == nullptr || address.mask == 0 || address.effect + 1 >= l->masks.size())
    return;
  host.apply(std::make_unique<CmdMoveEffect>(address, 0), true);
  panel.setCurrentEffect(address.effect + 1);
  panel.rebuildRows();
  host.compose(ComposeLevel::Incremental);
}
