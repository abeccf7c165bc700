/*
 * Builds an icon's size levels by repeated halving and stores each in the atlas twice, normal and
 * greyed. Lookup relies on the levels being pushed from largest to smallest.
 */
#include "platform/ui/icon.h"

#include "platform/image/pixmap.h"
#include "platform/ui/textureatlas.h"

#include <stdexcept>
#include <system_error>

namespace Tempest {

namespace {

constexpr uint32_t SmallestSide = 16;

// Half the size, each texel the mean of four, colours weighted by their alpha so that
// transparent texels do not darken the edges.
Pixmap halved(const Pixmap& src) {
  const uint32_t w = std::max(1u, src.w() / 2), h = std::max(1u, src.h() / 2);
  Pixmap         out(w, h, Pixmap::Format::RGBA);
  const auto*    in = static_cast<const uint8_t*>(src.data());
  auto*          px = static_cast<uint8_t*>(out.data());
  for(uint32_t y = 0; y < h; ++y)
    for(uint32_t x = 0; x < w; ++x) {
      uint32_t sum[4] = {0, 0, 0, 0};
      for(uint32_t k = 0; k < 4; ++k) {
        // The clamp matters for a side of 1, where the second sample would lie outside. Of an odd
        // larger side the last row or column is left out.
        const uint32_t sx = std::min(src.w() - 1, x * 2 + (k & 1)), sy = std::min(src.h() - 1, y * 2 + (k >> 1));
        const uint8_t* t = in + (size_t(sy) * src.w() + sx) * 4;
        for(int c = 0; c < 3; ++c)
          sum[c] += uint32_t(t[c]) * t[3];
        sum[3] += t[3];
      }
      uint8_t* o = px + (size_t(y) * w + x) * 4;
      // One opaque texel of value 200 among three transparent ones gives (51000 + 127) / 255 =
      // 200, and alpha 64.
      for(int c = 0; c < 3; ++c)
        o[c] = sum[3] == 0 ? 0 : uint8_t((sum[c] + sum[3] / 2) / sum[3]);
      o[3] = uint8_t((sum[3] + 2) / 4);
    }
  return out;
}

// Grey of the same brightness at half the opacity.
Pixmap greyed(const Pixmap& src) {
  Pixmap out = src;
  auto*  px  = static_cast<uint8_t*>(out.data());
  for(size_t i = 0, n = size_t(out.w()) * out.h(); i < n; ++i) {
    uint8_t*      t = px + i * 4;
    // The weights add up to 256, so white stays 255 after the shift.
    const uint8_t g = uint8_t((t[0] * 77u + t[1] * 150u + t[2] * 29u + 128u) >> 8);
    t[0] = t[1] = t[2] = g;
    t[3]               = t[3] / 2;
  }
  return out;
}

Pixmap readPicture(const std::string& path) {
  try {
    return Pixmap(path);
  } catch(const std::system_error& e) {
    throw std::runtime_error("unable to read icon \"" + path + "\": " + e.what());
  }
}

}

Icon::Icon(const std::string& path, TextureAtlas& atlas) : Icon(readPicture(path), atlas) {}

Icon::Icon(const Pixmap& picture, TextureAtlas& atlas) {
  if(picture.isEmpty())
    return;
  Pixmap level = TextureAtlas::toRgba8(picture);
  while(true) {
    sizes[Normal].push_back(atlas.load(level));
    sizes[Disabled].push_back(atlas.load(greyed(level)));
    // A 64x48 picture gives 64x48 and 32x24, then stops because 24 / 2 is below 16.
    if(std::min(level.w(), level.h()) / 2 < SmallestSide)
      break;
    level = halved(level);
  }
}

const Sprite& Icon::sprite(int w, int h, State state) const {
  // Static because the function returns a reference, which must outlive the call.
  static const Sprite none;
  const auto&         list = sizes[state == Disabled ? Disabled : Normal];
  if(list.empty())
    return none;
  // The list runs from largest to smallest, so the first fit is the largest.
  for(const auto& s : list)
    if(int(s.w()) <= w && int(s.h()) <= h)
      return s;
  return list.back();
}

}
