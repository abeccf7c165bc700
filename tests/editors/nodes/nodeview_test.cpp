/*
 * Checks how a node view maps, zooms and draws a graph, from pan arithmetic to culling, captions,
 * titles and node previews. Geometry tests query an 800 by 600 view directly; drawing tests record
 * the paint commands and read those back, with a few pixel checks on rendered images. With zero
 * pan and zoom step 0, graph point (0, 0) falls on widget point (400, 300), which explains the 400
 * and 300 in many expectations. The drawing fixture installs its font metrics before a test adds
 * nodes, and a graph is filled before it is handed to the view and painted.
 */
#include "editors/nodes/nodeview.h"

#include "app/foundation/itemcontent.h"
#include "app/foundation/itemstorage.h"
#include "designer/fontnodemetrics.h"
#include "designer/funcnode.h"
#include "designer/nodegraph.h"
#include "designer/texturenode.h"
#include "gpu/gpuexec.h"
#include "gpu/previewset.h"
#include "platform/core/event.h"
#include "platform/ui/utf8.h"
#include "tests/app/itemfixture.h"
#include "tests/ui/widgets/headless.h"
#include "tests/ui/widgets/widgetfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Designer;
using Tempest::VectorImage;

// Evaluated by the compiler, so a changed enumerator value stops the build before the key test can
// run.
static_assert(Tempest::Event::K_1 == 75, "the zoom reset is on the digit 1 key");

// The expected pans and graph points depend on the 800 by 600 size, whose centre is (400, 300).
// The member ui has to stay declared before view, because the initialiser of view calls ui.place.
class ViewGeometry : public ::testing::Test {
  protected:
    ZorvaTest::Headless ui;
    NodeView&           view = ui.place(new NodeView(), 0, 0, 800, 600);
};

TEST_F(ViewGeometry, ZoomingKeepsThePointUnderThePointerAndMapsInFloat) {
  // At zoom 1 the corner shows graph point (-400, -300). At 1.1 that point lies 440 and 330 pixels
  // from the centre, so the pan must become (40, 30) to hold it in the corner.
  view.zoomAt(1, Tempest::Point(0, 0));
  EXPECT_EQ(view.pan(), Tempest::Point(40, 30));
  // -440 / 1.1 is -399.99999... in double, -400 in float.
  EXPECT_EQ(view.mapToGraph(Tempest::Point(0, 0)), (Designer::Point{-400, -300}));
}

TEST_F(ViewGeometry, TheZoomStopsAtTenStepsEitherWay) {
  // Both passes use the same view: the second starts at step 10 and has to travel twenty steps
  // down to -10.
  for(const int sign : {1, -1}) {
    SCOPED_TRACE(sign);
    view.zoomAt(10 * sign, Tempest::Point(400, 300));
    // The power is taken in double and narrowed once. The comparison with zoom() is exact, so a
    // zoom built up by repeated float multiplication could miss it by a rounding error.
    const float limit = float(std::pow(1.1, 10 * sign));
    EXPECT_EQ(view.zoomStep(), 10 * sign);
    EXPECT_EQ(view.zoom(), limit);
    // Kept to show that a zoom request beyond the limit leaves the pan alone too. Both later
    // requests use other pointer positions, so recomputing the pan for them would show up here.
    const Tempest::Point pan = view.pan();
    view.zoomAt(11 * sign, Tempest::Point(100, 50));
    view.zoomAt(view.zoomStep() + sign, Tempest::Point(700, 500));
    EXPECT_EQ(view.zoomStep(), 10 * sign);
    EXPECT_EQ(view.zoom(), limit);
    EXPECT_EQ(view.pan(), pan);
  }
}

