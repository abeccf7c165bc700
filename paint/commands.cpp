/*
 * Redo applies an edit and undo takes it back, each time finding the target again from the stored
 * indices, so no command keeps a pointer into the document. An index fits only the tree shape it
 * was taken from, so commands must be undone and redone in strict history order. Deletions move
 * the layer, mask stack or effect into the command, which owns it until undo moves it back. Adding
 * or deleting a layer throws on a bad target, while edits that look up a layer or effect skip one
 * that is not found.
 */
#include "paint/commands.h"

#include "app/foundation/assetkind.h"
#include "paint/filleffect.h"
#include "paint/nodeeffect.h"
#include "paint/painteffect.h"

#include <stdexcept>
#include <utility>

namespace Paint {

namespace {

// Also thrown for a texture set out of range while a layer is being added, so the message alone
// does not tell which command failed.
[[noreturn]] void invalidDelete() { throw std::runtime_error("invalid del layer request"); }

std::vector<Layer>& topLevel(PaintMesh& doc, uint64_t set) {
  if(set >= doc.textureSets.size())
    invalidDelete();
  return doc.textureSets[set].layers;
}

// The effect at the address when it is of class T, else null.
template <class T>
T* effectOf(PaintMesh& doc, const EffectAddress& at) {
  // A dynamic_cast of null gives null, so a missing effect and one of another class look the same
  // to the callers.
  return dynamic_cast<T*>(doc.effectAt(at));
}

template <class T>
T* sameClass(Command& next) {
  // The pointer form yields null for another command class, where a cast to a reference would
  // throw std::bad_cast.
  return dynamic_cast<T*>(&next);
}

}

CmdAddLayer::CmdAddLayer(uint64_t set, uint64_t position, Layer&& layer)
  : set(set), position(position), layer(std::move(layer)) {}

// `position` is the place asked for and `flat` the one insertLayer reports, which undo needs to
// find the layer again. The move leaves `layer` spent until undo refills it, so two redos in a row
// would insert an empty shell.
void CmdAddLayer::redo(PaintMesh& doc) { flat = insertLayer(topLevel(doc, set), std::move(layer), position); }

void CmdAddLayer::undo(PaintMesh& doc) {
  if(!removeLayerRecursive(topLevel(doc, set), flat, layer))
    invalidDelete();
}

CmdDelLayer::CmdDelLayer(uint64_t set, uint64_t flat) : set(set), flat(flat) {}

void CmdDelLayer::redo(PaintMesh& doc) {
  // `place` is recorded along with the removal, since the layer's surroundings can only be read
  // while it is still in the tree.
  if(!removeLayerRecursive(topLevel(doc, set), flat, layer, &place))
    invalidDelete();
}

void CmdDelLayer::undo(PaintMesh& doc) {
  // The flat index alone would put a folder's last child after the folder, or make a layer
  // the first child of a folder that followed it.
  std::vector<Layer>& list = topLevel(doc, set);
  // The fallback needs restoreLayer to leave `layer` intact when it returns false. It may land on
  // another index, so `flat` is updated for the next redo to delete the right layer.
  if(!restoreLayer(list, std::move(layer), place))
    flat = insertLayer(list, std::move(layer), flat);
}

CmdMoveLayer::CmdMoveLayer(uint64_t set, uint64_t flat, uint8_t direction)
  : set(set), flat(flat), direction(direction) {}

void CmdMoveLayer::redo(PaintMesh& doc) {
  if(set >= doc.textureSets.size())
    return;
  auto& list = doc.textureSets[set].layers;
  // Any direction other than 0 counts as up, here and in undo.
  direction == Down ? lowerLayer(list, flat) : raiseLayer(list, flat);
}

void CmdMoveLayer::undo(PaintMesh& doc) {
  if(set >= doc.textureSets.size())
    return;
  auto& list = doc.textureSets[set].layers;
  direction == Down ? raiseLayer(list, flat) : lowerLayer(list, flat);
}

CmdNameLayer::CmdNameLayer(uint64_t set, uint64_t flat, std::string name)
  : set(set), flat(flat), name(std::move(name)) {}

void CmdNameLayer::redo(PaintMesh& doc) {
  if(Layer* l = doc.layerAt(set, flat))
    std::swap(l->name, name);
}

// Nothing is taken from `next`, because this command already holds the value from before the run.
// For renames A to B to C it holds A; once `next` is applied and dropped, undo swaps A in and C
// out, and redo brings C back.
bool CmdNameLayer::canMerge(Command& next) {
  const auto* n = sameClass<CmdNameLayer>(next);
  return n != nullptr && n->set == set && n->flat == flat;
}

CmdBlendLayer::CmdBlendLayer(uint64_t set, uint64_t flat, uint64_t channel, Layer::Channel value)
  : set(set), flat(flat), channel(channel), value(value) {}

void CmdBlendLayer::redo(PaintMesh& doc) {
  Layer* l = doc.layerAt(set, flat);
  // The channel indexes a fixed array, so it is checked first; with a bad one neither side
  // changes, and undo is a no-op too.
  if(l != nullptr && channel < Layer::ChannelCount)
    std::swap(l->channels[channel], value);
}

bool CmdBlendLayer::canMerge(Command& next) {
  const auto* n = sameClass<CmdBlendLayer>(next);
  return n != nullptr && n->set == set && n->flat == flat && n->channel == channel;
}

CmdAddMask::CmdAddMask(uint64_t set, uint64_t flat) : set(set), flat(flat) {}

void CmdAddMask::redo(PaintMesh& doc) {
  // With a hidden stack the layer's 0 and the held 1 trade places, and a second swap hides it
  // again. If the stack was already shown, both are 1 and neither direction changes anything.
  if(Layer* l = doc.layerAt(set, flat))
    std::swap(l->maskEnabled, maskEnabled);
}

CmdAddPaintMask::CmdAddPaintMask(uint64_t set, uint64_t flat, uint8_t white) : set(set), flat(flat), white(white) {}

void CmdAddPaintMask::redo(PaintMesh& doc) {
  Layer* l = doc.layerAt(set, flat);
  if(l == nullptr)
    return;
  // Read before addMask, so that undo can restore the flag whatever adding a mask does to it.
  savedMaskEnabled = l->maskEnabled;
  // Each redo builds a new mask object, so a pointer kept from before an undo is stale. Indexing
  // textureSets here relies on layerAt having returned null for a bad set.
  l->addMask(std::make_unique<PaintMaskEffect>(doc.textureSets[set].tileSizes.size(), white));
}

void CmdAddPaintMask::undo(PaintMesh& doc) {
  Layer* l = doc.layerAt(set, flat);
  if(l == nullptr || l->masks.empty())
    return;
  // Relies on addMask appending and on later mask edits being undone first, so that the last mask
  // is the one redo added.
  l->masks.pop_back();
  l->maskEnabled = savedMaskEnabled;
}

CmdAddSmartMask::CmdAddSmartMask(const ProjectItem& graph, const EffectAddress& layer) : graph(graph), address(layer) {}

void CmdAddSmartMask::redo(PaintMesh& doc) {
  // Only the set and layer of the address are used; its effect and mask fields play no part.
  Layer* l = doc.layerAt(address.set, address.layer);
  if(l == nullptr)
    return;
  savedMaskEnabled = l->maskEnabled;
  l->addMask(std::make_unique<NodeMaskEffect>(graph));
}

void CmdAddSmartMask::undo(PaintMesh& doc) {
  Layer* l = doc.layerAt(address.set, address.layer);
  if(l == nullptr || l->masks.empty())
    return;
  l->masks.pop_back();
  l->maskEnabled = savedMaskEnabled;
}

CmdDelMask::CmdDelMask(uint64_t set, uint64_t flat) : set(set), flat(flat) {}

void CmdDelMask::redo(PaintMesh& doc) {
  if(Layer* l = doc.layerAt(set, flat)) {
    // The held list starts empty, so the first swap empties the layer's stack into the command and
    // the second returns it. The flag travels with it, so a stack that was hidden comes back
    // hidden.
    l->swapMasks(masks);
    std::swap(l->maskEnabled, maskEnabled);
  }
}

CmdDelEffect::CmdDelEffect(const EffectAddress& address) : address(address) {}

void CmdDelEffect::redo(PaintMesh& doc) {
  // This checks the whole address, including the position in the list, which is why the layer is
  // used below without a null check.
  if(doc.effectAt(address) == nullptr)
    return;
  Layer* l = doc.layerAt(address.set, address.layer);
  effect   = address.mask != 0 ? l->takeMask(address.effect) : l->takeEffect(address.effect);
}

void CmdDelEffect::undo(PaintMesh& doc) {
  Layer* l = doc.layerAt(address.set, address.layer);
  // `effect` is null when redo found nothing to take, and then there is nothing to put back.
  if(l == nullptr || effect == nullptr)
    return;
  if(address.mask != 0)
    l->insertMask(std::move(effect), address.effect);
  else
    l->insertEffect(std::move(effect), address.effect);
}

CmdMoveEffect::CmdMoveEffect(const EffectAddress& address, uint8_t direction)
  : address(address), direction(direction) {}

void CmdMoveEffect::redo(PaintMesh& doc) { move(doc, direction == 0); }

void CmdMoveEffect::undo(PaintMesh& doc) { move(doc, direction != 0); }

void CmdMoveEffect::move(PaintMesh& doc, bool towardEnd) {
  if(address.mask == 0 || doc.effectAt(address) == nullptr)
    return;
  Layer* l = doc.layerAt(address.set, address.layer);
  // With three masks, position 2 cannot go further toward the end (2 + 1 >= 3), nor position 0
  // toward the start.
  if(towardEnd ? address.effect + 1 >= l->masks.size() : address.effect == 0)
    return; // no place to go; the editor never asks for it
  auto mask = l->takeMask(address.effect);
  // The index is unsigned, so adding -1 wraps round to a subtraction of one. The new index counts
  // in the list without the mask: moving a in a, b, c toward the end leaves b, c and inserts at 1,
  // giving b, a, c.
  address.effect += towardEnd ? 1 : -1;
  l->insertMask(std::move(mask), address.effect);
}

CmdSetEffectArg::CmdSetEffectArg(const Variant& value, int32_t argument, const EffectAddress& address)
  : value(value), argument(argument), address(address) {}

void CmdSetEffectArg::redo(PaintMesh& doc) {
  auto* e = effectOf<NodeEffect>(doc, address);
  if(e == nullptr)
    return;
  // The argument is reached through a getter and a setter, so the swap is done by hand: the old
  // value must be read before setArgument replaces it.
  Variant old = e->argument(uint32_t(argument));
  e->setArgument(uint32_t(argument), value);
  value = std::move(old);
}

bool CmdSetEffectArg::canMerge(Command& next) {
  // Edits of two arguments are two steps even when nothing came between them.
  const auto* n = sameClass<CmdSetEffectArg>(next);
  return n != nullptr && n->address == address && n->argument == argument;
}

CmdSetEffectBlend::CmdSetEffectBlend(Layer::Channel value, const EffectAddress& address)
  : value(value), address(address) {}

void CmdSetEffectBlend::redo(PaintMesh& doc) {
  // The two mask classes are tried in turn. For an effect of another class the held value stays as
  // it is.
  if(auto* m = effectOf<NodeMaskEffect>(doc, address)) {
    std::swap(m->blend, value.blend);
    std::swap(m->opacity, value.opacity);
  } else if(auto* p = effectOf<PaintMaskEffect>(doc, address)) {
    std::swap(p->blend, value.blend);
    std::swap(p->opacity, value.opacity);
  }
}

bool CmdSetEffectBlend::canMerge(Command& next) {
  const auto* n = sameClass<CmdSetEffectBlend>(next);
  return n != nullptr && n->address == address;
}

CmdSetEffectNormalMapFormat::CmdSetEffectNormalMapFormat(uint8_t format, const EffectAddress& address)
  : format(format), address(address) {}

void CmdSetEffectNormalMapFormat::redo(PaintMesh& doc) {
  // FillEffect::compose flips normals only when this value is exactly 1.
  if(auto* f = effectOf<FillEffect>(doc, address))
    std::swap(f->directXNormals, format);
}

bool CmdSetEffectNormalMapFormat::canMerge(Command& next) {
  const auto* n = sameClass<CmdSetEffectNormalMapFormat>(next);
  return n != nullptr && n->address == address;
}

CmdSetEffectTransform::CmdSetEffectTransform(const UvTransform& transform, const EffectAddress& address)
  : transform(transform), address(address) {}

void CmdSetEffectTransform::redo(PaintMesh& doc) {
  if(auto* f = effectOf<FillEffect>(doc, address))
    std::swap(f->transform, transform);
  else if(auto* m = effectOf<NodeMaterialEffect>(doc, address))
    std::swap(m->transform, transform);
}

bool CmdSetEffectTransform::canMerge(Command& next) {
  const auto* n = sameClass<CmdSetEffectTransform>(next);
  return n != nullptr && n->address == address;
}

CmdSetImageSlot::CmdSetImageSlot(const ProjectItem& image, const Vec4& color, uint64_t slot,
                                 const EffectAddress& address)
  : image(image), color(color), useImage(image.kind() == AssetKind::Image ? 1 : 0), slot(slot), address(address) {}

void CmdSetImageSlot::redo(PaintMesh& doc) {
  auto* f = effectOf<FillEffect>(doc, address);
  if(f == nullptr || slot >= FillEffect::ChannelCount)
    return;
  // Image, colour and flag change hands together; a flag left behind could make the fill load an
  // item that is not an image.
  std::swap(f->image[slot], image);
  std::swap(f->color[slot], color);
  std::swap(f->useImage[slot], useImage);
}

bool CmdSetImageSlot::canMerge(Command& next) {
  const auto* n = sameClass<CmdSetImageSlot>(next);
  return n != nullptr && n->slot == slot && n->address == address;
}

CmdSetImageSlotVis::CmdSetImageSlotVis(bool visible, uint64_t slot, const EffectAddress& address)
  : hidden(visible ? 0 : 1), slot(slot), address(address) {}

void CmdSetImageSlotVis::redo(PaintMesh& doc) {
  auto* f = effectOf<FillEffect>(doc, address);
  if(f != nullptr && slot < FillEffect::ChannelCount)
    std::swap(f->hide[slot], hidden);
}

}
