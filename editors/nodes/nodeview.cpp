/*
 * Draws a node graph under a pan and zoom, and converts widget points to graph points. A widget
 * point is the graph point times the scale, plus the pan, plus half the widget's size; paintEvent,
 * mapToGraph, visibleRect and zoomAt all rest on this mapping and must change together, or hits
 * and drawing part ways. A paint lays the grid, lets a derived class bring the graph up to date,
 * and then draws frames, links, shadows and nodes from back to front. The hover and drag hits
 * steer the cursor, the highlighted pins and the labels of nodes with a preview.
 */
#include "editors/nodes/nodeview.h"

#include "editors/nodes/utf8cut.h"

#include "app/foundation/itemstorage.h"
#include "designer/frame.h"
#include "designer/funcnode.h"
#include "designer/node.h"
#include "gpu/previewset.h"
#include "gpu/resources.h"
#include "platform/core/event.h"
#include "platform/ui/brush.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/pen.h"
#include "platform/ui/utf8.h"

#include <algorithm>
#include <cmath>

using namespace Tempest;

namespace {

const Color White(1.f, 1.f, 1.f, 1.f);
const Color Accent     = Resources::palette[Resources::Accent];
const Color HotPin     = Resources::palette[Resources::HotPin];
const Color FrameColor = Resources::palette[Resources::NodeFrame];
const Color Failure    = Resources::palette[Resources::Failure];

constexpr int TitleBarHeight = 22;
constexpr int TitleBaseline  = 16;
constexpr int TitleInset     = 8;
constexpr int LabelInset     = 8;
// The text buffer the shortened title fits in, terminator included.
constexpr size_t TitleBufferSize = 128;

Brush imageBrush(const Texture2d& t, const Color& tint = White) {
  return Brush(t, tint, BlendMode::Alpha, ClampMode::ClampToEdge);
}

Color withAlpha(Color c, float a) {
  c.a = a;
  return c;
}

// A call into graphs that call each other can never run: its title bar shows the failure.
bool callsIntoCycle(const Designer::Node& n) {
  if(n.kind() != Designer::NodeKind::Function)
    return false;
  return static_cast<const Designer::FuncNode&>(n).item.storageRef().inCallCycle();
}

// Puts the painter's transform back at the end of the scope, so each node, and each letter of a
// title, starts from the transform around it.
struct SavedTransform {
    Painter&  p;
    Transform t;
    explicit SavedTransform(Painter& p) : p(p), t(p.transform()) {}
    ~SavedTransform() { p.setTransform(t); }
};

}

// Stretches the image of the painter's current brush, which must be set before the call. The
// corners keep their size, the edges stretch one way and the middle both ways.
void paintNineSlice(Painter& p, int x, int y, int w, int h) {
  const int  iw = int(p.brush().w()), ih = int(p.brush().h());
  const int  c    = NodeView::nineSliceCorner(w, h, iw, ih);
  const auto part = [&](int dx, int dy, int dw, int dh, int sx0, int sy0, int sx1, int sy1) {
    p.drawRect(x + dx, y + dy, dw, dh, float(sx0), float(sy0), float(sx1), float(sy1));
  };
  part(0, 0, c, c, 0, 0, c, c);
  part(w - c, 0, c, c, iw - c, 0, iw, c);
  part(0, h - c, c, c, 0, ih - c, c, ih);
  part(w - c, h - c, c, c, iw - c, ih - c, iw, ih);
  part(c, 0, w - 2 * c, c, c, 0, iw - c, c);
  part(c, h - c, w - 2 * c, c, c, ih - c, iw - c, ih);
  part(0, c, c, h - 2 * c, 0, c, c, ih - c);
  part(w - c, c, c, h - 2 * c, iw - c, c, iw, ih - c);
  part(c, c, w - 2 * c, h - 2 * c, c, c, iw - c, ih - c);
}

NodeView::NodeView() : resetKey(*this, 0, Event::K_1) {
  setFocusPolicy(ClickFocus);
  resetKey.onActivated.connect([this] { resetZoom(); });
}

NodeView::~NodeView() = default;

// Both pointers are kept as given and read at every paint, so the caller must bind again before
// either goes away. Without a graph only the grid is drawn; without previews an empty set is used.
void NodeView::setGraph(Designer::NodeGraph* g, const PreviewSet* p) {
  graph    = g;
  previews = p;
  update();
}

void NodeView::setPan(const Point& p) {
  offset = p;
  update();
}

