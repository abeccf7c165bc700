// What widgets paint, read back as the recorded commands of the vector image.

#include "fontpaths.h"

#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/textureatlas.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/vectorimage.h"
#include "platform/ui/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tempest;

namespace {

// Fills its whole rectangle with its own colour and writes its name at (2, 12).
class Swatch : public Widget {
  public:
    // With a null order the swatch only paints, which suits tests that read the image and don't
    // look at the sequence.
    Swatch(std::string name, float grey, std::vector<std::string>* order = nullptr)
      : name(std::move(name)), grey(grey), order(order) {}

  protected:
    void paintEvent(PaintEvent& e) override {
      if(order)
        order->push_back(name);
      Painter p(e);
      p.setBrush(Brush(Color(grey)));
      // The rectangle starts at (0, 0) because the event's painter already works in the widget's
      // own coordinates.
      p.drawRect(0, 0, w(), h());
      p.drawText(2, 12, name);
    }

  private:
    std::string               name;
    float                     grey;
    std::vector<std::string>* order;
};

// Paints its children first, then a frame over them.
class FramedArea : public Widget {
  public:
    // Unlike in Swatch, order must not be null here: it is written to without a check.
    explicit FramedArea(std::vector<std::string>* order) : order(order) {}

  protected:
    void dispatchPaintEvent(PaintEvent& e) override {
      // The children paint inside this call, so whatever follows it lands on top of them. Moving
      // it below the line would reverse the recorded order.
      paintNested(e);
      order->push_back("frame");
      Painter p(e);
      p.drawLine(0, 0, w(), 0);
    }

  private:
    std::vector<std::string>* order;
};

// Matches the colour exactly, so a test has to pass the same float literal it gave the swatch, and
// each swatch it looks up needs a grey of its own; with duplicates the first one painted wins. The
// pointer leads into the image's own command list, so use it before painting into that image
// again.
const VectorImage::Command* findRect(const VectorImage& img, float grey) {
  for(const auto& c : img.commands())
    if(c.kind == VectorImage::CommandKind::Rect && c.brush.color() == Color(grey))
      return &c;
  return nullptr;
}

struct WindowFixture : ::testing::Test {
    // The swatches set no font themselves, so the one given to the window is what their text is
    // drawn with.
    WindowFixture() : window(200, 100) { window.setFont(Font(ZorvaTest::lightFace())); }

    Window       window;
    VectorImage  image;
    TextureAtlas atlas;
};

}

TEST_F(WindowFixture, ParentsPaintBeforeChildrenInOrderAndHiddenOnesAreSkipped) {
  std::vector<std::string> order;
  auto&                    a  = window.addWidget(new Swatch("a", 0.1f, &order));
  auto&                    a1 = a.addWidget(new Swatch("a1", 0.2f, &order));
  auto&                    a2 = a.addWidget(new Swatch("a2", 0.3f, &order));
  auto&                    b  = window.addWidget(new Swatch("b", 0.4f, &order));
  auto&                    b1 = b.addWidget(new Swatch("b1", 0.5f, &order));
  a.setGeometry(0, 0, 100, 100);
  a1.setGeometry(0, 0, 50, 50);
  a2.setGeometry(50, 0, 50, 50);
  b.setGeometry(100, 0, 100, 100);
  b1.setGeometry(0, 0, 10, 10);
  // The two cases differ: a2 is hidden itself, while b takes its visible child b1 out of the pass
  // with it.
  a2.setVisible(false);
  b.setVisible(false);

  window.dispatchPaintEvent(image, atlas);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "a1"}));
  EXPECT_EQ(image.w(), 200);
  EXPECT_EQ(image.h(), 100);

  // Shown in the opposite order to the tree, b before a2, yet the expected sequence below still
  // follows the tree.
  b.setVisible(true);
  a2.setVisible(true);
  order.clear();
  // The first pass left four commands, two each for a and a1. Were they kept, the count below
  // would be 14 and not 10.
  window.dispatchPaintEvent(image, atlas);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "a1", "a2", "b", "b1"}));
  // The image was cleared first: one rectangle and one text per widget.
  EXPECT_EQ(image.commands().size(), 10u);
}