TEST_F(ViewGeometry, TheDigitOneKeyResetsTheZoomAboutTheCentre) {
  view.setPan(Tempest::Point(-37, 12));
  view.zoomAt(4, Tempest::Point(120, 90));
  // The odd pan and the off-centre zoom make sure the centre is no longer graph point (0, 0);
  // otherwise a reset that simply cleared the pan would pass as well.
  const Designer::Point centre = view.mapToGraph(Tempest::Point(400, 300));
  // The key goes through the input driver rather than straight to the view, so the view needs the
  // focus to receive it.
  view.setFocus(true);
  ui.input.key(Tempest::Event::K_1);
  EXPECT_EQ(view.zoomStep(), 0);
  EXPECT_EQ(view.zoom(), 1.f);
  const Designer::Point after = view.mapToGraph(Tempest::Point(400, 300));
  // One graph unit of slack allows for the rounding to whole pixels and whole units on the way
  // through the pan.
  EXPECT_LE(std::abs(after.x - centre.x), 1);
  EXPECT_LE(std::abs(after.y - centre.y), 1);
}

TEST_F(ViewGeometry, TheCaptionNamesTheKindOfGraph) {
  struct Case {
      std::vector<NodeKind> outputs;
      const char*           caption;
  };
  // The last row holds two kinds of output and fixes their precedence: a mask output decides the
  // caption even when a return node is present.
  const Case cases[] = {
      {{NodeKind::PbrOut}, "MATERIAL"},
      {{NodeKind::Return}, "FUNCTION"},
      {{NodeKind::MaskOut}, "MASK"},
      {{NodeKind::MaskOut, NodeKind::Return}, "MASK"},
  };
  for(const Case& c : cases) {
    NodeGraph g;
    // Leaves the graph with just the outputs of the case, whatever a new graph holds.
    g.nodes.clear();
    for(NodeKind k : c.outputs)
      g.addNode(Node::createByKind(k));
    EXPECT_EQ(NodeView::caption(&g), c.caption);
  }
  EXPECT_EQ(NodeView::caption(nullptr), "");
}

// The view drawn with the application's resources on the test device.
class ViewPainting : public ZorvaTest::WidgetTest {
  protected:
    // A skip in the base class does not end this method, so it is tested for before the resources
    // are used. The metrics are installed before the tests create nodes, whose sizes are compared
    // with exact numbers.
    void SetUp() override {
      WidgetTest::SetUp();
      if(IsSkipped())
        return;
      metrics = std::make_unique<FontNodeMetrics>(res->font);
      NodeMetrics::install(metrics.get());
      window = std::make_unique<Tempest::Window>(800, 600);
      view   = &window->addWidget(new NodeView());
      view->setGeometry(0, 0, 800, 600);
      graph.nodes.clear();
    }
    // The window goes first, while the metrics are still installed. The global pointer is then
    // cleared before the fixture's own members, the metrics among them, are destroyed.
    void TearDown() override {
      window.reset();
      NodeMetrics::install(nullptr);
      WidgetTest::TearDown();
    }

    // Takes the node's centre in graph units. The reference is taken before the pointer is moved
    // into the graph, and stays valid because the move hands over ownership without relocating the
    // node.
    Node& add(NodeKind kind, int x, int y) {
      auto n    = Node::createByKind(kind);
      n->x      = x;
      n->y      = y;
      Node& ref = *n;
      graph.addNode(std::move(n));
      return ref;
    }

    // Records the window's paint commands without rendering them, so tests can examine rectangles,
    // fonts and brushes one by one.
    VectorImage paint() {
      VectorImage image;
      window->dispatchPaintEvent(image, *atlas);
      return image;
    }

    // Texture alone is not enough to recognise a body, since the title bar is drawn with the same
    // one; the dark colour tells them apart.
    bool isNodeBody(const VectorImage::Command& c) const {
      return c.kind == VectorImage::CommandKind::Rect && c.brush.texture() == res->rect &&
             c.brush.color() == Tempest::Color(0.08f, 0.08f, 0.08f, 1.f);
    }
    size_t count(const VectorImage& img, VectorImage::CommandKind kind) const {
      return size_t(
          std::count_if(img.commands().begin(), img.commands().end(), [&](const auto& c) { return c.kind == kind; }));
    }
    // The result points into the commands of img, so the image must outlive it.
    std::vector<const VectorImage::Command*> texts(const VectorImage& img, const std::string& text) const {
      std::vector<const VectorImage::Command*> out;
      for(const auto& c : img.commands())
        if(c.kind == VectorImage::CommandKind::Text && c.text == text)
          out.push_back(&c);
      return out;
    }

