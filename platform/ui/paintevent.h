#pragma once

#include "platform/ui/font.h"
#include "platform/ui/geometry.h"

namespace Tempest {

class TextureAtlas;
class VectorImage;

// Handed to a widget's paintEvent: where its painter records (the window's vector image and
// the atlas of sprites and glyphs), the widget's origin in the window, the window rectangle it
// may draw into, its own size and the font painters start with.
class PaintEvent {
  public:
    PaintEvent(VectorImage& image, TextureAtlas& atlas, Point origin, Rect clip, Size size, const Font& font = Font())
      : img(&image), atl(&atlas), org(origin), clp(clip), sz(size), fnt(font) {}

    VectorImage&  image() const { return *img; }
    TextureAtlas& atlas() const { return *atl; }
    Point         origin() const { return org; }
    Rect          clip() const { return clp; }
    Size          size() const { return sz; }
    const Font&   font() const { return fnt; }

  private:
    VectorImage*  img;
    TextureAtlas* atl;
    Point         org;
    Rect          clp;
    Size          sz;
    Font          fnt;
};

}
