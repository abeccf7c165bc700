/*
 * Edits, loads and saves a tree of layers in which a folder layer holds a list of further layers.
 * Layers are addressed by a flat index that counts the tree in pre-order: a folder takes one
 * number and its subtree the next ones. The editing functions count that index down through the
 * tree to find a list and a position, then change that list or move the layer across a folder's
 * edge. What the search finds holds only until the tree changes, so each call searches anew.
 * Loading follows the stream's version, while saving writes a single layout.
 */
#include "paint/layer.h"

#include "paint/filleffect.h"
#include "paint/foldereffect.h"
#include "paint/nodeeffect.h"
#include "paint/streamfields.h"

#include <cstdio>
#include <cstdlib>

namespace Paint {

Layer::Layer() {
  // The number is random, so two layers can share a name; it does not identify a layer.
  char buf[32];
  std::snprintf(buf, sizeof(buf), "Layer %d", std::rand());
  name = buf;
}

Layer::~Layer() = default;

FolderEffect* Layer::folder() {
  // Only the first effect decides whether a layer is a folder. Putting another effect in front of
  // it would take the children out of the flat numbering.
  if(effects.empty() || effects.front()->typeId() != Effect::Folder)
    return nullptr;
  return static_cast<FolderEffect*>(effects.front().get());
}

const FolderEffect* Layer::folder() const { return const_cast<Layer*>(this)->folder(); }

void Layer::addEffect(std::unique_ptr<Effect> effect) { effects.push_back(std::move(effect)); }

// An index past the end appends.
void Layer::insertEffect(std::unique_ptr<Effect> effect, size_t index) {
  effects.insert(effects.begin() + ptrdiff_t(std::min(index, effects.size())), std::move(effect));
}

std::unique_ptr<Effect> Layer::takeEffect(size_t index) {
  if(index >= effects.size())
    return nullptr;
  auto e = std::move(effects[index]);
  effects.erase(effects.begin() + ptrdiff_t(index));
  return e;
}

void Layer::addMask(std::unique_ptr<Effect> effect) {
  masks.push_back(std::move(effect));
  // Adding a mask sets the flag even if it had been cleared.
  maskEnabled = 1;
}

void Layer::insertMask(std::unique_ptr<Effect> effect, size_t index) {
  masks.insert(masks.begin() + ptrdiff_t(std::min(index, masks.size())), std::move(effect));
  maskEnabled = 1;
}

// Null when the index is out of range. The flag maskEnabled keeps its value even when the last
// mask is taken.
std::unique_ptr<Effect> Layer::takeMask(size_t index) {
  if(index >= masks.size())
    return nullptr;
  auto e = std::move(masks[index]);
  masks.erase(masks.begin() + ptrdiff_t(index));
  return e;
}

uint64_t flatLayerCount(const std::vector<Layer>& list) {
  uint64_t n = list.size();
  for(const Layer& l : list) {
    if(const FolderEffect* f = l.folder())
      n += flatLayerCount(f->children);
  }
  return n;
}

namespace {

// Where a layer sits: its list and position, and the folder layer that owns that list (the
// folder's own list and position), or none at the top level.
struct Place {
    std::vector<Layer>* list        = nullptr;
    size_t              index       = 0;
    std::vector<Layer>* parentList  = nullptr;
    size_t              parentIndex = 0;
};

// The countdown is shared by reference with the recursion, so a folder's subtree has already been
// subtracted when the loop goes on to the next sibling. With A, F{B, C}, D and index 3, it drops
// to 2 after A, 1 after F and 0 after B, so C is found at index 1 of F's children, with
// parentIndex 1.
bool locate(std::vector<Layer>& list, uint64_t& countdown, Place& out, std::vector<Layer>* parentList,
            size_t parentIndex) {
  for(size_t i = 0; i < list.size(); ++i) {
    if(countdown == 0) {
      out = Place{&list, i, parentList, parentIndex};
      return true;
    }
    --countdown;
    if(FolderEffect* f = list[i].folder()) {
      if(locate(f->children, countdown, out, &list, i))
        return true;
    }
  }
  return false;
}

bool locate(std::vector<Layer>& list, uint64_t flat, Place& out) { return locate(list, flat, out, nullptr, 0); }

// Returns 1 when the layer went in before the one at the position, 2 when that one is a folder and
// the layer became its first child, and 0 when the position lies past the last layer. On 0 the
// layer has not been moved from and countdown holds how far past the end the position was.
int insertWalk(std::vector<Layer>& list, Layer& layer, uint64_t& countdown) {
  for(size_t i = 0; i < list.size(); ++i) {
    if(countdown == 0) {
      if(FolderEffect* f = list[i].folder()) {
        f->children.insert(f->children.begin(), std::move(layer));
        return 2;
      }
      list.insert(list.begin() + ptrdiff_t(i), std::move(layer));
      return 1;
    }
    --countdown;
    if(FolderEffect* f = list[i].folder()) {
      if(const int r = insertWalk(f->children, layer, countdown))
        return r;
    }
  }
  return 0;
}

}

int insertLayerRecursive(std::vector<Layer>& list, Layer&& layer, uint64_t position) {
  uint64_t countdown = position;
  return insertWalk(list, layer, countdown);
}

uint64_t insertLayer(std::vector<Layer>& list, Layer&& layer, uint64_t position) {
  uint64_t countdown = position;
  switch(insertWalk(list, layer, countdown)) {
  case 1:
    return position;
  case 2:
    // The folder itself keeps the position, so its new first child comes one later.
    return position + 1;
  default:
    break;
  }
  // With three layers in the tree, position 3 leaves 0 and appends at the top level; position 5
  // leaves 2, and the layer goes to the front instead.
  if(countdown == 0) {
    list.push_back(std::move(layer));
    return position;
  }
  list.insert(list.begin(), std::move(layer));
  return 0;
}

bool removeLayerRecursive(std::vector<Layer>& list, uint64_t position, Layer& out, LayerPlace* place) {
  Place at;
  if(!locate(list, position, at))
    return false;
  // The place has to be worked out before the erase, while the earlier siblings can still be
  // counted from the found list.
  if(place != nullptr) {
    place->index  = at.index;
    place->parent = LayerPlace::TopLevel;
    if(at.parentList != nullptr) {
      // In pre-order the parent comes just before its first child, and each earlier sibling
      // takes one index plus those of its subtree.
      uint64_t before = 0;
      for(size_t i = 0; i < at.index; ++i) {
        const FolderEffect* f = (*at.list)[i].folder();
        before += 1 + (f != nullptr ? flatLayerCount(f->children) : 0);
      }
      // For a folder at 3 with plain children at 4 and 5, removing 5 gives before = 1 and parent =
      // 5 - 1 - 1 = 3.
      place->parent = position - before - 1;
    }
  }
  // A folder takes its whole subtree along, since the children belong to its effect.
  out = std::move((*at.list)[at.index]);
  at.list->erase(at.list->begin() + ptrdiff_t(at.index));
  return true;
}

// Undoes a removal when the tree is otherwise unchanged. The parent's flat index is still right
// then, because a parent precedes its children in pre-order. On false the layer has not been moved
// from.
bool restoreLayer(std::vector<Layer>& list, Layer&& layer, const LayerPlace& place) {
  std::vector<Layer>* siblings = &list;
  if(place.parent != LayerPlace::TopLevel) {
    Place at;
    if(!locate(list, place.parent, at))
      return false;
    FolderEffect* f = (*at.list)[at.index].folder();
    if(f == nullptr)
      return false;
    siblings = &f->children;
  }
  // An index equal to the size is valid: it puts back a last child.
  if(place.index > siblings->size())
    return false;
  siblings->insert(siblings->begin() + ptrdiff_t(place.index), std::move(layer));
  return true;
}

bool lowerLayer(std::vector<Layer>& list, uint64_t& flat) {
  Place at;
  if(!locate(list, flat, at))
    return false;
  std::vector<Layer>& siblings = *at.list;
  const size_t        i        = at.index;
  if(i + 1 < siblings.size()) {
    if(siblings[i + 1].folder() != nullptr) {
      Layer moving = std::move(siblings[i]);
      siblings.erase(siblings.begin() + ptrdiff_t(i));
      // The erase has shifted the folder from i + 1 down to i.
      auto& children = siblings[i].folder()->children;
      children.insert(children.begin(), std::move(moving));
    } else {
      std::swap(siblings[i], siblings[i + 1]);
    }
    // Either way the next sibling's own entry now comes before the moved layer, and nothing else
    // does, so the index grows by one even if the moved layer is a folder.
    flat += 1;
    return true;
  }
  if(at.parentList == nullptr)
    return false;
  // The last child leaves its folder and follows it; everything before it keeps its place.
  Layer moving = std::move(siblings[i]);
  siblings.erase(siblings.begin() + ptrdiff_t(i));
  at.parentList->insert(at.parentList->begin() + ptrdiff_t(at.parentIndex + 1), std::move(moving));
  return true;
}

bool canLowerLayer(const std::vector<Layer>& list, uint64_t flat) {
  Place at;
  // locate only reads the tree; it is shared with the moves, which need it writable.
  if(!locate(const_cast<std::vector<Layer>&>(list), flat, at))
    return false;
  // Mirrors the cases in which lowerLayer succeeds: a next sibling to pass or enter, or a folder
  // to leave.
  return at.index + 1 < at.list->size() || at.parentList != nullptr;
}

bool canRaiseLayer(const std::vector<Layer>& list, uint64_t flat) {
  Place at;
  if(!locate(const_cast<std::vector<Layer>&>(list), flat, at))
    return false;
  return at.index > 0 || at.parentList != nullptr;
}

bool raiseLayer(std::vector<Layer>& list, uint64_t& flat) {
  Place at;
  if(!locate(list, flat, at))
    return false;
  std::vector<Layer>& siblings = *at.list;
  const size_t        i        = at.index;
  if(i > 0) {
    if(siblings[i - 1].folder() != nullptr) {
      // Becomes the folder's last child: it still follows the folder's whole subtree.
      Layer moving = std::move(siblings[i]);
      siblings.erase(siblings.begin() + ptrdiff_t(i));
      siblings[i - 1].folder()->children.push_back(std::move(moving));
    } else {
      std::swap(siblings[i], siblings[i - 1]);
      // The layer passed is not a folder, so it accounts for exactly one index.
      flat -= 1;
    }
    return true;
  }
  if(at.parentList == nullptr)
    return false;
  Layer moving = std::move(siblings[i]);
  siblings.erase(siblings.begin());
  // Inserting at the folder's own position puts the layer just before it. The folder was at flat -
  // 1, which the layer now takes.
  at.parentList->insert(at.parentList->begin() + ptrdiff_t(at.parentIndex), std::move(moving));
  flat -= 1;
  return true;
}

}