TEST_F(WindowFixture, WidgetsAreTranslatedToTheirOriginAndClippedToTheirRectangle) {
  auto& outer = window.addWidget(new Swatch("outer", 0.1f));
  auto& inner = outer.addWidget(new Swatch("inner", 0.2f));
  outer.setGeometry(30, 20, 60, 40);
  // Sticks out of its owner on the right and at the bottom.
  inner.setGeometry(40, 30, 50, 50);

  window.dispatchPaintEvent(image, atlas);
  const auto* o = findRect(image, 0.1f);
  const auto* i = findRect(image, 0.2f);
  ASSERT_TRUE(o && i);
  // Points 0 and 2 are opposite corners of the rectangle, here (30, 20) and (30 + 60, 20 + 40).
  EXPECT_EQ(o->points[0], (PointF{30.f, 20.f}));
  EXPECT_EQ(o->points[2], (PointF{90.f, 60.f}));
  EXPECT_EQ(o->clip, (Rect{30, 20, 60, 40}));
  // Origins add up along the tree: 30 + 40 = 70 and 20 + 30 = 50.
  EXPECT_EQ(i->points[0], (PointF{70.f, 50.f}));
  // The recorded points keep the full 50x50 size, reaching past the owner; only the clip and the
  // triangles are cut.
  EXPECT_EQ(i->points[2], (PointF{120.f, 100.f}));
  // The owner ends at (90, 60), which leaves 90 - 70 = 20 by 60 - 50 = 10 of the inner widget.
  EXPECT_EQ(i->clip, (Rect{70, 50, 20, 10}));

  // The triangles were cut to the clip.
  float maxX = 0, maxY = 0;
  // Looks only at this command's own vertices, since the image holds those of all commands in one
  // array.
  for(uint32_t v = i->firstVertex; v < i->firstVertex + i->vertexCount; ++v) {
    maxX = std::max(maxX, image.vertices()[v].x);
    maxY = std::max(maxY, image.vertices()[v].y);
  }
  EXPECT_EQ(maxX, 90.f);
  EXPECT_EQ(maxY, 60.f);
}

TEST_F(WindowFixture, OverlaysPaintAfterTheTree) {
  std::vector<std::string> order;
  window.addWidget(new Swatch("tree", 0.1f, &order)).setGeometry(0, 0, 50, 50);
  auto* overlay = new UiOverlay();
  SystemApi::addOverlay(overlay);
  overlay->addWidget(new Swatch("popup", 0.2f, &order)).setGeometry(10, 10, 20, 20);
  // Added to the window after the popup went into the overlay, so the expected order can't come
  // from the order of insertion.
  window.addWidget(new Swatch("later", 0.3f, &order)).setGeometry(50, 0, 50, 50);

  window.dispatchPaintEvent(image, atlas);
  EXPECT_EQ(order, (std::vector<std::string>{"tree", "later", "popup"}));
}

TEST_F(WindowFixture, AWidgetMayPaintAfterItsChildren) {
  std::vector<std::string> order;
  auto&                    area = window.addWidget(new FramedArea(&order));
  area.setGeometry(0, 0, 100, 100);
  area.addWidget(new Swatch("child", 0.2f, &order)).setGeometry(0, 0, 10, 10);

  window.dispatchPaintEvent(image, atlas);
  EXPECT_EQ(order, (std::vector<std::string>{"child", "frame"}));
  // The frame's line has to be the very last command, which also shows that painting the children
  // added nothing after it.
  EXPECT_EQ(image.commands().back().kind, VectorImage::CommandKind::Line);
}

TEST_F(WindowFixture, PaintingTakesTheRepaintRequest) {
  auto& w = window.addWidget(new Swatch("w", 0.1f));
  window.dispatchPaintEvent(image, atlas);
  EXPECT_FALSE(window.hasRepaintRequest());
  // The request is made on the child but is read from the window, so it has to travel up the tree.
  w.update();
  EXPECT_TRUE(window.hasRepaintRequest());
  window.dispatchPaintEvent(image, atlas);
  EXPECT_FALSE(window.hasRepaintRequest());
}

TEST_F(WindowFixture, TextCommandsCarryTheirFontAndBaseline) {
  auto& w = window.addWidget(new Swatch("Label", 0.1f));
  w.setGeometry(40, 30, 100, 20);
  window.dispatchPaintEvent(image, atlas);

  const VectorImage::Command* text = nullptr;
  // Keeps the last text command found; the single swatch writes just one.
  for(const auto& c : image.commands())
    if(c.kind == VectorImage::CommandKind::Text)
      text = &c;
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "Label");
  EXPECT_EQ(text->font, window.font());
  // The swatch writes at (2, 12) and its origin is (40, 30), which gives (42, 42).
  EXPECT_EQ(text->points[0], (PointF{42.f, 42.f}));
  EXPECT_EQ(text->clip, (Rect{40, 30, 100, 20}));
  // Five glyphs with ink, two triangles each.
  EXPECT_EQ(text->vertexCount, 5u * 6u);
}

