#pragma once

#include "platform/gfx/texture2d.h"
#include "platform/ui/geometry.h"

#include <cstdint>
#include <memory>

namespace Tempest {

namespace Detail {
class AtlasPage;
}

// A picture placed in a page of a TextureAtlas. Copies share the page, which stays alive while
// any sprite of it (or a frame drawing it) exists.
class Sprite {
  public:
    Sprite() = default;

    bool     isEmpty() const { return page == nullptr; }
    uint32_t w() const { return uint32_t(area.w); }
    uint32_t h() const { return uint32_t(area.h); }
    // Where the picture lies in its page, in texels.
    Rect     rect() const { return area; }
    uint32_t pageWidth() const;
    uint32_t pageHeight() const;
    // The page's texture as of now; texels placed later go into a new texture, so a frame that
    // already reads this one never sees them change.
    const Texture2d& pageTexture() const;
    // Identity of the page, for batching draws that read the same page.
    const void* pageId() const { return page.get(); }

    friend bool operator==(const Sprite& a, const Sprite& b) { return a.page == b.page && a.area == b.area; }

  private:
    Sprite(std::shared_ptr<Detail::AtlasPage> p, const Rect& r) : page(std::move(p)), area(r) {}

    std::shared_ptr<Detail::AtlasPage> page;
    Rect                               area;
    friend class TextureAtlas;
};

}