void NodeView::zoomAt(int32_t s, const Point& p) {
  step               = std::clamp(s, -MaxZoomStep, MaxZoomStep);
  const float before = scale;
  // Worked out from the step rather than multiplied on, so going in and out again gives exactly
  // the same scale: step 0 is 1, step 2 is 1.21.
  scale              = float(std::pow(1.1, double(step)));
  const int cx = p.x - w() / 2, cy = p.y - h() / 2;
  // Division in float, as mapToGraph does, so that the point under p maps back to itself.
  const auto shift = [&](int c, int pan) {
    const float d = float(c - pan);
    // The pan moves by the difference between the graph points under p at the new and old scale.
    // With c = 100, no pan and a scale going from 1 to 1.1, that is (90 - 100) * 1.1 = -11, and
    // (100 + 11) / 1.1 maps back to 100.
    return int((float(int(d / scale)) - float(int(d / before))) * scale);
  };
  offset.x += shift(cx, offset.x);
  offset.y += shift(cy, offset.y);
  update();
}

// The graph point in the middle of the widget stays there: the pan is scaled with the zoom, not
// cleared.
void NodeView::resetZoom() { zoomAt(0, Point{w() / 2, h() / 2}); }

// The cast cuts toward zero: at a scale of 1.1, the pixels one left and one right of the graph's
// origin both map to 0.
Designer::Point NodeView::mapToGraph(const Point& p) const {
  return Designer::Point{int32_t(float(p.x - w() / 2 - offset.x) / scale),
                         int32_t(float(p.y - h() / 2 - offset.y) / scale)};
}

Designer::Rect NodeView::visibleRect() const {
  const auto    edge = [this](int v, int pan) { return int32_t(float(v - pan) / scale); };
  // Subtracting the half keeps the odd pixel: a width of 101 spans -50 to 51.
  const int32_t left = edge(-w() / 2, offset.x), right = edge(w() - w() / 2, offset.x);
  const int32_t top = edge(-h() / 2, offset.y), bottom = edge(h() - h() / 2, offset.y);
  // The margin is there because paintGraph tests a node's rectangle alone, while labels can lie
  // outside it.
  return Designer::Rect{left - CullMargin, top - CullMargin, right - left + 2 * CullMargin,
                        bottom - top + 2 * CullMargin};
}

void NodeView::setHover(const GraphHit& hit) {
  hover = hit;
  updateCursor();
  update();
}

void NodeView::setDragState(const GraphHit& hit, std::vector<Designer::Node*> nodes) {
  drag    = hit;
  carried = std::move(nodes);
  updateCursor();
  update();
}

// The dragged part goes before the hovered one, so the cursor keeps its shape when the mouse slips
// off the edge during a resize. A part of 0 means no frame part.
void NodeView::updateCursor() { setCursorShape(cursorFor(drag.part != 0 ? drag.part : hover.part)); }

CursorShape NodeView::cursorFor(uint8_t kind) {
  using H = GraphHit;
  switch(kind) {
  case H::Title:
    return CursorShape::SizeAll;
  case H::Left:
  case H::Right:
    return CursorShape::SizeHor;
  case H::Top:
  case H::Bottom:
    return CursorShape::SizeVer;
  case H::TopLeft:
  case H::BottomRight:
    return CursorShape::SizeFDiag;
  case H::TopRight:
  case H::BottomLeft:
    return CursorShape::SizeBDiag;
  default:
    return CursorShape::Arrow;
  }
}

std::string_view NodeView::caption(const Designer::NodeGraph* g) {
  if(g == nullptr)
    return {};
  // The mask output is asked for first, so a graph with both a mask output and a function return
  // is captioned as a mask.
  if(g->hasMaskOutput())
    return "MASK";
  if(g->hasFuncReturn())
    return "FUNCTION";
  return "MATERIAL";
}

bool NodeView::overlaps(const Designer::Rect& a, const Designer::Rect& b) {
  const int32_t l = std::max(a.x, b.x), r = std::min(a.x + a.w, b.x + b.w);
  const int32_t t = std::max(a.y, b.y), bt = std::min(a.y + a.h, b.y + b.h);
  // Rectangles that only touch do not overlap: 0..10 and 10..20 leave a width of 0.
  return r - l > 0 && bt - t > 0;
}

// At most half of the target and half of the image, so opposite corners never overlap. A target of
// 100 by 60 with a 32 by 32 image gives 16; a height of 20 brings it down to 10.
int NodeView::nineSliceCorner(int w, int h, int iw, int ih) { return std::min({h / 2, ih / 2, w / 2, iw / 2}); }

