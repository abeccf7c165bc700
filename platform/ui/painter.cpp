/*
 * Turns drawing calls into coloured or textured quads in a VectorImage. drawRect, drawLine and
 * drawText open a command, record in it the brush, pen, scissor and mapped points, add their quads
 * and close it; quad adds to the last command, so it needs one open. There the points pass through
 * the current transform; upright boxes are clipped at once with their texture coordinates, while
 * other shapes carry the scissor along. Transform, scissor, brush, pen and font are state that
 * affects later calls only. Text too wide for its box is shortened by measuring it with the font.
 */
#include "platform/ui/painter.h"

#include "platform/ui/paintevent.h"
#include "platform/ui/textureatlas.h"
#include "platform/ui/utf8.h"
#include "platform/ui/vectorimage.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tempest {

namespace {

// The batch scissor of geometry that was already clipped on the processor.
constexpr Rect Unclipped{-(1 << 29), -(1 << 29), 1 << 30, 1 << 30};

// Used as the texture coordinates of plain colour quads. All four corners hold the same value, so
// the interpolation in quad leaves it unchanged when clipping.
constexpr float NoTexture = -2.f;

struct Bounds {
    float l, t, r, b;
};

constexpr std::string_view Ellipsis = "\u2026";

// Marks drawn over the character before them: a text is never cut between them and it.
bool isCombining(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0591 && c <= 0x05BD) ||
         (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200D;
}

// Byte offsets where the text may be cut: after each character with its combining marks.
std::vector<size_t> cutPoints(std::string_view text) {
  // For e, a combining acute accent of two bytes and a, the characters start at 0, 1 and 3 and the
  // text ends at 4: the cuts are 3 and 4. Empty text gives the single cut 0.
  std::vector<size_t> cuts;
  for(size_t pos = 0; pos < text.size();) {
    const size_t   start = pos;
    const char32_t code  = decodeUtf8(text, pos);
    if(start > 0 && !isCombining(code))
      cuts.push_back(start);
  }
  cuts.push_back(text.size());
  return cuts;
}

// The longest start of `text`, cut between characters, that leaves `room` pixels for it.
std::string_view longestStart(const Font& font, std::string_view text, int room) {
  const auto cuts = cutPoints(text);
  // Widths grow with the length (sums of advances): the last cut that fits is found by halving.
  size_t lo = 0, hi = cuts.size();
  // Cuts before lo fit, and cuts from hi on do not. With characters 10 wide, cuts at 1, 2, 3 and 4
  // and room for 25, mid 2 is too wide and mid 1 fits, so the search ends at lo 2 and the first 2
  // bytes are kept.
  while(lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if(font.textSize(text.substr(0, cuts[mid])).w <= room)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo == 0 ? std::string_view() : text.substr(0, cuts[lo - 1]);
}

std::string elidedEnd(const Font& font, std::string_view text, int width) {
  // A negative room means that not even the ellipsis fits, and the result is empty; at 0 the
  // ellipsis stands alone.
  const int room = width - font.textSize(Ellipsis).w;
  if(room < 0)
    return {};
  return std::string(longestStart(font, text, room)) + std::string(Ellipsis);
}

}

std::string Painter::elided(const Font& font, std::string_view text, int width, Elide mode) {
  if(width <= 0 || font.isEmpty())
    return {};
  if(font.textSize(text).w <= width)
    return std::string(text);
  const size_t slash = text.rfind('/');
  if(mode == ElidePath && slash != std::string_view::npos && slash > 0) {
    // "<start of the folders>…/<file name>": the file name says which file, so it stays whole.
    const std::string_view tail = text.substr(slash);
    // With every character 10 wide, docs/work/a.txt in 120 pixels leaves 120 - 60 - 10 = 50 for
    // the folders, so docs/ is kept before the ellipsis and /a.txt after it.
    const int              room = width - font.textSize(tail).w - font.textSize(Ellipsis).w;
    if(room >= 0)
      return std::string(longestStart(font, text.substr(0, slash), room)) + std::string(Ellipsis) + std::string(tail);
    // The name does not fit whole beside an ellipsis: the folders are dropped and the name itself
    // is cut.
    return elidedEnd(font, text.substr(slash + 1), width);
  }
  return elidedEnd(font, text, width);
}

namespace {

Bounds bounds(const std::array<PointF, 4>& p) {
  Bounds bb{p[0].x, p[0].y, p[0].x, p[0].y};
  for(const auto& q : p) {
    bb.l = std::min(bb.l, q.x);
    bb.r = std::max(bb.r, q.x);
    bb.t = std::min(bb.t, q.y);
    bb.b = std::max(bb.b, q.y);
  }
  return bb;
}

// Rounds outward so that partly covered pixels are included: -0.5 to 10.2 becomes -1 to 11, a
// width of 12.
Rect boundingRect(const std::array<PointF, 4>& p) {
  const Bounds bb = bounds(p);
  const int    l = int(std::floor(bb.l)), t = int(std::floor(bb.t));
  return Rect{l, t, int(std::ceil(bb.r)) - l, int(std::ceil(bb.b)) - t};
}

}

Painter::Painter(PaintEvent& e)
  : img(&e.image()), atlas(&e.atlas()), clip(e.clip()), scissor(e.clip()),
    tr(Transform::translation(float(e.origin().x), float(e.origin().y))), fnt(e.font()) {}

Painter::Painter(VectorImage& image, TextureAtlas& atlas)
  : img(&image), atlas(&atlas), clip{0, 0, image.w(), image.h()}, scissor(clip) {}

// New transforms are multiplied on the right, so they act on a point before the earlier ones:
// after scale(2, 2), a translate by 10 moves the drawing by 20.
void Painter::translate(float dx, float dy) { tr = tr * Transform::translation(dx, dy); }

void Painter::scale(float sx, float sy) { tr = tr * Transform::scaling(sx, sy); }

void Painter::rotate(float degrees, float cx, float cy) {
  tr = tr * Transform::translation(cx, cy) * Transform::rotation(degrees) * Transform::translation(-cx, -cy);
}

void Painter::setScissor(int x, int y, int w, int h) {
  if(w <= 0 || h <= 0) {
    scissor = Rect{clip.x, clip.y, 0, 0};
    return;
  }
  // The new scissor replaces the last one but stays within clip. After a rotation it is the
  // upright box around the turned area, which can be larger than the area itself.
  const std::array<PointF, 4> corners = {tr.map(float(x), float(y)), tr.map(float(x + w), float(y)),
                                         tr.map(float(x + w), float(y + h)), tr.map(float(x), float(y + h))};
  scissor                             = boundingRect(corners).intersected(clip);
}

void Painter::quad(const std::array<PointF, 4>& local, const std::array<PointF, 4>& uv, const Brush& src,
                   const Color& c, BlendMode blend) {
  std::array<PointF, 4> p;
  for(size_t i = 0; i < 4; ++i)
    p[i] = tr.map(local[i].x, local[i].y);
  const auto vertex = [&](const PointF& q, const PointF& t) {
    return VectorImage::Vertex{q.x, q.y, t.x, t.y, c.r, c.g, c.b, c.a};
  };

  // Relies on the corner order top-left, top-right, bottom-right, bottom-left. A quarter turn does
  // not pass, since the first edge is then vertical, and takes the general path.
  const bool box = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
  if(!box) {
    img->addQuad(img->commands().back(),
                 {vertex(p[0], uv[0]), vertex(p[1], uv[1]), vertex(p[2], uv[2]), vertex(p[3], uv[3])}, src, blend,
                 scissor);
    return;
  }
  // An axis-aligned box is clipped here, texture coordinates and all, so that boxes of any clip
  // share one draw.
  float x0 = p[0].x, x1 = p[2].x, y0 = p[0].y, y1 = p[2].y;
  float u0 = uv[0].x, u1 = uv[2].x, v0 = uv[0].y, v1 = uv[2].y;
  // A negative scale mirrors the box; the texture coordinates are swapped along with the sides, so
  // the picture stays mirrored.
  if(x0 > x1) {
    std::swap(x0, x1);
    std::swap(u0, u1);
  }
  if(y0 > y1) {
    std::swap(y0, y1);
    std::swap(v0, v1);
  }
  const float cx0 = std::max(x0, float(scissor.x)), cx1 = std::min(x1, float(scissor.right()));
  const float cy0 = std::max(y0, float(scissor.y)), cy1 = std::min(y1, float(scissor.bottom()));
  // This also drops boxes without width or height, which would divide by zero below.
  if(cx0 >= cx1 || cy0 >= cy1)
    return;
  const auto  lerp = [](float a, float b, float t) { return a + (b - a) * t; };
  // A box from 0 to 100 with u from 0 to 1, clipped to 25 to 75, keeps u from 0.25 to 0.75.
  const float cu0 = lerp(u0, u1, (cx0 - x0) / (x1 - x0)), cu1 = lerp(u0, u1, (cx1 - x0) / (x1 - x0));
  const float cv0 = lerp(v0, v1, (cy0 - y0) / (y1 - y0)), cv1 = lerp(v0, v1, (cy1 - y0) / (y1 - y0));
  img->addQuad(img->commands().back(),
               {vertex({cx0, cy0}, {cu0, cv0}), vertex({cx1, cy0}, {cu1, cv0}), vertex({cx1, cy1}, {cu1, cv1}),
                vertex({cx0, cy1}, {cu0, cv1})},
               src, blend, Unclipped);
}

void Painter::rect(float x, float y, float w, float h, float u0, float v0, float u1, float v1, const Brush& src,
                   const Color& c, BlendMode blend) {
  quad({PointF{x, y}, PointF{x + w, y}, PointF{x + w, y + h}, PointF{x, y + h}},
       {PointF{u0, v0}, PointF{u1, v0}, PointF{u1, v1}, PointF{u0, v1}}, src, c, blend);
}

void Painter::drawRect(int x, int y, int w, int h) { drawRect(x, y, w, h, 0.f, 0.f, float(br.w()), float(br.h())); }

void Painter::drawRect(int x, int y, int w, int h, float x1, float y1, float x2, float y2) {
  if(w <= 0 || h <= 0)
    return;
  auto& c   = img->beginCommand(VectorImage::CommandKind::Rect);
  c.brush   = br;
  c.pen     = pn;
  c.clip    = scissor;
  c.points  = {tr.map(float(x), float(y)), tr.map(float(x + w), float(y)), tr.map(float(x + w), float(y + h)),
               tr.map(float(x), float(y + h))};
  c.source0 = PointF{x1, y1};
  c.source1 = PointF{x2, y2};

  float u0 = NoTexture, v0 = NoTexture, u1 = NoTexture, v1 = NoTexture;
  if(br.kind() == Brush::Kind::Texture && !br.texture().isEmpty()) {
    u0 = x1 / float(br.w());
    u1 = x2 / float(br.w());
    v0 = y1 / float(br.h());
    v1 = y2 / float(br.h());
  } else if(br.kind() == Brush::Kind::Sprite && !br.sprite().isEmpty()) {
    // The source is relative to the sprite, so its place on the page is added: at 32 on a page 256
    // wide, pixels 0 to 16 give u from 0.125 to 0.1875.
    const Rect  r  = br.sprite().rect();
    const float pw = float(br.sprite().pageWidth()), ph = float(br.sprite().pageHeight());
    u0 = (float(r.x) + x1) / pw;
    u1 = (float(r.x) + x2) / pw;
    v0 = (float(r.y) + y1) / ph;
    v1 = (float(r.y) + y2) / ph;
  } else if(br.kind() != Brush::Kind::Color) {
    // A brush on an empty texture or sprite has nothing to show.
    img->endCommand();
    return;
  }
  rect(float(x), float(y), float(w), float(h), u0, v0, u1, v1, br, br.color(), br.blendMode());
  img->endCommand();
}

void Painter::drawLine(int x1, int y1, int x2, int y2) {
  // A line without length has no direction, and dividing by len would divide by zero.
  if((x1 == x2 && y1 == y2) || pn.width() <= 0.f)
    return;
  auto& c  = img->beginCommand(VectorImage::CommandKind::Line);
  c.brush  = br;
  c.pen    = pn;
  c.clip   = scissor;
  c.points = {tr.map(float(x1), float(y1)), tr.map(float(x2), float(y2)), PointF{}, PointF{}};

  // Through pixel centres, starting half a pixel before the first centre and ending half a pixel
  // before the last, so a 1-pixel line covers [first, last).
  const float           ax = float(x1) + 0.5f, ay = float(y1) + 0.5f, bx = float(x2) + 0.5f, by = float(y2) + 0.5f;
  const float           len = std::hypot(bx - ax, by - ay);
  const float           dx = (bx - ax) / len, dy = (by - ay) / len;
  const float           hw = pn.width() * 0.5f;
  const float           nx = -dy * hw, ny = dx * hw;
  // From (2, 5) to (6, 5) with width 1 this gives x from 2 to 6 and y from 5 to 6, so pixels 2 to
  // 5. Drawn from 6 to 2 it covers pixels 6 down to 3.
  const PointF          s{ax - dx * 0.5f, ay - dy * 0.5f}, e{bx - dx * 0.5f, by - dy * 0.5f};
  const Brush           colour(pn.color(), pn.blendMode());
  const PointF          none{NoTexture, NoTexture};
  std::array<PointF, 4> corners = {PointF{s.x + nx, s.y + ny}, PointF{e.x + nx, e.y + ny}, PointF{e.x - nx, e.y - ny},
                                   PointF{s.x - nx, s.y - ny}};
  // The corners of a vertical line start along its long side and would fail the box test in quad.
  if(x1 == x2 || y1 == y2) {
    // Axis-aligned: as a box with its corners in top-left order, so it is clipped exactly.
    const Bounds bb = bounds(corners);
    corners         = {PointF{bb.l, bb.t}, PointF{bb.r, bb.t}, PointF{bb.r, bb.b}, PointF{bb.l, bb.b}};
  }
  quad(corners, {none, none, none, none}, colour, pn.color(), pn.blendMode());
  img->endCommand();
}

// Here y is the baseline; each letter is offset from it by its own left and top.
void Painter::drawText(int x, int y, std::string_view text) {
  auto& c  = img->beginCommand(VectorImage::CommandKind::Text);
  c.brush  = br;
  c.pen    = pn;
  c.clip   = scissor;
  c.points = {tr.map(float(x), float(y)), PointF{}, PointF{}, PointF{}};
  c.text   = std::string(text);
  c.font   = fnt;
  if(fnt.isEmpty() || fnt.pixelSize() <= 0.f) {
    img->endCommand();
    return;
  }
  int pen = x;
  for(size_t pos = 0; pos < text.size();) {
    const char32_t     code = decodeUtf8(text, pos);
    const Font::Letter l    = fnt.letter(code, *atlas);
    // A letter without a picture, such as a space, still moves the pen.
    if(!l.view.isEmpty()) {
      const Rect  r  = l.view.rect();
      const float pw = float(l.view.pageWidth()), ph = float(l.view.pageHeight());
      rect(float(pen + l.left), float(y + l.top), float(l.width), float(l.height), float(r.x) / pw, float(r.y) / ph,
           float(r.right()) / pw, float(r.bottom()) / ph, Brush(l.view), br.color(), BlendMode::Alpha);
    }
    pen += l.advance;
  }
  img->endCommand();
}

void Painter::drawText(int x, int y, int w, int, std::string_view text, Align align) {
  const int lh  = fnt.lineHeight();
  int       top = y;
  for(const auto line : fnt.wrap(w, text)) {
    int lx = x;
    if(align != AlignLeft) {
      const int lw = fnt.textSize(line).w;
      lx += align == AlignCenter ? (w - lw) / 2 : w - lw;
    }
    drawText(lx, top + fnt.ascent(), line);
    top += lh;
  }
}

bool Painter::drawTextLine(const Rect& box, std::string_view text, Align align, Elide mode) {
  const std::string shown = elided(fnt, text, box.w, mode);
  const int         width = fnt.textSize(shown).w;
  int               x     = box.x;
  if(align == AlignCenter)
    x += (box.w - width) / 2;
  else if(align == AlignRight)
    x += box.w - width;
  const int top = box.y + (box.h - fnt.lineHeight()) / 2;
  if(!shown.empty())
    drawText(x, top + fnt.ascent(), shown);
  // True when the text was shortened, including to nothing in a box without width.
  return shown != text;
}

}
