#include "paint/paintmesh.h"

#include "app/md5.h"
#include "app/serialize.h"

#include <algorithm>
#include <cstring>

namespace Paint {

namespace {

PaintMesh::ImageKey keyOf(const Tempest::Pixmap& p) {
  Md5 md5;
  md5.update(p.data(), p.dataSize());
  uint8_t digest[Md5::DigestSize];
  md5.digest(digest);
  PaintMesh::ImageKey key;
  std::memcpy(key.data(), digest, key.size());
  return key;
}

bool samePixels(const Tempest::Pixmap& a, const Tempest::Pixmap& b) {
  return a.w() == b.w() && a.h() == b.h() && a.format() == b.format() && a.dataSize() == b.dataSize() &&
         std::memcmp(a.data(), b.data(), a.dataSize()) == 0;
}

}

uint32_t PaintMesh::addImage(Tempest::Device& device, const Tempest::Pixmap& pixmap) {
  if(pixmap.isEmpty())
    return 0;
  const ImageKey key = keyOf(pixmap);
  for(size_t i = 0; i < imageList.size(); ++i) {
    // The digest only narrows the search; equal images are equal byte for byte.
    if(imageList[i].key == key && samePixels(imageList[i].image, pixmap))
      return uint32_t(i + 1);
  }
  ImageEntry entry;
  entry.key     = key;
  entry.image   = pixmap;
  entry.texture = device.texture(pixmap, true);
  imageList.push_back(std::move(entry));
  return uint32_t(imageList.size());
}

const Tempest::Texture2d& PaintMesh::image(uint32_t id, const Tempest::Texture2d& fallback) const {
  if(id == 0 || id > imageList.size())
    return fallback;
  return imageList[id - 1].texture;
}

void PaintMesh::loadImages(Serialize::Reader& in, Tempest::Device& device) {
  if(in.version < FirstVersionWithImages)
    return;
  const uint32_t count = in.readU32();
  std::vector<ImageEntry> loaded;
  // Every entry takes at least its key and a PNG header: a count that the rest of the file
  // cannot hold must not reserve memory for it.
  loaded.reserve(std::min<size_t>(count, in.device().remaining() / (sizeof(ImageKey) + 8)));
  for(uint32_t i = 0; i < count; ++i) {
    ImageEntry entry;
    in.read(entry.key.data(), entry.key.size());
    in.readPixmap(entry.image);
    entry.texture = device.texture(entry.image, true);
    loaded.push_back(std::move(entry));
  }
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