    std::unique_ptr<FontNodeMetrics> metrics;
    std::unique_ptr<Tempest::Window> window;
    NodeView*                        view = nullptr;
    NodeGraph                        graph;
};

TEST_F(ViewPainting, ASmallGraphLooksRight) {
  Node& noise = add(NodeKind::Perlin, -220, -40);
  Node& lev   = add(NodeKind::Levels, -40, 20);
  Node& out   = add(NodeKind::PbrOut, 180, 0);
  add(NodeKind::Vec1, -230, 140);
  ASSERT_TRUE(graph.addConnection(&noise, 0, &lev, 0));
  ASSERT_TRUE(graph.addConnection(&lev, 0, &out, 0));
  lev.selected  = 1;
  graph.current = &out;
  Frame f;
  f.name = "Noise";
  f.x = -300, f.y = -150, f.w = 180, f.h = 330;
  graph.frames.push_back(f);
  view->setGraph(&graph, nullptr);
  NodeView::GraphHit hover;
  hover.node  = &out;
  hover.input = 1;
  view->setHover(hover);

  // The probe below is graph point (-290, 160). The frame spans x -300 to -120 and y -150 to 180,
  // so the probe lies 10 units inside its left edge and 20 above its bottom.
  const Tempest::Pixmap p = renderWindow(*window, "nodeview_graph");
  // The accent of the selected node's highlight, and the frame's blue.
  const ZorvaTest::Rgba frameBlue = px(p, 400 - 290, 300 + 160);
  EXPECT_LT(frameBlue[0], 40);
  EXPECT_GT(frameBlue[2], 60);

  view->zoomAt(10, Tempest::Point(400, 300));
  renderWindow(*window, "nodeview_graph_zoomed");
}

TEST_F(ViewPainting, WithoutAGraphOnlyTheGridIsDrawn) {
  const VectorImage img = paint();
  ASSERT_EQ(img.commands().size(), 1u);
  EXPECT_EQ(img.commands()[0].brush.texture(), res->grid);
}

// The grid is the first command painted, and its origin must lie in [-tw, 0) by [-th, 0) while
// staying a whole number of tiles from the pan. A pan of -3 * tw - 1 therefore gives x = -1, and a
// pan of 0 gives a full tile, -th, not 0.
TEST_F(ViewPainting, TheGridCoversTheViewForAnyPan) {
  const int tw = int(res->grid.w()), th = int(res->grid.h());
  for(const Tempest::Point pan :
      {Tempest::Point(-37, -5), Tempest::Point(-3 * tw - 1, 2 * th + 3), Tempest::Point(5, 0)}) {
    SCOPED_TRACE(std::to_string(pan.x) + ", " + std::to_string(pan.y));
    view->setPan(pan);
    const Tempest::Rect r = ZorvaTest::rectOf(paint().commands()[0]);
    EXPECT_GE(r.x, -tw);
    EXPECT_LT(r.x, 0);
    EXPECT_GE(r.y, -th);
    EXPECT_LT(r.y, 0);
    // The tiles stay with the pan.
    EXPECT_EQ(((r.x - pan.x) % tw + tw) % tw, 0);
    // The remainder in C++ takes the sign of the dividend, so a tile is added and the remainder
    // taken again before comparing with zero.
    EXPECT_EQ(((r.y - pan.y) % th + th) % th, 0);
    EXPECT_GE(r.x + r.w, 800);
    EXPECT_GE(r.y + r.h, 600);
  }
}

