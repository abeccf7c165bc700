/*
 * Keeps a paint document: a mesh, one texture set per mesh material under the same index, and a
 * list of images that layers of code above refer to by number. Layers are addressed by set and
 * flat number, which a depth-first walk through the folders hands out. Loading and saving follow
 * one fixed order of header, mesh, texture sets and images, and the sets can only be read once the
 * mesh has told how many there are.
 */
#include "paint/paintmesh.h"

#include "app/foundation/md5.h"
#include "app/foundation/safefile.h"
#include "app/foundation/serialize.h"
#include "gpu/resources.h"
#include "paint/foldereffect.h"
#include "paint/painteffect.h"
#include "platform/core/file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace Paint {

namespace {

// Per material, whether a chunk uses it: one walk over the chunks rather than one per material.
std::vector<bool> materialsWithChunks(const Mesh& mesh) {
  std::vector<bool> used(mesh.materials.size(), false);
  // A chunk whose material index is past the list marks nothing.
  for(const Mesh::Chunk& ch : mesh.chunks)
    if(ch.material < used.size())
      used[ch.material] = true;
  return used;
}

// The digest covers the pixel bytes alone, so a 2 x 8 and a 4 x 4 image with the same bytes get
// the same key. samePixels tells them apart.
PaintMesh::ImageKey keyOf(const Tempest::Pixmap& p) {
  Md5 md5;
  md5.update(p.data(), p.dataSize());
  uint8_t digest[Md5::DigestSize];
  md5.digest(digest);
  PaintMesh::ImageKey key;
  std::memcpy(key.data(), digest, key.size());
  return key;
}

}

bool PaintMesh::samePixels(const Tempest::Pixmap& a, const Tempest::Pixmap& b) {
  // The byte comparison comes last: only after the data sizes have matched does a.dataSize() also
  // fit b.
  return a.w() == b.w() && a.h() == b.h() && a.format() == b.format() && a.dataSize() == b.dataSize() &&
         std::memcmp(a.data(), b.data(), a.dataSize()) == 0;
}

uint32_t PaintMesh::findImage(const Tempest::Pixmap& pixmap) const {
  return pixmap.isEmpty() ? 0 : findImage(keyOf(pixmap), pixmap);
}

uint32_t PaintMesh::findImage(const ImageKey& key, const Tempest::Pixmap& pixmap) const {
  for(size_t i = 0; i < imageList.size(); ++i) {
    // The digest only narrows the search; equal images are equal byte for byte.
    if(imageList[i].key == key && samePixels(imageList[i].image, pixmap))
      return uint32_t(i + 1);
  }
  return 0;
}

uint32_t PaintMesh::addImage(Tempest::Device& device, const Tempest::Pixmap& pixmap) {
  if(pixmap.isEmpty())
    return 0;
  const ImageKey key = keyOf(pixmap);
  // The lookup comes before the upload, so a texture is made only for an image the list does not
  // hold yet.
  if(const uint32_t id = findImage(key, pixmap); id != 0)
    return id;
  return appendImage(key, pixmap, device.texture(pixmap, true));
}

uint32_t PaintMesh::addImage(const Tempest::Pixmap& pixmap, Tempest::Texture2d&& texture) {
  if(pixmap.isEmpty())
    return 0;
  const ImageKey key = keyOf(pixmap);
  // When the image is already listed, the texture passed in is not moved from and stays with the
  // caller.
  if(const uint32_t id = findImage(key, pixmap); id != 0)
    return id;
  return appendImage(key, pixmap, std::move(texture));
}

uint32_t PaintMesh::appendImage(const ImageKey& key, const Tempest::Pixmap& pixmap, Tempest::Texture2d&& texture) {
  ImageEntry entry;
  entry.key     = key;
  entry.image   = pixmap;
  entry.texture = std::move(texture);
  imageList.push_back(std::move(entry));
  // The size after the append is the new entry's id: the first image gets 1. Entries must not be
  // removed or reordered while ids are in use, or those ids would name other images.
  return uint32_t(imageList.size());
}

const Tempest::Texture2d& PaintMesh::image(uint32_t id, const Tempest::Texture2d& fallback) const {
  if(id == 0 || id > imageList.size())
    return fallback;
  // The reference points into the list, so it must not be kept across adding an image, which may
  // move the entries.
  return imageList[id - 1].texture;
}

void PaintMesh::loadImages(Serialize::Reader& in, Tempest::Device& device) {
  if(in.version < FirstVersionWithImages)
    return;
  const uint32_t          count = in.readU32();
  std::vector<ImageEntry> loaded;
  // Every entry takes at least its key and a PNG header: a count that the rest of the file
  // cannot hold must not reserve memory for it.
  loaded.reserve(std::min<size_t>(count, in.remaining() / (sizeof(ImageKey) + 8)));
  for(uint32_t i = 0; i < count; ++i) {
    ImageEntry entry;
    // The key is taken as stored, not computed again from the pixels.
    in.read(entry.key.data(), entry.key.size());
    in.readPixmap(entry.image);
    entry.texture = device.texture(entry.image, true);
    loaded.push_back(std::move(entry));
  }
  // The list is replaced only after every entry was read; an exception before this leaves the old
  // one in place.
  imageList = std::move(loaded);
}

