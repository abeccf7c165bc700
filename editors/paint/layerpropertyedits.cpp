/*
 * Turns the panel's edit signals into commands on the document, addressed by the effect's place in
 * it. Most edits go through apply, which finds the address, pushes the command to the host and
 * answers whether a composition should be requested. Image slot previews instead change the mesh
 * directly, without a command. connect ties the signals to these methods and calls composeDue
 * whenever one returns true.
 */
#include "editors/paint/layerpropertyedits.h"

#include "app/foundation/assetkind.h"
#include "paint/filleffect.h"
#include "paint/nodeeffect.h"
#include "paint/paintmesh.h"

#include <utility>

using Paint::EffectAddress;

namespace {

// The UV transform of the effects that have one, or null.
const UvTransform* transformOf(const Paint::Effect* effect) {
  if(const auto* fill = dynamic_cast<const Paint::FillEffect*>(effect))
    return &fill->transform;
  if(const auto* material = dynamic_cast<const Paint::NodeMaterialEffect*>(effect))
    return &material->transform;
  return nullptr;
}

}

LayerPropertyEdits::LayerPropertyEdits(Host host) : host(std::move(host)) {}

// The result means that a composition is due, not that the edit succeeded: an edit in mid-drag is
// pushed but returns false while one is running. A final edit returns true even then.
bool LayerPropertyEdits::apply(const Paint::Effect* effect, bool final,
                               const std::function<std::unique_ptr<Paint::Command>(const EffectAddress&)>& make) {
  Paint::PaintMesh* doc = host.document();
  if(doc == nullptr)
    return false;
  // The effect may have left the document since the panel showed it.
  const EffectAddress at = doc->addressOf(effect);
  if(effect == nullptr || at.isNone())
    return false;
  host.push(make(at), final);
  // A running composition misses the last value: the request waits for it to end.
  return final || !host.composing();
}

bool LayerPropertyEdits::setImageSlot(const Paint::Effect* effect, const LayerProperties::ImageSlot& slot, bool final) {
  return apply(effect, final, [&](const EffectAddress& at) {
    return std::make_unique<Paint::CmdSetImageSlot>(slot.image, slot.color, slot.channel, at);
  });
}

bool LayerPropertyEdits::setImageSlotVisible(const Paint::Effect* effect, uint64_t slot, bool visible) {
  // A toggle is complete in itself and has no drag, so it goes out as final. The normal map format
  // does too.
  return apply(effect, true,
               [&](const EffectAddress& at) { return std::make_unique<Paint::CmdSetImageSlotVis>(visible, slot, at); });
}

bool LayerPropertyEdits::setNormalMapFormat(const Paint::Effect* effect, int32_t format) {
  return apply(effect, true, [&](const EffectAddress& at) {
    return std::make_unique<Paint::CmdSetEffectNormalMapFormat>(uint8_t(format), at);
  });
}

bool LayerPropertyEdits::setEffectTransform(const Paint::Effect* effect, const UvTransform& transform, bool final) {
  const Paint::PaintMesh* doc = host.document();
  // The effect must be found in the document before transformOf reads through the pointer.
  const UvTransform*      now =
      doc != nullptr && effect != nullptr && !doc->addressOf(effect).isNone() ? transformOf(effect) : nullptr;
  // At the end of a drag the last intermediate edit has often set this very value already. The
  // step is then closed without another command, and true still asks for the composition that
  // intermediate edits may have gone without.
  if(final && now != nullptr && *now == transform) {
    host.closeStep();
    return true;
  }
  return apply(effect, final,
               [&](const EffectAddress& at) { return std::make_unique<Paint::CmdSetEffectTransform>(transform, at); });
}

bool LayerPropertyEdits::setEffectBlend(const Paint::Effect* effect, const Paint::Layer::Channel& blend, bool final) {
  return apply(effect, final,
               [&](const EffectAddress& at) { return std::make_unique<Paint::CmdSetEffectBlend>(blend, at); });
}