TEST_F(ViewPainting, OnlyNodesAndShadowsAreCulledWithATenUnitMargin) {
  // The view shows x from -400 to 400; with the margin, up to 410.
  Node& edge   = add(NodeKind::Levels, 410 + 50 - 5, 0); // 5 units inside the margin
  // A node's x is its centre and the width is 100, so this one starts at 461 - 50 = 411, one unit
  // past the margin, while the other starts at 405 and is drawn.
  Node& beyond = add(NodeKind::Levels, 410 + 50 + 1, 0);
  ASSERT_EQ(edge.size().w, 100);
  ASSERT_TRUE(graph.addConnection(&edge, 0, &beyond, 0));
  Frame far;
  far.x = 5000, far.y = 5000, far.w = 10, far.h = 10;
  graph.frames.push_back(far);
  view->setGraph(&graph, nullptr);

  const VectorImage img = paint();
  std::vector<int>  bodies;
  for(const auto& c : img.commands())
    if(isNodeBody(c))
      bodies.push_back(ZorvaTest::rectOf(c).x);
  // Nine slices of the one node drawn, its left column at widget x 805.
  EXPECT_EQ(bodies.size(), 9u);
  EXPECT_EQ(*std::min_element(bodies.begin(), bodies.end()), 400 + 405);
  // One end of this link belongs to the node that was left out, yet the line still has to appear.
  EXPECT_EQ(count(img, VectorImage::CommandKind::Line), 1u) << "links are never culled";
  const bool farFrame = std::any_of(img.commands().begin(), img.commands().end(), [](const auto& c) {
    return c.kind == VectorImage::CommandKind::Rect && ZorvaTest::rectOf(c).x == 400 + 5000;
  });
  EXPECT_TRUE(farFrame) << "frames are never culled";
}

// Of four connections, two join existing slots and are drawn. The other two are put straight into
// the list, so the painting code itself has to check node indices and slot numbers before it looks
// anything up.
TEST_F(ViewPainting, OnlyLinksBetweenExistingSlotsAreDrawnAndCyclesAreHarmless) {
  Node& a = add(NodeKind::Levels, -150, 0);
  Node& b = add(NodeKind::Levels, 150, 0);
  ASSERT_TRUE(graph.addConnection(&a, 0, &b, 0));
  ASSERT_TRUE(graph.addConnection(&b, 0, &a, 0)); // a cycle: drawn like any link
  Connection stale;
  stale.producer = 0;
  stale.consumer = 1;
  stale.consSlot = a.inputs().size() + 2; // a slot the consumer no longer has
  graph.connections.push_back(stale);
  Connection dangling;
  dangling.producer = 7; // no such node
  dangling.consumer = 0;
  graph.connections.push_back(dangling);
  view->setGraph(&graph, nullptr);
  EXPECT_EQ(count(paint(), VectorImage::CommandKind::Line), 2u);
}

TEST_F(ViewPainting, TheCaptionSitsAtTheBottomRight) {
  add(NodeKind::MaskOut, 0, 0);
  add(NodeKind::Return, 200, 0);
  view->setGraph(&graph, nullptr);
  const VectorImage img = paint();
  ASSERT_EQ(texts(img, "MASK").size(), 1u);
  // The vector returned by texts ends with this statement, but the reference stays good because
  // the command itself lives in img.
  const auto& c = *texts(img, "MASK")[0];
  EXPECT_EQ(c.font.pixelSize(), 30.f);
  // The text starts its own width plus 20 pixels from the right edge, so its end keeps a margin of
  // 20 whatever the font measures.
  EXPECT_EQ(int(c.points[0].x), 800 - c.font.textSize("MASK").w - 20);
  EXPECT_EQ(int(c.points[0].y), 600 - 20);
}

TEST_F(ViewPainting, NineSliceCornersTakeTheSmallestHalf) {
  const int iw = int(res->rect.w()), ih = int(res->rect.h());
  struct Case {
      int w, h, corner;
  };
  // The corner is the smallest of half the panel's width, half its height and half of either
  // texture side: 10 / 2 = 5, then 6 / 2 = 3, and for the large panel the texture decides.
  const Case cases[] = {
      {10, 400, 5},
      {400, 6, 3},
      {400, 400, std::min(iw, ih) / 2},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    Recording r(500, 500);
    r.painter.setBrush(Tempest::Brush(res->rect));
    paintNineSlice(r.painter, 20, 30, c.w, c.h);
    ASSERT_FALSE(r.commands().empty());
    EXPECT_EQ(ZorvaTest::rectOf(r.commands()[0]), (Tempest::Rect{20, 30, c.corner, c.corner}));
    // Together the slices cover the panel exactly.
    int area = 0;
    // Summing areas exposes gaps and overlaps alike, including in the 10 wide panel, where two
    // corners of 5 leave no width for the middle column.
    for(const auto& cmd : r.commands())
      area += ZorvaTest::rectOf(cmd).w * ZorvaTest::rectOf(cmd).h;
    EXPECT_EQ(area, c.w * c.h);
  }
}