void PaintMesh::saveImages(Serialize::Writer& out) const {
  out.writeU32(uint32_t(imageList.size()));
  for(const auto& e : imageList) {
    out.write(e.key.data(), e.key.size());
    out.writePixmap(e.image);
  }
}

}

namespace Paint {

namespace {

// Visits a layer before its children and counts through all levels with the one `flat`. For layers
// A, folder F holding C and D, then B, the numbers are A 0, F 1, C 2, D 3, B 4. A true answer from
// fn ends the walk at every level.
template <class Fn>
bool walkLayers(const std::vector<Layer>& list, uint64_t& flat, Fn&& fn) {
  for(const Layer& l : list) {
    if(fn(l, flat))
      return true;
    // The count goes up before the children are entered; otherwise the first child would share its
    // folder's number.
    ++flat;
    if(const FolderEffect* f = l.folder()) {
      if(walkLayers(f->children, flat, fn))
        return true;
    }
  }
  return false;
}

// Calls fn(layer, flat) for every layer of the set in flat order until it answers true.
template <class Fn>
bool walkLayers(const TextureSet& set, Fn&& fn) {
  uint64_t flat = 0;
  return walkLayers(set.layers, flat, fn);
}

}

PaintMesh::PaintMesh(Mesh&& m) : mesh(std::move(m)) {
  // Everything below reads the member, since `m` has been moved from.
  textureSets.resize(mesh.materials.size());
  const std::vector<bool> used = materialsWithChunks(mesh);
  for(size_t i = 0; i < textureSets.size(); ++i) {
    TextureSet&  set   = textureSets[i];
    const size_t tiles = mesh.materials[i].tiles.size();
    set.name           = mesh.materials[i].name;
    set.used           = used[i] ? 1 : 0;
    set.format         = PixelFormat{1024, 1024, 8, 0, false};
    // The mesh's tile count sizes both this list and the paint effect. They must agree: the effect
    // saves entries for that many tiles, and load takes the count from the mesh again.
    set.tileSizes.assign(tiles, TextureSet::TileSize{});

    Layer layer;
    layer.name = "Paint";
    layer.addEffect(std::make_unique<PaintMaterialEffect>(tiles));
    insertLayer(set.layers, std::move(layer), 0);
  }
}

void PaintMesh::clear() {
  mesh = Mesh();
  textureSets.clear();
  imageList.clear();
}

const Layer* PaintMesh::layerAt(uint64_t set, uint64_t flat) const {
  return set < textureSets.size() ? textureSets[set].layerAt(flat) : nullptr;
}

Layer* PaintMesh::layerAt(uint64_t set, uint64_t flat) {
  return set < textureSets.size() ? textureSets[set].layerAt(flat) : nullptr;
}

const Effect* PaintMesh::effectAt(const EffectAddress& at) const {
  const Layer* layer = layerAt(at.set, at.layer);
  if(layer == nullptr)
    return nullptr;
  // Any nonzero mask value picks the mask list. An index past the end of either list gives null,
  // as an unknown set or layer does.
  const auto& list = at.mask != 0 ? layer->masks : layer->effects;
  return at.effect < list.size() ? list[at.effect].get() : nullptr;
}

Effect* PaintMesh::effectAt(const EffectAddress& at) {
  // Casting const away is allowed here because this overload is called on a non-const document.
  return const_cast<Effect*>(static_cast<const PaintMesh*>(this)->effectAt(at));
}

EffectAddress PaintMesh::addressOf(const Effect* effect) const {
  EffectAddress found;
  // A default address has to count as none, or this loop would not start. The effect is only
  // compared by pointer, and the search ends at the first match.
  for(uint64_t s = 0; s < textureSets.size() && found.isNone(); ++s) {
    walkLayers(textureSets[s], [&](const Layer& l, uint64_t flat) {
      for(uint8_t mask = 0; mask < 2; ++mask) {
        const auto& list = mask != 0 ? l.masks : l.effects;
        for(uint64_t i = 0; i < list.size(); ++i) {
          if(list[i].get() == effect) {
            found = EffectAddress{s, flat, i, mask};
            return true;
          }
        }
      }
      return false;
    });
  }
  return found;
}

EffectAddress PaintMesh::addressOfLayer(const Layer* layer) const {
  for(uint64_t s = 0; s < textureSets.size(); ++s) {
    EffectAddress found;
    walkLayers(textureSets[s], [&](const Layer& l, uint64_t flat) {
      if(&l != layer)
        return false;
      // Effect 0 and mask 0 are fillers: the layer may have no effects at all.
      found = EffectAddress{s, flat, 0, 0};
      return true;
    });
    if(!found.isNone())
      return found;
  }
  return EffectAddress::none();
}

bool PaintMesh::usesFile(const ProjectItem& item) const {
  return std::any_of(textureSets.begin(), textureSets.end(), [&](const TextureSet& set) {
    // The walk enters folders, so a file used only by a nested layer is found too.
    return walkLayers(set, [&](const Layer& l, uint64_t) {
      auto uses = [&](const std::unique_ptr<Effect>& e) { return e->usesFile(item); };
      return std::any_of(l.effects.begin(), l.effects.end(), uses) || std::any_of(l.masks.begin(), l.masks.end(), uses);
    });
  });
}

std::string PaintMesh::uniqueLayerName(uint64_t set, std::string_view base) const {
  const std::string baseText(base);
  if(set >= textureSets.size())
    return baseText + " 1";
  // The lowest free number wins: with "Paint 1" and "Paint 3" taken, the answer is "Paint 2".
  // Names inside folders count as taken. When all 999 are in use, the base comes back without a
  // number.
  for(int i = 1; i <= 999; ++i) {
    char buf[256];
    std::snprintf(buf, sizeof(buf), "%s %d", baseText.c_str(), i);
    const bool taken = walkLayers(textureSets[set], [&](const Layer& l, uint64_t) { return l.name == buf; });
    if(!taken)
      return buf;
  }
  return baseText;
}

size_t PaintMesh::thumbnailCount() const {
  size_t n = 0;
  for(const TextureSet& set : textureSets) {
    // Only top-level layers are counted, not those inside folders. Three layers, one of them with
    // its mask enabled, give 4.
    for(const Layer& l : set.layers)
      n += l.maskEnabled != 0 ? 2 : 1;
  }
  return n;
}

}