namespace Paint {

Layer::Layer(Serialize::Reader& in, size_t tiles, const TargetUpload& upload, uint32_t depth) {
  in.readString(name);
  // Early files kept one transform per layer; it now belongs to the fill or node material.
  UvTransform layerTransform;
  // These bytes sit between the name and the hidden flag, so they must be read even when no effect
  // will use them.
  if(in.version <= 5)
    layerTransform.load(in);
  hidden = Stream::readFlag(in);
  // No channel count is stored, so the number and order of channels are part of the format. Older
  // streams leave the channels at their defaults.
  if(in.version >= 19) {
    for(Channel& c : channels) {
      c.blend   = LayerBlend(in.readU8());
      c.opacity = in.readF32();
    }
  }
  effects     = Effect::loadList(in, tiles, upload, depth);
  masks       = Effect::loadList(in, tiles, upload, depth);
  // Before version 7 the flag was not stored; it is derived from whether there are masks.
  maskEnabled = in.version >= 7 ? Stream::readFlag(in) : (masks.empty() ? 0 : 1);
  // This has to wait until the effects are loaded. Only the first effect can receive the
  // transform; if it is of another kind, the value is dropped.
  if(in.version <= 5 && !effects.empty()) {
    Effect* first = effects.front().get();
    if(first->typeId() == Effect::Fill)
      static_cast<FillEffect*>(first)->transform = layerTransform;
    else if(first->typeId() == Effect::NodeMaterial)
      static_cast<NodeMaterialEffect*>(first)->transform = layerTransform;
  }
}

// The order of the fields must match what the loading constructor reads for versions from 19 on.
void Layer::save(Serialize::Writer& out, Tempest::Device* device) const {
  out.writeString(name);
  Stream::writeFlag(out, hidden);
  for(const Channel& c : channels) {
    out.writeU8(uint8_t(c.blend));
    out.writeF32(c.opacity);
  }
  Effect::saveList(out, effects, device);
  Effect::saveList(out, masks, device);
  Stream::writeFlag(out, maskEnabled);
}

}
