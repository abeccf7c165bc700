#pragma once

#include "paint/effectaddress.h"
#include "paint/mesh.h"
#include "paint/textureset.h"
#include "platform/gfx/device.h"
#include "platform/gfx/texture2d.h"
#include "platform/image/pixmap.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class BrushExec;
class ProjectItem;

namespace Serialize {
class Reader;
class Writer;
}
namespace Tempest {
class IDevice;
class ODevice;
}

namespace Paint {

// The paint-mesh document: an imported mesh, one texture set with its layer tree per mesh
// material, and the images that recorded strokes use as brush shapes. Strokes name images by
// id so that a reopened document replays with the same shapes without depending on any file
// outside it. Lookups by index or address give null or the none address out of range.
class PaintMesh {
  public:
    // The empty document.
    PaintMesh() = default;
    // A document over a freshly imported mesh: per material a 1024 x 1024 texture set with one
    // painted layer named "Paint".
    explicit PaintMesh(Mesh&& mesh);

    PaintMesh(PaintMesh&&) noexcept            = default;
    PaintMesh& operator=(PaintMesh&&) noexcept = default;

    // Back to the empty document.
    void clear();

    static constexpr uint16_t FileVersion = 20;

    // Reads a document file of any version from 1 to 20. Mesh buffers and image textures are
    // made on `device`; painted images go through `upload`. Throws std::runtime_error, and
    // leaves the document as it was, for a short, malformed or unsupported file.
    void load(Tempest::IDevice& in, Tempest::Device& device, const TargetUpload& upload);
    void load(const std::filesystem::path& path, Tempest::Device& device, const TargetUpload& upload);
    // Writes the document in the current version. Painted targets are read back from
    // `device`; without one, a document with painted pixels throws std::logic_error. A short
    // write throws std::runtime_error "unable to write file".
    void save(Tempest::ODevice& out, Tempest::Device* device) const;
    // As above on the device of the application's resources (none while they do not exist):
    // how the document's item saves it.
    void save(Tempest::ODevice& out) const;
    // Replaces the file only once the whole document is written; on any failure the old file
    // stays as it was and "unable to write file" is thrown.
    void save(const std::filesystem::path& path, Tempest::Device* device) const;

    Effect*       effectAt(const EffectAddress& at);
    const Effect* effectAt(const EffectAddress& at) const;
    Effect*       findEffect(const EffectAddress& at) { return effectAt(at); }
    // Searched set by set, layers in flat order, a layer's effects before its masks.
    EffectAddress addressOf(const Effect* effect) const;
    EffectAddress addressOfLayer(const Layer* layer) const;
    Layer*        layerAt(uint64_t set, uint64_t flat);
    const Layer*  layerAt(uint64_t set, uint64_t flat) const;

    // Whether any effect or mask of any layer refers to that item.
    bool usesFile(const ProjectItem& item) const;
    // "<base> <n>" for the first n from 1 to 999 that no layer of the set bears; else base.
    std::string uniqueLayerName(uint64_t set, std::string_view base) const;
    // The layer list's miniatures: one per top-level layer, one more for its masks when shown.
    size_t thumbnailCount() const;

    // Resizes a texture set and its tiles (one pair per tile; {0, 0}: the set's size). When
    // anything changed, every painted mask and material of the set, inside folders too, gets
    // new targets and replays its strokes of the set at the new sizes. Answers whether
    // anything changed; an unknown set changes nothing.
    bool setTextureSetSize(BrushExec& exec, uint64_t set, TextureSet::TileSize size,
                           const std::vector<TextureSet::TileSize>& tileSizes);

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
    // The same with the texture already made from `pixmap`.
    uint32_t addImage(const Tempest::Pixmap& pixmap, Tempest::Texture2d&& texture);
    // The id of an equal image already held, or 0.
    uint32_t findImage(const Tempest::Pixmap& pixmap) const;
    // Whether two images have the same size, format and bytes.
    static bool samePixels(const Tempest::Pixmap& a, const Tempest::Pixmap& b);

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

    Mesh                    mesh;
    std::vector<TextureSet> textureSets; // one per mesh material, in material order

  private:
    uint32_t findImage(const ImageKey& key, const Tempest::Pixmap& pixmap) const;
    uint32_t appendImage(const ImageKey& key, const Tempest::Pixmap& pixmap, Tempest::Texture2d&& texture);

    std::vector<ImageEntry> imageList;
};

}