TEST(Painter, TransformsMoveWhatFollowsOnly) {
  TextureAtlas atlas;
  VectorImage  image(100, 100);
  Painter      p(image, atlas);
  p.translate(10, 5);
  p.drawRect(0, 0, 4, 4);
  // Holds the translation by (10, 5) alone, so that each later step can start again from it.
  const Transform saved = p.transform();
  // The scale applies to the coordinates before the earlier translation does: (1, 1) becomes (2,
  // 3) and then (12, 8), and the far corner (5, 5) becomes (10, 15) and then (20, 20).
  p.scale(2, 3);
  p.drawRect(1, 1, 4, 4);
  p.setTransform(saved);
  p.rotate(90, 2, 2);
  p.drawRect(0, 0, 4, 2);
  p.setTransform(saved);
  p.drawLine(0, 0, 4, 0);

  const auto& c = image.commands();
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0].points[0], (PointF{10.f, 5.f}));
  EXPECT_EQ(c[1].points[0], (PointF{12.f, 8.f}));
  EXPECT_EQ(c[1].points[2], (PointF{20.f, 20.f}));
  // A quarter turn clockwise about (2, 2): (0, 0) goes to (4, 0), (4, 2) to (2, 4).
  EXPECT_EQ(c[2].points[0], (PointF{14.f, 5.f}));
  // The turned corner (2, 4) is then moved by (10, 5) to (12, 9), so the rotation too happens
  // inside the saved translation.
  EXPECT_EQ(c[2].points[2], (PointF{12.f, 9.f}));
  EXPECT_EQ(c[3].points[0], (PointF{10.f, 5.f}));
  EXPECT_EQ(c[3].points[1], (PointF{14.f, 5.f}));
}

TEST(Painter, TheScissorIsIntersectedWithTheWidgetClip) {
  TextureAtlas atlas;
  VectorImage  image(100, 100);
  PaintEvent   e(image, atlas, Point{20, 20}, Rect{20, 20, 30, 30}, Size{30, 30});
  Painter      p(e);
  // The scissor is given in widget coordinates. Moved by (20, 20) it covers x 30 to 130 and y 15
  // to 35; the widget clip covers 20 to 50 both ways, so x 30 to 50 and y 20 to 35 remain.
  p.setScissor(10, -5, 100, 20);
  p.drawRect(0, 0, 30, 30);
  EXPECT_EQ(image.commands().back().clip, (Rect{30, 20, 20, 15}));
  // Goes back to the widget's clip, not to the whole image.
  p.resetScissor();
  p.drawRect(0, 0, 30, 30);
  EXPECT_EQ(image.commands().back().clip, (Rect{20, 20, 30, 30}));
}

TEST(Painter, ZeroAndNegativeSizesDrawNothing) {
  TextureAtlas atlas;
  VectorImage  image(100, 100);
  Painter      p(image, atlas);
  p.drawRect(0, 0, 0, 10);
  p.drawRect(0, 0, 10, -1);
  p.drawLine(5, 5, 5, 5);
  Font f(ZorvaTest::lightFace());
  f.setPixelSize(0);
  p.setFont(f);
  p.drawText(0, 20, "nothing");
  f.setPixelSize(-4);
  p.setFont(f);
  p.drawText(0, 20, "nothing");
  // Checks the vertices and not the commands, so a recorded command without geometry would still
  // pass.
  EXPECT_TRUE(image.vertices().empty());
}

TEST(Painter, BoxesOfOneSourceShareABatchAcrossClips) {
  TextureAtlas atlas;
  VectorImage  image(100, 100);
  for(int i = 0; i < 3; ++i) {
    // Three neighbouring 10x10 widgets, each with its own origin and clip.
    PaintEvent e(image, atlas, Point{i * 10, 0}, Rect{i * 10, 0, 10, 10}, Size{10, 10});
    Painter    p(e);
    p.setBrush(Brush(Color(0.5f)));
    // Sticks out of the clip by 5 on every side, so the triangles really have to be cut. As the
    // clip is already in the vertices, a change of clip needs no new batch.
    p.drawRect(-5, -5, 20, 20);
  }
  EXPECT_EQ(image.batches().size(), 1u);
  // A different blend mode starts a new batch.
  Painter p(image, atlas);
  // The colour stays the same, so the blend mode is the only part of the brush that differs.
  p.setBrush(Brush(Color(0.5f), BlendMode::NoBlend));
  p.drawRect(0, 0, 5, 5);
  EXPECT_EQ(image.batches().size(), 2u);
}

TEST(Painter, WrappedTextIsOneTextCommandPerLineAligned) {
  TextureAtlas atlas;
  VectorImage  image(300, 300);
  Painter      p(image, atlas);
  Font         f(ZorvaTest::lightFace());
  p.setFont(f);
  const int width = f.textSize("alpha beta").w + 2;
  p.drawText(10, 20, width, 100, "alpha beta gamma", Painter::AlignCenter);
  const auto& c = image.commands();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].text, "alpha beta");
  EXPECT_EQ(c[1].text, "gamma");
  // The y given to drawText is the top of the box, whereas the command records the baseline, one
  // ascent lower; the next line follows a line height below.
  EXPECT_EQ(c[0].points[0].y, float(20 + f.ascent()));
  EXPECT_EQ(c[1].points[0].y, float(20 + f.ascent() + f.lineHeight()));
  EXPECT_EQ(c[0].points[0].x, float(10 + (width - f.textSize("alpha beta").w) / 2));
  EXPECT_EQ(c[1].points[0].x, float(10 + (width - f.textSize("gamma").w) / 2));
}
