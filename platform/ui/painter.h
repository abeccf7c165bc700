#pragma once

#include "platform/ui/brush.h"
#include "platform/ui/font.h"
#include "platform/ui/geometry.h"
#include "platform/ui/pen.h"
#include "platform/ui/transform.h"

#include <array>
#include <string>
#include <string_view>

namespace Tempest {

class PaintEvent;
class TextureAtlas;
class VectorImage;

// Records drawing into a vector image. Coordinates are the widget's own pixels: the painter
// starts translated to the widget's origin and clipped to the widget's rectangle; its transform
// and scissor change only what it draws itself.
class Painter {
  public:
    enum Align : uint8_t {
      AlignLeft   = 0,
      AlignRight  = 1,
      AlignCenter = 2,
    };

    // Where a text too wide for its box is shortened with "…": at its end, or in the middle of
    // a path so that the file name after the last '/' stays whole.
    enum Elide : uint8_t {
      ElideEnd  = 0,
      ElidePath = 1,
    };

    // The text shortened to fit `width` pixels in `font`: whole when it fits, else the longest
    // start (for a path: start of the folders and the whole file name) followed by "…". Code
    // points and their combining marks are never split; nothing fits a width of 0 or less.
    static std::string elided(const Font& font, std::string_view text, int width, Elide mode = ElideEnd);

    explicit Painter(PaintEvent& e);
    // On a whole image: origin (0, 0), clipped to the image.
    Painter(VectorImage& image, TextureAtlas& atlas);
    Painter(const Painter&)            = delete;
    Painter& operator=(const Painter&) = delete;

    void         setBrush(const Brush& b) { br = b; }
    const Brush& brush() const { return br; }
    void         setPen(const Pen& p) { pn = p; }
    const Pen&   pen() const { return pn; }
    void         setFont(const Font& f) { fnt = f; }
    const Font&  font() const { return fnt; }

    // Fills the rectangle with the brush; a texture or sprite is stretched over it whole...
    void drawRect(int x, int y, int w, int h);
    // ...or from the source rectangle between the texel corners (x1, y1) and (x2, y2).
    void drawRect(int x, int y, int w, int h, float x1, float y1, float x2, float y2);
    // A line in the pen's colour and width from the centre of pixel (x1, y1) towards (x2, y2):
    // a 1-pixel line covers its first point up to, not including, its last.
    void drawLine(int x1, int y1, int x2, int y2);
    // Text in the brush's colour with its pen starting at x on the baseline y.
    void drawText(int x, int y, std::string_view text);
    // Text wrapped at blanks to the width w, the first line's top at y, each line aligned in
    // the rectangle (left, right or centred). Nothing below y + h is cut: the scissor does that.
    void drawText(int x, int y, int w, int h, std::string_view text, Align align = AlignLeft);
    // One line of text inside `box`: its line box (line height tall, the baseline `ascent` below
    // its top) centred vertically, aligned horizontally, and shortened to the box's width.
    // Every single-line text of a fixed width goes through here. Returns whether the text was
    // shortened, so that the widget can offer the whole text as its tooltip.
    bool drawTextLine(const Rect& box, std::string_view text, Align align = AlignLeft, Elide mode = ElideEnd);

    void translate(float dx, float dy);
    void scale(float sx, float sy);
    // Turns what follows by `degrees` (clockwise on screen) about the point (cx, cy).
    void             rotate(float degrees, float cx, float cy);
    const Transform& transform() const { return tr; }
    void             setTransform(const Transform& t) { tr = t; }

    // Drawing stays inside this rectangle (in current coordinates; its bounding box when
    // turned) as well as inside the widget's clip.
    void setScissor(int x, int y, int w, int h);
    void resetScissor() { scissor = clip; }

  private:
    // A quad of the current command from corners in current coordinates (top-left, top-right,
    // bottom-right, bottom-left) and their texture coordinates.
    void quad(const std::array<PointF, 4>& corners, const std::array<PointF, 4>& uv, const Brush& src, const Color& c,
              BlendMode blend);
    void rect(float x, float y, float w, float h, float u0, float v0, float u1, float v1, const Brush& src,
              const Color& c, BlendMode blend);

    VectorImage*  img;
    TextureAtlas* atlas;
    Rect          clip;
    Rect          scissor;
    Transform     tr;
    Brush         br;
    Pen           pn;
    Font          fnt;
};

}
