/*
 * Draws a node's preview square below its title: computed nodes look up their cell in a shared
 * atlas, while texture nodes draw their own image. Without an image, neither draws anything.
 */
#include "designer/node.h"
#include "designer/texturenode.h"
#include "gpu/previewset.h"
#include "platform/gfx/texture2d.h"
#include "platform/ui/brush.h"
#include "platform/ui/painter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace Designer {

namespace {

constexpr int PreviewSide = 100;

}

void Node::paintPreview(Tempest::Painter& p, const PreviewSet& previews) const {
  if(!previewShown())
    return;
  // A node with several outputs shows the lowest-numbered one the run computed.
  PreviewSet::Cell cell;
  // At least one key is tried, so a node without outputs can still show a preview stored under 0.
  const size_t     outputCount = std::max<size_t>(outputs().size(), 1);
  for(size_t i = 0; i < outputCount && cell.atlas == nullptr; ++i)
    cell = previews.find(PreviewSet::keyOf(this, uint8_t(i)));
  if(cell.atlas == nullptr)
    return;
  const Size s = size();
  const int  t = titleHeight();
  p.setBrush(Tempest::Brush(cell.atlas->texture(), Tempest::BlendMode::NoBlend, Tempest::ClampMode::ClampToEdge));
  // Centres the square in the space below the title: height 140 and title 20 give (140 - 20 - 100)
  // / 2 + 20 = 30.
  p.drawRect(0, (s.h - t - PreviewSide) / 2 + t, PreviewSide, PreviewSide, float(cell.x), float(cell.y),
             float(cell.x + cell.width), float(cell.y + cell.height));
}

void TextureNode::paintPreview(Tempest::Painter& p, const PreviewSet&) const {
  const auto* tex = item.content<Tempest::Texture2d>();
  if(tex == nullptr || tex->isEmpty())
    return;
  p.setBrush(Tempest::Brush(*tex, Tempest::BlendMode::Alpha, Tempest::ClampMode::ClampToEdge));
  p.drawRect(0, titleHeight(), PreviewSide, PreviewSide, 0.f, 0.f, float(tex->w()), float(tex->h()));
}

}
