#include "paint/painteffect.h"

#include "paint/streamfields.h"
#include "platform/gfx/device.h"
#include "platform/image/pixmap.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace Paint {

namespace {

const PixelFormat LoadedFormat{1024, 1024, 8, 0, false};

// An entry of a painted target: an empty byte, then the image when it is 0.
RenderTarget readTarget(Serialize::Reader& in, const TargetUpload& upload, bool materialChannel) {
  if(in.readU8() != 0)
    return RenderTarget();
  Tempest::Pixmap image;
  in.readPixmap(image);
  return upload(image, materialChannel);
}

void writeTarget(Serialize::Writer& out, const RenderTarget& target, Tempest::Device* device) {
  if(target.isEmpty()) {
    out.writeU8(1);
    return;
  }
  if(device == nullptr)
    throw std::logic_error("painted targets are read back through the device");
  const Tempest::Pixmap image = device->readPixels(target.texture());
  out.writeU8(0);
  out.writePixmap(image);
}

// Whether a stroke record set any colour or enable of its own.
bool carriesColors(const Stroke& s) {
  for(int c = 0; c < Stroke::ChannelCount; ++c)
    if(s.enables[c] != 0 || s.colors[c] != Vec4{})
      return true;
  return false;
}

void readStrokes(Serialize::Reader& in, std::vector<Stroke>& strokes) {
  // The shortest record (a legacy one before version 4) has 17 bytes.
  const uint32_t count = Stream::readCount(in, 17);
  strokes.resize(count);
  for(Stroke& s : strokes)
    s.load(in);
}

void writeStrokes(Serialize::Writer& out, const std::vector<Stroke>& strokes) {
  out.writeU32(uint32_t(strokes.size()));
  for(const Stroke& s : strokes)
    s.save(out);
}

// The targets stored: one entry per tile from version 15, tile 0 only before. Entries are
// written for every tile of the texture set, so that the reader finds as many as it expects;
// what an old file stores for a material without tiles is read and dropped.
size_t storedTiles(const Serialize::Reader& in, size_t tiles) { return in.version >= 15 ? tiles : 1; }

}

PaintMaskEffect::PaintMaskEffect(size_t tileCount, uint8_t white)
  : targets(tileCount), tileCount(tileCount), white(white) {}

PaintMaskEffect::PaintMaskEffect(Serialize::Reader& in, size_t tiles, const TargetUpload& upload) : tileCount(tiles) {
  auto keep = [&](size_t tile, RenderTarget&& t) {
    if(tile >= tiles || t.isEmpty())
      return;
    if(targets.size() <= tile)
      targets.resize(tile + 1);
    targets[tile] = std::move(t);
  };
  if(in.version <= 10) {
    white              = in.version >= 3 ? Stream::readFlag(in) : 1;
    RenderTarget first = readTarget(in, upload, false);
    if(first.isEmpty())
      return; // an empty old mask stores no strokes
    keep(0, std::move(first));
    readStrokes(in, strokes);
    return;
  }
  readStrokes(in, strokes);
  white = Stream::readFlag(in);
  if(in.version >= 18) {
    blend   = LayerBlend(in.readU8());
    opacity = in.readF32();
  }
  const size_t stored = storedTiles(in, tiles);
  for(size_t i = 0; i < stored; ++i)
    keep(i, readTarget(in, upload, false));
}

void PaintMaskEffect::save(Serialize::Writer& out, Tempest::Device* device) const {
  writeStrokes(out, strokes);
  Stream::writeFlag(out, white);
  out.writeU8(uint8_t(blend));
  out.writeF32(opacity);
  const RenderTarget none{};
  for(size_t i = 0; i < tileCount; ++i)
    writeTarget(out, i < targets.size() ? targets[i] : none, device);
}

PaintMaterialEffect::PaintMaterialEffect(size_t tileCount) : targets(tileCount, LoadedFormat), tileCount(tileCount) {}

PaintMaterialEffect::PaintMaterialEffect(Serialize::Reader& in, size_t tiles, const TargetUpload& upload)
  : tileCount(tiles) {
  readStrokes(in, strokes);
  if(in.version <= 13) {
    // The old per-stroke colour and enable block: 7 x {colour, enable} per stroke. It holds
    // the colours the stroke was painted with, so it fills the stroke's own fields wherever
    // the stroke record carried none (every record before version 12).
    if(uint64_t(strokes.size()) * 7 * 17 > in.remaining())
      throw std::runtime_error("unable to read file");
    for(Stroke& s : strokes) {
      Vec4    colors[Stroke::ChannelCount];
      uint8_t enables[Stroke::ChannelCount];
      for(int c = 0; c < Stroke::ChannelCount; ++c) {
        colors[c]  = Stream::readVec4(in);
        enables[c] = Stream::readFlag(in);
      }
      if(in.version >= 12 && carriesColors(s))
        continue;
      std::copy(std::begin(colors), std::end(colors), s.colors);
      std::copy(std::begin(enables), std::end(enables), s.enables);
    }
  }
  // Only the images read make entries; the rows are made once their count is known.
  struct Loaded {
      size_t       tile;
      size_t       channel;
      RenderTarget target;
  };
  std::vector<Loaded> loaded;
  const size_t        stored = storedTiles(in, tiles);
  for(size_t i = 0; i < stored; ++i) {
    for(size_t c = 0; c < ChannelTargets::Count; ++c) {
      RenderTarget t = readTarget(in, upload, true);
      if(i < tiles && !t.isEmpty())
        loaded.push_back(Loaded{i, c, std::move(t)});
    }
  }
  targets = ChannelSet(loaded.empty() ? 0 : loaded.back().tile + 1, LoadedFormat);
  for(Loaded& l : loaded)
    targets[l.tile].set(l.channel, std::move(l.target));
}

void PaintMaterialEffect::save(Serialize::Writer& out, Tempest::Device* device) const {
  writeStrokes(out, strokes);
  const RenderTarget none{};
  for(size_t i = 0; i < tileCount; ++i) {
    for(size_t c = 0; c < ChannelTargets::Count; ++c)
      writeTarget(out, i < targets.size() ? targets[i][c] : none, device);
  }
}

}
