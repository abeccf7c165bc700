#pragma once

#include "gpu/channelset.h"
#include "gpu/rendertarget.h"
#include "paint/textureset.h"

#include <atomic>
#include <cstdint>
#include <vector>

class BrushExec;

namespace Paint {

class PaintMesh;

// New sizes for texture sets, applied in two steps so that a worker can do the long part: the
// replay draws every painted mask and material of the sets whose sizes change (inside folders
// too) from its strokes at the new sizes into targets of its own, reading the document only;
// apply then gives the sets their sizes and the effects those targets. Between the two the
// document must not change, and its old images stay in use.
class TextureSetResize {
  public:
    // A set's new size and its tiles' own sizes ({0, 0}: the set's); tiles past the set's list
    // are ignored, tiles beyond the given ones keep theirs.
    struct Size {
        uint64_t                          set = 0;
        TextureSet::TileSize              size;
        std::vector<TextureSet::TileSize> tiles;
    };

    explicit TextureSetResize(std::vector<Size> sizes);

    // Whether any set the document has would get another size.
    bool changesAnything(const PaintMesh& doc) const;
    // Draws the painted effects of the changed sets at their new sizes.
    void replay(BrushExec& exec, const PaintMesh& doc);
    // The sizes and the replayed targets into the document replay read; true when a set changed.
    bool apply(PaintMesh& doc);
    // The share of the painted effects replay has drawn, 0 to 1; any thread.
    float progress() const { return done.load(); }

  private:
    // What replay drew for one painted effect, in the order of the layer trees.
    struct Replayed {
        ChannelSet                material;
        std::vector<RenderTarget> mask;
    };
    // The set as it will be: the format and tile sizes, without layers. False when unchanged.
    bool resized(const PaintMesh& doc, const Size& s, TextureSet& out) const;

    std::vector<Size>     sizes;
    std::vector<Replayed> replayed;
    std::atomic<float>    done{0.f};
};

}