std::string NodeView::shortTitle(std::string_view title, const Font& bold, int w) {
  int                 x        = TitleInset;
  size_t              fitting  = 0;
  bool                overflow = false;
  std::vector<size_t> starts; // byte offset of each glyph that fits
  for(size_t pos = 0; pos < title.size();) {
    const size_t   at   = pos;
    const char32_t code = decodeUtf8(title, pos);
    if(code == 0 || code == ReplacementCharacter)
      break;
    const Font::Letter g = bold.letterGeometry(code);
    // Measured to the right edge of the glyph itself, not to its advance, so space after the last
    // letter does not count as overflow.
    if(x + g.left + g.width > w) {
      overflow = true;
      break;
    }
    starts.push_back(at);
    x += g.advance;
    ++fitting;
  }
  const size_t room = TitleBufferSize - 1;
  if(overflow && fitting > 3) {
    // Three glyphs that fit make way for the dots: with 10 fitting, the text is cut at the start
    // of the eighth, which leaves 7 and "...". The byte limit keeps three bytes free for the same
    // reason. With three or fewer fitting there are no dots, and paintTitle stops at the edge.
    const size_t cut = utf8PrefixWithin(title.substr(0, starts[fitting - 3]), room - 3);
    return std::string(title.substr(0, cut)) + "...";
  }
  return std::string(title.substr(0, utf8PrefixWithin(title, room)));
}

// Links end in the middle of the label rectangle's left side for an input, and of its right side
// for an output. The node's top left corner is added because label rectangles are relative to it.
Designer::Point NodeView::inputAnchor(const Designer::Node& n, size_t i) {
  const Designer::Rect  r  = n.inputLabelRect(i);
  const Designer::Point tl = n.topLeft();
  return Designer::Point{tl.x + r.x, tl.y + r.y + r.h / 2};
}

Designer::Point NodeView::outputAnchor(const Designer::Node& n, size_t i) {
  const Designer::Rect  r  = n.outputLabelRect(i);
  const Designer::Point tl = n.topLeft();
  return Designer::Point{tl.x + r.x + r.w, tl.y + r.y + r.h / 2};
}

// Hooks for a view that edits: here a command is dropped unused and the graph is painted as it
// stands.
void NodeView::applyCommand(std::unique_ptr<Action::Command<Designer::NodeGraph>>) {}

void NodeView::refreshGraph() {}

void NodeView::paintEvent(PaintEvent& e) {
  const Resources* res = Resources::instance();
  if(res == nullptr)
    return;
  {
    Painter p(e);
    if(!res->grid.isEmpty()) {
      const int iw = int(res->grid.w()), ih = int(res->grid.h());
      // At least 1, since a small tile at a small scale would round to 0 and be divided by below.
      const int tw = std::max(1, int(float(iw) * scale)), th = std::max(1, int(float(ih) * scale));
      // % keeps the sign of the dividend, so a negative pan still lands in -t..0.
      const int x = ((tw + offset.x % tw) % tw) - tw, y = ((th + offset.y % th) % th) - th;
      p.setBrush(Brush(res->grid, Color(1.f, 1.f, 1.f, 0.5f), BlendMode::Alpha, ClampMode::Repeat));
      // One tile larger than the widget, because the start lies up to a tile outside it. The
      // source size is in image pixels, so a tile scaled to tw still shows the image once.
      p.drawRect(x, y, w() + tw, h() + th, 0.f, 0.f, float(w() + tw) * float(iw) / float(tw),
                 float(h() + th) * float(ih) / float(th));
    }
    p.setFont(res->smallFont);
    p.translate(float(w() / 2), float(h() / 2));
    p.translate(float(offset.x), float(offset.y));
    p.scale(scale, scale);
    if(graph != nullptr) {
      // Must come before the painting, which then shows the refreshed nodes in the same pass.
      refreshGraph();
      paintGraph(p, *graph);
    }
  }
  if(graph == nullptr)
    return;
  // A second painter, after the first has ended, draws the caption in widget pixels, free of the
  // pan and zoom.
  Painter p(e);
  Font    big = res->font;
  big.setPixelSize(30.f);
  p.setFont(big);
  const std::string_view text = caption(graph);
  p.drawText(w() - big.textSize(text).w - 20, h() - 20, text);
}

