#pragma once

#include "gpu/pixelformat.h"
#include "paint/layer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Paint {

// The layer stack painted onto one material of the mesh, with the size of its textures.
class TextureSet {
  public:
    struct TileSize {
        uint32_t    w                                            = 0;
        uint32_t    h                                            = 0;
        friend bool operator==(const TileSize&, const TileSize&) = default;
    };

    // A set the document has not sized yet: 0 x 0.
    TextureSet();

    // The set's record of the document file for a material of `tiles` UV tiles. Name and
    // used byte are not stored: the document sets them from the mesh.
    void load(Serialize::Reader& in, size_t tiles, const TargetUpload& upload);
    void save(Serialize::Writer& out, Tempest::Device* device) const;

    Layer*       layerAt(uint64_t flat);
    const Layer* layerAt(uint64_t flat) const;
    uint64_t     layerCount() const { return flatLayerCount(layers); }
    // How many folders contain the layer; 0 also for an index past the end.
    uint32_t layerDepth(uint64_t flat) const;
    // The set's size, or the tile's own when both of its values are set.
    TileSize tileSize(size_t tile) const;

    std::string           name; // the mesh material's name
    uint8_t               used = 0;
    PixelFormat           format;
    std::vector<TileSize> tileSizes; // one per UV tile of the material; {0, 0}: the set's size
    std::vector<Layer>    layers;    // the top of the tree; index 0 is the top of the stack
};

}
