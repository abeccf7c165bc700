#pragma once

#include <cstdint>

class PreviewSet;

namespace Tempest {
class Painter;
}

namespace Paint {

class Layer;

// The miniature of a layer in the layer list: of its effects (mask 0) or of its mask stack
// (mask 1), drawn over (0, 0, w, h) of the painter. The last composition's previews are used
// when they hold one for the layer (masks) or for its single effect; otherwise what the
// effect itself shows: a fill's albedo, a painted mask's first tile, a painted material's
// albedo over the checkerboard. An empty list shows the checkerboard; a list of several
// effects, or one that has no picture of its own, draws nothing.
void drawLayerThumbnail(const Layer& layer, Tempest::Painter& p, const PreviewSet* previews, int w, int h,
                        uint8_t mask);

}