void NodeView::paintGraph(Painter& p, Designer::NodeGraph& g) {
  const Resources* res = Resources::instance();
  if(res == nullptr)
    return;
  const Designer::Rect visible = visibleRect();

  for(const Designer::Frame& f : g.frames)
    paintFrame(p, f);

  p.setFont(res->font);
  p.setPen(Pen(White, BlendMode::Alpha, 1.f));
  for(const Designer::Connection& c : g.connections) {
    // A link whose node or input slot does not exist is skipped, not drawn.
    if(c.producer >= g.nodes.size() || c.consumer >= g.nodes.size())
      continue;
    const Designer::Node& producer = *g.nodes[c.producer];
    const Designer::Node& consumer = *g.nodes[c.consumer];
    if(c.consSlot >= consumer.inputs().size())
      continue;
    const Designer::Point a = outputAnchor(producer, c.prodSlot), b = inputAnchor(consumer, c.consSlot);
    p.drawLine(a.x, a.y, b.x, b.y);
  }

  p.setBrush(imageBrush(res->shadow));
  // All shadows are drawn before the first node, so that no shadow falls on a neighbouring node.
  for(const auto& n : g.nodes) {
    const Designer::Size s = n->size();
    // Five units wider than the node on each side, around the same centre.
    const Designer::Rect r{n->x - (s.w + 10) / 2, n->y - (s.h + 10) / 2, s.w + 10, s.h + 10};
    if(overlaps(r, visible))
      paintNineSlice(p, r.x, r.y, r.w, r.h);
  }

  for(const auto& n : g.nodes) {
    if(!overlaps(n->rect(), visible))
      continue;
    const Designer::Point tl = n->topLeft();
    {
      // Ends before paintPins, which adds the node's corner itself and would otherwise be shifted
      // twice.
      SavedTransform keep(p);
      p.translate(float(tl.x), float(tl.y));
      paintNode(p, *n);
      if(n.get() == g.current && !res->pin.isEmpty()) {
        const int iw = int(res->pin.w()), ih = int(res->pin.h());
        p.setBrush(imageBrush(res->pin));
        // Centred on the node's top right corner.
        p.drawRect(n->size().w - iw / 2, -ih / 2, iw, ih);
      }
    }
    paintPins(p, *n);
  }
}

void NodeView::paintFrame(Painter& p, const Designer::Frame& f) const {
  const Resources& res = *Resources::instance();
  p.setBrush(Brush(withAlpha(FrameColor, f.selected ? 1.f : 0.85f)));
  // The title bar sits above y; the frame's own rectangle is the body only.
  p.drawRect(f.x, f.y - Designer::Frame::TitleHeight, f.w, Designer::Frame::TitleHeight);
  Font title = res.font;
  title.setPixelSize(26.f);
  p.setFont(title);
  p.setBrush(Brush(White));
  p.drawText(f.x + 8, f.y - 4, f.name);
  p.setBrush(Brush(withAlpha(FrameColor, f.selected ? 0.8f : 0.7f)));
  p.drawRect(f.x, f.y, f.w, f.h);
}

void NodeView::paintNode(Painter& p, const Designer::Node& n) const {
  const Resources&     res = *Resources::instance();
  const Designer::Size s   = n.size();
  const int            w = s.w, h = s.h;

  // Drawn around the node's own top left corner, to which the caller has moved the origin. The
  // preview lies over the body, and the selection and title bar over the preview.
  p.setBrush(imageBrush(res.rect, Resources::palette[Resources::NodeBody]));
  paintNineSlice(p, 0, 0, w, h);

  static const PreviewSet none;
  n.paintPreview(p, previews != nullptr ? *previews : none);

  if(n.selected != 0) {
    p.setBrush(imageBrush(res.rect_selected, Accent));
    paintNineSlice(p, 0, 0, w, h);
  }

  if(!n.isCompact()) {
    p.setBrush(imageBrush(res.rect, callsIntoCycle(n) ? Failure : Accent));
    const int iw = int(res.rect.w()), ih = int(res.rect.h());
    // The same corner size as the body, so the bar, cut from the top rows of the same image,
    // follows the body's outline.
    const int c = nineSliceCorner(w, h, iw, ih);
    const int b = TitleBarHeight;
    p.drawRect(0, 0, c, b, 0.f, 0.f, float(c), float(b));
    p.drawRect(w - c, 0, c, b, float(iw - c), 0.f, float(iw), float(b));
    p.drawRect(c, 0, w - 2 * c, b, float(c), 0.f, float(iw - c), float(b));
  }

  p.setBrush(Brush(White));
  if(n.isCompact()) {
    const std::string title = n.title();
    const Font        plain = p.font();
    if(!n.clampResult()) {
      Font bold = plain;
      bold.setBold(true);
      p.setFont(bold);
    }
    const Size ts = p.font().textSize(title);
    // Compact nodes show just their title, centred; a result that is not clamped is marked by bold
    // type. The y given to drawText is the baseline, hence plus the text height.
    p.drawText((w - ts.w) / 2, (h + ts.h) / 2, title);
    p.setFont(plain);
    return;
  }
  paintTitle(p, n, w);
  // Where a preview is shown, the labels appear only while the mouse is over the node.
  if(&n == hover.node || !n.previewShown())
    paintLabels(p, n);
}