// Glyphs that fit the rule of the title bar: from x = 8, each glyph's right edge within w.
size_t fittingGlyphs(std::string_view text, const Tempest::Font& bold, int w) {
  int    x = 8;
  size_t n = 0;
  for(size_t pos = 0; pos < text.size(); ++n) {
    // decodeUtf8 moves pos past the code point it reads, so n counts glyphs and not bytes.
    const Tempest::Font::Letter g = bold.letterGeometry(Tempest::decodeUtf8(text, pos));
    if(x + g.left + g.width > w)
      return n;
    x += g.advance;
  }
  return n;
}

TEST_F(ViewPainting, TitlesAreShortenedByGlyphs) {
  // Titles are measured in bold, whose glyph widths may differ from the regular face, so the
  // expected count uses the same variant.
  Tempest::Font bold = res->font;
  bold.setBold(true);
  const std::string ascii = "Anisotropic noise generator";
  std::string       accented;
  for(int i = 0; i < 30; ++i)
    accented += "\xc3\xa9"; // é
  std::string wide;
  for(int i = 0; i < 40; ++i)
    wide += "\xe6\xbc\xa2"; // a 3-byte ideograph

  EXPECT_EQ(NodeView::shortTitle("Levels", bold, 100), "Levels");
  for(const std::string& title : {ascii, accented, wide}) {
    SCOPED_TRACE(title);
    const size_t      n      = fittingGlyphs(title, bold, 100);
    const std::string short_ = NodeView::shortTitle(title, bold, 100);
    // The shortened form gives up three fitting glyphs for the dots. With three or fewer there
    // would be nothing left to show, and the unsigned n - 3 below could wrap.
    ASSERT_GT(n, 3u);
    ASSERT_GE(short_.size(), 3u);
    EXPECT_EQ(short_.substr(short_.size() - 3), "...");
    const std::string kept = short_.substr(0, short_.size() - 3);
    EXPECT_EQ(title.compare(0, kept.size(), kept), 0);
    // Walks the kept part by code point. A cut by bytes could split the two bytes of an accented
    // letter or the three of an ideograph, which decoding reports as the replacement character.
    size_t glyphs = 0;
    for(size_t pos = 0; pos < kept.size(); ++glyphs)
      EXPECT_NE(Tempest::decodeUtf8(kept, pos), Tempest::ReplacementCharacter) << "cut inside a code point";
    EXPECT_EQ(glyphs, n - 3);
  }
  // Three glyphs or fewer fit: no dots, the drawing cuts at the edge.
  const int narrow = 8 + bold.letterGeometry(U'W').advance * 2 + 2;
  ASSERT_LE(fittingGlyphs("WWWWWW", bold, narrow), 3u);
  EXPECT_EQ(NodeView::shortTitle("WWWWWW", bold, narrow), "WWWWWW");
}

TEST_F(ViewPainting, TitlesAreRasterisedAtTheZoomedSizeAndCutAtTheEdge) {
  Node& n = add(NodeKind::Perlin, 0, 0);
  view->setGraph(&graph, nullptr);
  view->zoomAt(10, Tempest::Point(400, 300));
  const VectorImage img  = paint();
  const std::string full = n.title();
  // The title may be spread over several text commands, so their texts are joined in drawing
  // order.
  std::string       drawn;
  for(const auto& c : img.commands())
    if(c.kind == VectorImage::CommandKind::Text && c.font.isBold()) {
      EXPECT_FLOAT_EQ(c.font.pixelSize(), res->font.pixelSize() * view->zoom());
      drawn += c.text;
    }
  Tempest::Font bold = res->font;
  bold.setBold(true);
  // The expected title is shortened with the unzoomed font and the node's graph width, because
  // zooming must not change which glyphs are chosen. Comparing three characters leaves open where
  // the drawing is cut.
  EXPECT_EQ(drawn.substr(0, 3), NodeView::shortTitle(full, bold, n.size().w).substr(0, 3));
  EXPECT_FALSE(drawn.empty());
}