// argument is the argument's uniqId, as the panel sends it, not its row number.
bool LayerPropertyEdits::setEffectArg(const Paint::Effect* effect, const Variant& value, int32_t argument, bool final) {
  return apply(effect, final,
               [&](const EffectAddress& at) { return std::make_unique<Paint::CmdSetEffectArg>(value, argument, at); });
}

bool LayerPropertyEdits::previewImageSlot(const Paint::Effect* effect, const LayerProperties::ImageSlot& slot,
                                          bool recompose) {
  const Paint::PaintMesh* doc = host.document();
  // The channel is checked here because it indexes the fill's arrays directly below.
  if(doc == nullptr || effect == nullptr || slot.channel >= Paint::FillEffect::ChannelCount)
    return false;
  const EffectAddress at = doc->addressOf(effect);
  if(at.isNone())
    return false;
  // Address and slot are captured by value and the effect is looked up again in the mesh handed
  // in, so the change does not rely on the panel's pointer. An address that leads to something
  // other than a fill changes nothing.
  host.edit([at, slot](Paint::PaintMesh& mesh) {
    auto* fill = dynamic_cast<Paint::FillEffect*>(mesh.effectAt(at));
    if(fill == nullptr)
      return;
    fill->image[slot.channel]    = slot.image;
    fill->color[slot.channel]    = slot.color;
    // Only an item of kind Image switches the channel to its image; anything else makes it use the
    // colour.
    fill->useImage[slot.channel] = slot.image.kind() == AssetKind::Image ? 1 : 0;
  });
  // A preview has no final flag, so while a composition runs its request is dropped, not held
  // back.
  return recompose && !host.composing();
}

void LayerPropertyEdits::connect(LayerProperties& panel, std::function<void()> composeDue) {
  // Each handler below holds its own copy of this wrapper and with it of composeDue, so whatever
  // composeDue refers to must outlive the connections.
  auto due = [composeDue = std::move(composeDue)](bool yes) {
    if(yes)
      composeDue();
  };
  // The handlers capture this, so the object must stay at its address while connected.
  Tempest::ScopedConnection made[] = {
      panel.onSetImageSlot.connectScoped(
          [this, due](Paint::Effect* e, const LayerProperties::ImageSlot& s, bool f) { due(setImageSlot(e, s, f)); }),
      panel.onPreviewImageSlot.connectScoped([this, due](Paint::Effect* e, const LayerProperties::ImageSlot& s,
                                                         bool r) { due(previewImageSlot(e, s, r)); }),
      panel.onSetImageSlotVisible.connectScoped(
          [this, due](Paint::Effect* e, uint64_t slot, bool visible) { due(setImageSlotVisible(e, slot, visible)); }),
      panel.onSetEffectTransform.connectScoped(
          [this, due](Paint::Effect* e, const UvTransform& t, bool f) { due(setEffectTransform(e, t, f)); }),
      panel.onSetNormalMapFormat.connectScoped(
          [this, due](Paint::Effect* e, int32_t v) { due(setNormalMapFormat(e, v)); }),
      panel.onSetEffectBlend.connectScoped(
          [this, due](Paint::Effect* e, const Paint::Layer::Channel& b, bool f) { due(setEffectBlend(e, b, f)); }),
      panel.onSetEffectArg.connectScoped(
          [this, due](Paint::Effect* e, const Variant& v, int32_t id, bool f) { due(setEffectArg(e, v, id, f)); }),
  };
  // Old connections end before the new ones are stored, so connecting again, even to another
  // panel, leaves one set and no edit is applied twice.
  connections.clear();
  for(Tempest::ScopedConnection& c : made)
    connections.push_back(std::move(c));
}

// Destroying the scoped connections is what ends them; connect can be called again afterwards.
void LayerPropertyEdits::disconnect() { connections.clear(); }