void NodeView::paintTitle(Painter& p, const Designer::Node& n, int w) const {
  const Font plain = p.font();
  Font       bold  = plain;
  bold.setBold(true);
  Font sharp = bold;
  // Widths come from the unzoomed font and only the drawing uses this one, so a title is shortened
  // at the same letter at every zoom.
  sharp.setPixelSize(bold.pixelSize() * scale);

  const std::string text = shortTitle(n.title(), bold, w);
  p.setFont(sharp);
  p.setBrush(Brush(White));
  int x = TitleInset;
  for(size_t pos = 0; pos < text.size();) {
    const size_t       at   = pos;
    const char32_t     code = decodeUtf8(text, pos);
    const Font::Letter g    = bold.letterGeometry(code);
    if(x + g.left + g.width > w)
      break;
    // Laid out at the unzoomed size, rasterised at the size it shows on screen.
    SavedTransform keep(p);
    p.translate(float(x), float(TitleBaseline));
    p.scale(1.f / scale, 1.f / scale);
    p.drawText(0, 0, std::string_view(text).substr(at, pos - at));
    x += g.advance;
  }
  // paintLabels measures and draws with the painter's font, so the plain one is put back.
  p.setFont(plain);
}

void NodeView::paintLabels(Painter& p, const Designer::Node& n) const {
  // Without a preview the labels stand inside the node, next to its edges; with one they move
  // outside, so as not to cover it.
  const bool  inside = !n.previewShown();
  const Font& f      = p.font();
  p.setBrush(Brush(White));
  const Designer::PortSpan ins = n.inputs();
  for(size_t i = 0; i < ins.size(); ++i) {
    const Designer::Rect r  = n.inputLabelRect(i);
    // A port may have no label, and a string cannot be built from a null pointer.
    const std::string    t  = ins[i].label != nullptr ? ins[i].label : "";
    const Size           ts = f.textSize(t);
    p.drawText(inside ? LabelInset : -LabelInset - ts.w, (ts.h + r.h) / 2 + r.y, t);
  }
  const Designer::PortSpan outs = n.outputs();
  for(size_t i = 0; i < outs.size(); ++i) {
    const Designer::Rect r  = n.outputLabelRect(i);
    const std::string    t  = outs[i].label != nullptr ? outs[i].label : "";
    const Size           ts = f.textSize(t);
    p.drawText(inside ? r.x + r.w - ts.w - LabelInset : r.x + r.w + LabelInset, (ts.h + r.h) / 2 + r.y, t);
  }
}

void NodeView::paintPins(Painter& p, const Designer::Node& n) const {
  const Resources&      res = *Resources::instance();
  const Designer::Point tl  = n.topLeft();
  const auto            pin = [&](const Designer::Rect& r, bool hot) {
    p.setBrush(imageBrush(res.socket, hot ? HotPin : Accent));
    p.drawRect(tl.x + r.x, tl.y + r.y, r.w, r.h);
  };
  const auto hotOutput = [&](size_t i) {
    // The hit's index is -1 when it names no pin, so the comparison is signed. The pin where a
    // wire started stays lit through the drag, even when the mouse has left it.
    return (hover.node == &n && hover.output == int64_t(i)) || (drag.node == &n && drag.output == int64_t(i));
  };
  const auto hotInput = [&](size_t i) {
    return (hover.node == &n && hover.input == int64_t(i)) || (drag.node == &n && drag.input == int64_t(i));
  };
  for(size_t i = 0; i < n.outputs().size(); ++i)
    pin(n.outputPinRect(i), hotOutput(i));
  for(size_t i = 0; i < n.inputs().size(); ++i)
    pin(n.inputPinRect(i), hotInput(i));
}