TEST_F(ViewPainting, PortLabelsOfThumbnailNodesShowOutsideOnlyWhileHovered) {
  Node& lev = add(NodeKind::Levels, 0, 0);
  Node& out = add(NodeKind::PbrOut, 300, 0); // no thumbnail: labels inside, always
  ASSERT_TRUE(lev.previewShown());
  ASSERT_FALSE(out.previewShown());
  const std::string levIn = lev.inputs()[0].label, outIn = out.inputs()[0].label;
  view->setGraph(&graph, nullptr);

  const VectorImage plain = paint();
  EXPECT_TRUE(texts(plain, levIn).empty());
  const auto inside = texts(plain, outIn);
  ASSERT_FALSE(inside.empty());
  // At zoom 1 with no pan, adding the centre offset of 400 turns a graph x into a widget x; the
  // label starts 8 units inside the node's left edge.
  EXPECT_EQ(int(inside[0]->points[0].x), 400 + out.topLeft().x + 8);

  NodeView::GraphHit h;
  h.node = &lev;
  view->setHover(h);
  const VectorImage hovered = paint();
  const auto        outside = texts(hovered, levIn);
  ASSERT_EQ(outside.size(), 1u);
  EXPECT_LT(int(outside[0]->points[0].x), 400 + lev.topLeft().x);
}

// Previews are found by the node's address. Both nodes get a cell, but the one without a thumbnail
// must draw nothing, hence the single command expected.
TEST_F(ViewPainting, ANodeDrawsItsPreviewCell) {
  Node&                      lev = add(NodeKind::Levels, 0, 0);
  Node&                      pbr = add(NodeKind::PbrOut, 0, 0); // no thumbnail flag
  GpuExec                    exec(*res);
  PreviewSet                 previews(dev(), 2);
  const std::vector<uint8_t> red = {255, 0, 0, 255}, green = {0, 255, 0, 255};
  auto                       solid = [&](const std::vector<uint8_t>& px) {
    std::vector<uint8_t> all;
    for(int i = 0; i < 16; ++i)
      all.insert(all.end(), px.begin(), px.end());
    return dev().texture(Tempest::TextureFormat::RGBA8, 4, 4, all.data());
  };
  // Takes up the first cell, so that a node which always drew cell 0 would fail the source checks
  // below.
  previews.add(exec, 1, solid(green)); // cell 0: some other node
  previews.add(exec, uint64_t(reinterpret_cast<uintptr_t>(&lev)), solid(red));
  previews.add(exec, uint64_t(reinterpret_cast<uintptr_t>(&pbr)), solid(green));

  Recording r(300, 300);
  r.painter.translate(50, 10);
  lev.paintPreview(r.painter, previews);
  pbr.paintPreview(r.painter, previews);
  ASSERT_EQ(r.commands().size(), 1u);
  const auto& c  = r.commands()[0];
  const Size  s  = lev.size();
  // The title bar takes 22 units and the 100 unit preview is centred in what remains: a node 142
  // high would give (142 - 22 - 100) / 2 + 22 = 32.
  const int   y0 = (s.h - 22 - 100) / 2 + 22;
  EXPECT_EQ(ZorvaTest::rectOf(c), (Tempest::Rect{50, 10 + y0, 100, 100}));
  const PreviewSet::Cell cell = previews.find(uint64_t(reinterpret_cast<uintptr_t>(&lev)));
  EXPECT_EQ(c.source0.x, float(cell.x));
  EXPECT_EQ(c.source1.x, float(cell.x + cell.width));

  const Tempest::Pixmap p = render(r.image, {0.f, 0.f, 1.f, 1.f});
  keep(p, "node_preview");
  // The three probes lie in the middle of the preview, two pixels above it and two below it. The
  // blue ones show the clear colour, so nothing was drawn there.
  EXPECT_EQ(px(p, 100, 10 + y0 + 50), (ZorvaTest::Rgba{255, 0, 0, 255}));
  EXPECT_EQ(px(p, 100, 10 + y0 - 2), (ZorvaTest::Rgba{0, 0, 255, 255}));
  EXPECT_EQ(px(p, 100, 10 + y0 + 102), (ZorvaTest::Rgba{0, 0, 255, 255}));
}

