#pragma once

#include "platform/gfx/texture2d.h"
#include "platform/ui/geometry.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Tempest {

class Device;

namespace Detail {

// One RGBA8 page of a texture atlas: its texels on the host, packed in shelves, and the texture
// of its last upload. New texels make a new texture at the next use instead of rewriting the old
// one, which frames in flight may still read.
class AtlasPage {
  public:
    AtlasPage(Device* device, uint32_t w, uint32_t h);

    uint32_t w() const { return width; }
    uint32_t h() const { return height; }

    // A free w x h area on a shelf, or nothing when the page is full.
    std::optional<Rect> allocate(uint32_t w, uint32_t h);
    bool                canAllocate(uint32_t w, uint32_t h) const;
    uint8_t*            texels(int x, int y) { return &pixels[(size_t(y) * width + size_t(x)) * 4]; }
    void                markDirty() { dirty = true; }

    const Texture2d& texture();
    size_t           byteSize() const { return pixels.size(); }
    uint32_t         uploadCount() const { return uploads; }

  private:
    Device*              dev;
    uint32_t             width;
    uint32_t             height;
    std::vector<uint8_t> pixels;
    Texture2d            tex;
    bool                 dirty   = true;
    uint32_t             uploads = 0;

    // Shelf packing: the shelf being filled starts at shelfY, is shelfH high and filled up to shelfX.
    uint32_t shelfX = 0;
    uint32_t shelfY = 0;
    uint32_t shelfH = 0;
};

}
}
