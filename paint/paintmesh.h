#pragma once

#include "platform/gfx/device.h"
#include "platform/gfx/texture2d.h"
#include "platform/image/pixmap.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Serialize {
class Reader;
class Writer;
}

namespace Paint {

// The paint-mesh document. So far it holds the images that recorded strokes use as brush
// shapes; strokes name them by id so that a reopened document replays with the same shapes
// without depending on any file outside it.
class PaintMesh {
  public:
    using ImageKey = std::array<uint8_t, 16>;

    struct ImageEntry {
      ImageKey           key{}; // MD5 of the pixel bytes, as stored
      Tempest::Pixmap    image;
      Tempest::Texture2d texture;
    };

    // The id of an equal image already held, or of a new entry whose texture (with mips) is
    // made on `device`. Ids start at 1 and never change while the document lives; an empty
    // pixmap gives 0 and adds nothing.
    uint32_t addImage(Tempest::Device& device, const Tempest::Pixmap& pixmap);

    // The texture of image `id`, or `fallback` (the 1 x 1 white texture) for 0 or an id past
    // the end. The reference stays valid until the list grows.
    const Tempest::Texture2d& image(uint32_t id, const Tempest::Texture2d& fallback) const;

    const std::vector<ImageEntry>& images() const { return imageList; }

    // The image block of the document file. Files before version 14 have none: the list is
    // left as it is. Keys are taken as stored. The list is replaced only once the whole block
    // has been read, so a short read leaves it untouched.
    void loadImages(Serialize::Reader& in, Tempest::Device& device);
    void saveImages(Serialize::Writer& out) const;

    static constexpr uint16_t FirstVersionWithImages = 14;

  private:
    std::vector<ImageEntry> imageList;
};

}