TEST_F(ViewPainting, ATextureNodeShowsItsImageOnceLoaded) {
  const ItemFixture::TestProject project({"images/a.png"});
  const ProjectItem              image = project.item("images/a.png");
  // The node is created before its image arrives, so it has to consult the item's storage when it
  // paints rather than keep what it found at construction.
  TextureNode                    node(image);
  {
    Recording r(300, 300);
    node.paintPreview(r.painter, PreviewSet());
    EXPECT_TRUE(r.commands().empty()) << "nothing while the image is not loaded";
  }
  std::vector<uint8_t> red;
  for(int i = 0; i < 8 * 4; ++i)
    red.insert(red.end(), {255, 0, 0, 255});
  ItemContent loaded;
  loaded.image = ContentPtr<Tempest::Texture2d>::make(dev().texture(Tempest::TextureFormat::RGBA8, 8, 4, red.data()));
  image.storageRef().applyImage(std::move(loaded), image.storageRef().lastWriteTime());

  Recording r(300, 300);
  node.paintPreview(r.painter, PreviewSet());
  ASSERT_EQ(r.commands().size(), 1u);
  // The 8 by 4 image is stretched to the 100 by 100 square under the title bar, and the source
  // corner (8, 4) shows that the whole image is used.
  EXPECT_EQ(ZorvaTest::rectOf(r.commands()[0]), (Tempest::Rect{0, 22, 100, 100}));
  EXPECT_EQ(r.commands()[0].source1.x, 8.f);
  EXPECT_EQ(r.commands()[0].source1.y, 4.f);
  const Tempest::Pixmap p = render(r.image);
  EXPECT_EQ(px(p, 50, 70), (ZorvaTest::Rgba{255, 0, 0, 255}));
}

}

namespace {

// A call into a graph that calls itself through others can never run: once the compile of the
// callee's current revision has failed for that, the call's title bar turns from the accent to
// red, and back once the callee changes.
TEST_F(ViewPainting, ACallIntoGraphsThatCallEachOtherShowsTheFailure) {
  const ItemFixture::TestProject project({}, {{"nodes/a.nfn", "{}"}});
  const ProjectItem              callee = project.item("nodes/a.nfn");
  auto                           call   = std::make_unique<FuncNode>(callee);
  call->x                               = 0;
  call->y                               = 0;
  graph.addNode(std::move(call));
  view->setGraph(&graph, nullptr);
  // Returns the colour of the first rectangle that shares the body's texture but not its dark
  // colour. The transparent fallback differs from the accent, so a missing bar fails the first
  // check instead of passing unnoticed.
  const auto titleBarColour = [&] {
    const VectorImage img = paint();
    for(const auto& c : img.commands())
      if(c.kind == VectorImage::CommandKind::Rect && c.brush.texture() == res->rect &&
         c.brush.color() != Tempest::Color(0.08f, 0.08f, 0.08f, 1.f))
        return c.brush.color();
    return Tempest::Color(0, 0, 0, 0);
  };
  const Tempest::Color accent(0.9f, 0.35f, 0.07f, 1.f);
  EXPECT_EQ(titleBarColour(), accent);

  ItemStorage& s = callee.storageRef();
  ItemContent  failed;
  // The failure is recorded for one particular revision of the callee, and the result is applied
  // under that same revision.
  failed.callCycleRevision = s.revision();
  s.applyBytecode(std::move(failed), s.revision());
  ASSERT_TRUE(s.inCallCycle());
  EXPECT_NE(titleBarColour(), accent);
  const Tempest::Pixmap p     = renderWindow(*window, "nodeview_call_cycle");
  // The node is centred on (400, 300), so its top edge is half its height above 300, and ten
  // pixels further down lies within the title bar.
  const ZorvaTest::Rgba title = px(p, 400, 300 - graph.nodes[0]->size().h / 2 + 10);
  EXPECT_GT(title[0], 150);
  EXPECT_LT(title[1], 60);

  // No new result is delivered here: moving the revision on is enough to make the recorded failure
  // out of date.
  s.bumpRevision();
  EXPECT_EQ(titleBarColour(), accent) << "the callee changed: its next compile decides";
}

}
