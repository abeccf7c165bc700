/*
 * Paints a layer's miniature from the cheapest picture at hand. drawLayerThumbnail picks the mask
 * or effect list, tries the cell that the last composition left in the preview atlas, and
 * otherwise lets drawEffect show the single entry from its own data. The helpers cover the whole
 * target rectangle, and those without a texture to show return without drawing.
 */
#include "paint/layerthumbnail.h"

#include "gpu/previewset.h"
#include "gpu/resources.h"
#include "paint/filleffect.h"
#include "paint/layer.h"
#include "paint/painteffect.h"
#include "platform/ui/painter.h"

using namespace Tempest;

namespace Paint {

namespace {

// A texture stretched from its whole extent over the rectangle.
void drawStretched(Painter& p, const Texture2d& t, int w, int h) {
  if(t.isEmpty())
    return;
  p.setBrush(Brush(t, BlendMode::NoBlend));
  p.drawRect(0, 0, w, h, 0.f, 0.f, float(t.w()), float(t.h()));
}

void fill(Painter& p, const Color& c, int w, int h) {
  p.setBrush(Brush(c, BlendMode::NoBlend));
  p.drawRect(0, 0, w, h);
}

// The checkerboard at its own pixel scale, repeated from its origin.
void drawCheckers(Painter& p, int w, int h) {
  const Resources* res = Resources::instance();
  if(res == nullptr || res->checkers.isEmpty())
    return;
  // The source rectangle is as large as the target, so the texture is not scaled and Repeat fills
  // the rest: a 16-pixel board shows 2.5 times across a width of 40.
  p.setBrush(Brush(res->checkers, BlendMode::NoBlend, ClampMode::Repeat));
  p.drawRect(0, 0, w, h, 0.f, 0.f, float(w), float(h));
}

bool drawPreview(Painter& p, const PreviewSet& previews, uint64_t key, int w, int h) {
  const PreviewSet::Cell cell = previews.find(key);
  if(cell.atlas == nullptr)
    return false;
  p.setBrush(Brush(cell.atlas->texture(), BlendMode::NoBlend));
  // The source is the cell's rectangle in atlas pixels; a cell at x 128 with width 64 spans 128 to
  // 192. The true result tells the caller to skip its fallback.
  p.drawRect(0, 0, w, h, float(cell.x), float(cell.y), float(cell.x + cell.width), float(cell.y + cell.height));
  return true;
}

void drawEffect(Painter& p, const Effect& e, int w, int h) {
  if(const auto* f = dynamic_cast<const FillEffect*>(&e)) {
    if(f->useImage[0] == 0) {
      const Vec4& c = f->color[0];
      fill(p, Color(c.x, c.y, c.z, c.w), w, h);
      return;
    }
    const auto* t = f->image[0].content<Texture2d>();
    // A fill set to use an image that is absent or empty shows plain white.
    if(t != nullptr && !t->isEmpty())
      drawStretched(p, *t, w, h);
    else
      fill(p, Color(1.f, 1.f, 1.f, 1.f), w, h);
    return;
  }
  if(const auto* m = dynamic_cast<const PaintMaskEffect*>(&e)) {
    if(m->targets.empty())
      return;
    // A first tile without a texture is shown as the uniform value that `white` selects.
    if(!m->targets[0].isEmpty())
      drawStretched(p, m->targets[0].texture(), w, h);
    else
      fill(p, m->white != 0 ? Color(1.f, 1.f, 1.f, 1.f) : Color(0.f, 0.f, 0.f, 1.f), w, h);
    return;
  }
  if(const auto* m = dynamic_cast<const PaintMaterialEffect*>(&e)) {
    if(m->targets.size() == 0)
      return;
    // The board goes down first because the albedo is blended over it by alpha; where nothing is
    // painted it shows through.
    drawCheckers(p, w, h);
    const RenderTarget& albedo = m->targets[0][0];
    if(albedo.w() > 0 && albedo.h() > 0) {
      p.setBrush(Brush(albedo.texture(), BlendMode::Alpha));
      p.drawRect(0, 0, w, h, 0.f, 0.f, float(albedo.w()), float(albedo.h()));
    }
  }
}

}

void drawLayerThumbnail(const Layer& layer, Painter& p, const PreviewSet* previews, int w, int h, uint8_t mask) {
  const Effect::List& list = mask != 0 ? layer.masks : layer.effects;
  if(list.empty()) {
    drawCheckers(p, w, h);
    return;
  }
  if(previews != nullptr) {
    // A mask stack has one preview, keyed by the layer, so it serves a list of any length. Effect
    // previews are keyed by the effect itself and are used for a list of one.
    if(mask != 0 && drawPreview(p, *previews, PreviewSet::keyOf(&layer), w, h))
      return;
    if(mask == 0 && list.size() == 1 && drawPreview(p, *previews, PreviewSet::keyOf(list[0].get()), w, h))
      return;
  }
  if(list.size() == 1)
    drawEffect(p, *list[0], w, h);
}

}