namespace Paint {

namespace {

// 24 characters and the terminating zero; all 25 bytes are written and compared.
constexpr char Magic[25] = "ZorvaMaterials/PaintMesh";

}

void PaintMesh::load(Tempest::IDevice& file, Tempest::Device& device, const TargetUpload& upload) {
  Serialize::Reader in(file);
  char              magic[sizeof(Magic)];
  in.read(magic, sizeof(magic));
  const uint16_t version = in.readU16();
  if(std::memcmp(magic, Magic, sizeof(Magic)) != 0)
    throw std::runtime_error("invalid file format");
  if(version == 0 || version > FileVersion)
    throw std::runtime_error("unsupported save file version");
  // This must be set before the mesh, sets and images are read, since their readers choose the
  // layout by it.
  in.version = version;

  // Everything is read into a separate document, so a file that fails halfway leaves this one as
  // it was.
  PaintMesh doc;
  doc.mesh.load(in, device);
  // The file stores no number of sets; it follows from the materials, so the mesh has to be loaded
  // first.
  doc.textureSets.resize(doc.mesh.materials.size());
  const std::vector<bool> used = materialsWithChunks(doc.mesh);
  for(size_t i = 0; i < doc.textureSets.size(); ++i) {
    TextureSet& set = doc.textureSets[i];
    set.load(in, doc.mesh.materials[i].tiles.size(), upload);
    // Name and use are derived from the mesh again, replacing whatever the set had after loading.
    set.name = doc.mesh.materials[i].name;
    set.used = used[i] ? 1 : 0;
  }
  doc.loadImages(in, device);
  *this = std::move(doc);
}

void PaintMesh::load(const std::filesystem::path& path, Tempest::Device& device, const TargetUpload& upload) {
  Tempest::RFile file(path);
  load(file, device, upload);
}

void PaintMesh::save(Tempest::ODevice& file, Tempest::Device* device) const {
  Serialize::Writer out(file);
  out.write(Magic, sizeof(Magic));
  // The current version is written whatever version the document was loaded from, so the save
  // functions need no version checks.
  out.writeU16(FileVersion);
  mesh.save(out);
  for(const TextureSet& set : textureSets)
    set.save(out, device);
  saveImages(out);
}

void PaintMesh::save(Tempest::ODevice& file) const {
  Resources* res = Resources::instance();
  // Without Resources the device is null. A document can still be saved then as long as no paint
  // effect has a painted target; the first one throws std::logic_error.
  save(file, res != nullptr ? &res->device : nullptr);
}

void PaintMesh::save(const std::filesystem::path& path, Tempest::Device* device) const {
  SafeFile file(path);
  save(file, device);
  // The commit is reached only after the whole document was written; an exception from save skips
  // it.
  if(!file.commit())
    throw std::runtime_error("unable to write file");
}

}
