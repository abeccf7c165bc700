// Rewrites a PNG as 8-bit RGBA. The rasteriser drops the alpha channel of pictures that came out
// opaque; the program loads every interface picture as RGBA, so the build stores them that way.
#include "platform/image/pixmap.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>

using Tempest::Pixmap;

namespace {

Pixmap toRgba(const Pixmap& in) {
  const uint32_t n = Pixmap::componentCount(in.format());
  if(Pixmap::bytesPerComponent(in.format()) != 1)
    throw std::runtime_error("not an 8-bit picture");
  if(n == 4)
    return in;
  Pixmap         out(in.w(), in.h(), Pixmap::Format::RGBA);
  const uint8_t* src = static_cast<const uint8_t*>(in.data());
  uint8_t*       dst = static_cast<uint8_t*>(out.data());
  for(size_t i = 0, count = size_t(in.w()) * in.h(); i < count; ++i, src += n, dst += 4) {
    // Grey (+ alpha) spreads its first component; RGB copies three.
    dst[0] = src[0];
    dst[1] = n >= 3 ? src[1] : src[0];
    dst[2] = n >= 3 ? src[2] : src[0];
    dst[3] = n == 2 ? src[1] : 255;
  }
  return out;
}

}

int main(int argc, char** argv) {
  if(argc != 3) {
    std::fprintf(stderr, "usage: %s <in.png> <out.png>\n", argv[0]);
    return 2;
  }
  try {
    toRgba(Pixmap(argv[1])).save(argv[2], "png");
  } catch(const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}
