#pragma once

#include "paint/mesh.h"
#include "platform/gfx/matrix4x4.h"
#include "platform/ui/geometry.h"

#include <vector>

namespace Tempest {
class Painter;
}

// What the UV canvas draws over the rendered layout: the tile grid and a frame and number
// for each tile of the texture set (grid and numbers only when it has several tiles), then
// the u axis (red) and the v axis (green) from the layout's origin. `model` maps the layout
// (tile (u, v) spans x 2u - 1 .. 2u + 1 and y -1 - 2v .. 1 - 2v) to normalised device
// coordinates of a widget of `size`. Without tiles only the axes are drawn.
void paintUvOverlay(Tempest::Painter& p, const Tempest::Matrix4x4& model, Tempest::Size size,
                    const std::vector<Mesh::Tile>* tiles);

// The widget pixel of the layout point (x, y).
Tempest::Point uvScreenPoint(const Tempest::Matrix4x4& model, Tempest::Size size, float x, float y);
