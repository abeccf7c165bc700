// The paint canvas on the test device: input sequences through the real dispatcher, the
// recorder drawing real dabs, the UV overlays, the brush cursor, drops, and a picture of the
// UV canvas with a stroke kept in the render folder.

#include "tests/editors/paint/recordingtargets.h"
#include "tests/ui/widgets/viewfixture.h"

#include "app/settings.h"
#include "app/workspace.h"
#include "editors/paint/brushcursor.h"
#include "editors/paint/brushstroketargets.h"
#include "editors/paint/canvas3d.h"
#include "editors/paint/uvoverlay.h"
#include "gpu/channelset.h"
#include "paint/paintmesh.h"
#include "platform/ui/inputdriver.h"
#include "ui/widgets/projectitemview.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Tempest;
using ZorvaTest::DrawCall;
using ZorvaTest::MeshPart;
using ZorvaTest::RecordingTargets;

namespace {

// The size makeCanvas uses by default. The pointer positions below and the sizes passed to uvHit
// are derived from it, so they change together.
constexpr int CanvasW = 200;
constexpr int CanvasH = 200;

// Counts what a real target set is asked, then draws for real.
class CountingTargets : public RecordingTargets {
  public:
    // The base gets the real tile count, so a recorder walks the same tiles as it would without
    // the counting.
    explicit CountingTargets(BrushStrokeTargets& real) : RecordingTargets(real.tileCount()), real(real) {}
    // Passed on without a record, so preparing a stroke does not show up in the calls that tests
    // compare.
    void prepare(const Paint::Stroke& s) override { real.prepare(s); }
    // Each clear and draw is noted in the base first and then carried out on the real target,
    // which lets a test check both the calls and the pixels.
    void clear(size_t tile) override {
      RecordingTargets::clear(tile);
      real.clear(tile);
    }
    void draw(size_t tile, const Paint::Stroke& s, size_t first) override {
      RecordingTargets::draw(tile, s, first);
      real.draw(tile, s, first);
    }

  private:
    BrushStrokeTargets& real;
};

// Holds what a canvas needs around it: settings, window, input, mesh and lent targets. Tests call
// makeCanvas once SetUp is through, then send input and compare the log, the finished strokes or
// the pixels.
class CanvasTest : public ZorvaTest::ViewTest {
  public:
    void SetUp() override {
      ViewTest::SetUp();
      if(IsSkipped())
        return;
      // Created before any canvas, because a canvas takes its rendering settings when it is made.
      // The file lies in the test's own folder.
      settings = std::make_unique<Settings>(dir / "settings.json");
      window   = std::make_unique<Window>(400, 300);
      input    = std::make_unique<InputDriver>(*window, &clock);
    }
    void TearDown() override {
      // Taken down from user to used: the input driver refers to the window, and the window's
      // canvas points at the paint mesh, so the mesh may go only after the window.
      input.reset();
      window.reset();
      paintMesh.reset();
      ws.reset();
      settings.reset();
      ViewTest::TearDown();
    }

    // A canvas at the window's top left with a paint mesh of the parts (one chunk each) and,
    // unless `lend` is false, one 64 x 64 stroke target per tile of set 0.
    Canvas3d& makeCanvas(const std::vector<MeshPart>& parts, bool lend = true, int w = CanvasW, int h = CanvasH) {
      // The window owns the canvas; the member is a plain pointer that becomes invalid with the
      // window. A second call adds another canvas and appends further targets, so a test that
      // calls this repeatedly has to clear up in between.
      canvas = &window->addWidget(new Canvas3d());
      canvas->setGeometry(0, 0, w, h);
      canvas->imageTexture = [this](uint32_t) { return res->fallbackWhite; };
      if(!parts.empty()) {
        paintMesh = std::make_unique<Paint::PaintMesh>(ZorvaTest::makeMesh(dev(), parts));
        canvas->setMesh(paintMesh.get());
      }
      canvas->setTextureSet(0);
      if(lend && paintMesh) {
        // Transparent, as the editor lends them.
        BrushExec clearing(*res);
        // The list is filled completely before it is lent below, because growing it can move the
        // targets already in it.
        for(size_t i = 0; i < paintMesh->mesh.materials[0].tiles.size(); ++i)
          clearing.clear(targets.emplace_back(dev(), TextureFormat::RGBA8, 64, 64), {0, 0, 0, 0});
        canvas->setStrokeTargets(targets);
      }
      // Signals become words in the order they arrive, with a size where there is one: "finished
      // 3" is a stroke of three points, "fill 1" a fill of one region.
      canvas->onStrokeStarted.connect([this] { log.push_back("started"); });
      canvas->onStrokeProgress.connect([this] { log.push_back("progress"); });
      canvas->onStrokeFinished.connect([this](const Paint::Stroke& s) {
        log.push_back("finished " + std::to_string(s.points.size()));
        finished.push_back(s);
      });
      canvas->onFillFinished.connect([this](const Paint::Stroke& s) {
        log.push_back("fill " + std::to_string(s.regions.size()));
        fills.push_back(s);
      });
      return *canvas;
    }

    // The brush is set as a whole record, so the current one is read first to keep its other
    // fields.
    void setTool(uint8_t tool) {
      BrushSettings b = canvas->brush();
      b.tool          = tool;
      canvas->setBrush(b);
    }

    // The events since the last call, and forgets them.
    std::vector<std::string> takeLog() { return std::exchange(log, {}); }

    // Fails with an exception if the tile has no target, for instance on a canvas made without
    // lending.
    std::vector<std::array<float, 4>> targetPixels(size_t tile) { return pixels(targets.at(tile).attachment()); }

    std::unique_ptr<Settings>         settings;
    std::unique_ptr<Workspace>        ws;
    std::unique_ptr<Window>           window;
    std::unique_ptr<InputDriver>      input;
    std::unique_ptr<Paint::PaintMesh> paintMesh;
    std::vector<RenderTarget>         targets;
    Canvas3d*                         canvas = nullptr;
    std::vector<std::string>          log;
    std::vector<Paint::Stroke>        finished;
    std::vector<Paint::Stroke>        fills;
};

// A recorder drawing into the canvas's targets with a real BrushExec, every call counted.
struct RealRecorder {
    // Members are initialised in the order declared here: real refers to exec and the two lists,
    // and counted refers to real. Moving one of them up would pass on objects that do not exist
    // yet.
    BrushExec exec;
    // What the drawings changed and inked since the targets were last cleared, per tile.
    std::vector<GpuExec::Rect> changed, inked;
    StrokeRecorder             rec;
    BrushStrokeTargets         real;
    CountingTargets            counted;
    MeshPicker::Hit            hit;

    // Takes one rectangle per target for each list, so makeCanvas must have been called with a
    // mesh and lent targets before.
    RealRecorder(CanvasTest& t, const BrushSettings& brush)
      : exec(*Resources::instance()), changed(t.targets.size()), inked(t.targets.size()),
        real(exec, t.paintMesh->mesh, 0, t.targets, t.canvas->imageTexture, changed, inked), counted(real) {
      // The stroke is opened at once, so that add() has only points to deliver.
      rec.press(brush, 0, true);
      hit.hit = true;
    }
    // Feeds one point with z = 0 into the recorder. With replace the newest point moves instead of
    // a new one being added; force accepts a point that would otherwise be dropped as a repeat.
    // The result is false for such a dropped repeat.
    bool add(float x, float y, bool replace = false, bool force = false) {
      hit.position = Vec3{x, y, 0};
      return rec.addPoint(hit, true, replace, force, directional, FrameAxes::fixed(), counted);
    }
    bool directional = false;
};

// The pixels (100, 100), (120, 100) and (140, 110), far enough apart to count as separate points
// and all inside the canvas.
const Point Centre{CanvasW / 2, CanvasH / 2};
const Point Right{CanvasW / 2 + 20, CanvasH / 2};
const Point Far{CanvasW / 2 + 40, CanvasH / 2 + 10};

}

TEST_F(CanvasTest, InputSequencesDriveTheStrokeStateMachine) {
  struct Case {
      std::string                       name;
      std::function<void(CanvasTest&)>  setup;
      std::function<void(InputDriver&)> script;
      std::vector<std::string>          events;
      // Whether the stroke must still be open after the script. The events above are the complete
      // log in order, so an extra signal fails as much as a lost one.
      bool                              painting = false;
  };
  using D                          = InputDriver;
  const auto              noSetup  = [](CanvasTest&) {};
  const auto              fillTool = [](CanvasTest& t) { t.setTool(BrushSettings::Fill); };
  const std::vector<Case> cases    = {
         {"a click records one point", noSetup, [](D& d) { d.click(Centre); }, {"started", "progress", "finished 1"}},
         {"fill: the press emits nothing", fillTool, [](D& d) { d.press(Centre); }, {}, true},
         {"fill: the release emits in order",
          fillTool,
          [](D& d) { d.click(Centre); },
          {"started", "fill 1", "finished 0"}},
         {"fill: a drag records no points",
          fillTool,
          [](D& d) {
         // The moves leave no trace: the fill reports its one region on release, and the stroke
         // that follows is finished with zero points.
         d.press(Centre);
         d.move(Right);
         d.move(Far);
         d.release(Far);
       },
          {"started", "fill 1", "finished 0"}},
         {"shift keeps the stroke open",
          noSetup,
          [](D& d) {
         d.press(Centre);
         d.release(Centre, ButtonLeft, Event::M_Shift);
         d.press(Right, ButtonLeft, Event::M_Shift); // ignored: the stroke is still open
         d.move(Far, Event::M_Shift);
         d.release(Far, ButtonLeft, Event::M_Shift);
       },
          // The first point, the point fixed when the modifier came, the dragged one.
          {"started", "progress", "progress", "progress"},
          true},
         {"a line key while the button is down appends points",
          noSetup,
          [](D& d) {
         d.press(Centre);
         d.key(Event::K_LShift); // down: a forced point, up: another
         d.release(Centre);
       },
          {"started", "progress", "progress", "progress", "finished 3"}},
         {"a right release keeps the stroke",
          noSetup,
          [](D& d) {
         // The left button stays down throughout, so the right one must neither add a point nor
         // end the stroke.
         d.press(Centre);
         d.press(Centre, ButtonRight);
         d.release(Centre, ButtonRight);
       },
          {"started", "progress"},
          true},
         {"other keys leave the modifier alone",
          noSetup,
          [](D& d) {
         // An ordinary key adds no forced point, which leaves the single point of the press.
         d.press(Centre);
         d.key(Event::K_A);
         d.release(Centre);
       },
          {"started", "progress", "finished 1"}},
         {"without targets the signals still fire",
          [](CanvasTest& t) { t.canvas->setStrokeTargets({}); },
          [](D& d) { d.drag(Centre, Far); },
          {"started", "finished 0"}},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A window of its own: a case may end with a button still held.
    input.reset();
    window = std::make_unique<Window>(400, 300);
    input  = std::make_unique<InputDriver>(*window, &clock);
    makeCanvas({ZorvaTest::square()});
    // Runs after the canvas is complete, so that a case can change its tool or take its targets
    // away.
    c.setup(*this);
    c.script(*input);
    // Taking the log also empties it for the next case.
    EXPECT_EQ(takeLog(), c.events);
    EXPECT_EQ(canvas->isStrokeActive(), c.painting);
    // The pointer is dropped before the window deletes the canvas behind it.
    canvas = nullptr;
    input.reset();
    window.reset();
    // makeCanvas appends to this list, so without the clearing the next case would lend one target
    // too many. It comes after the window, whose canvas was using the targets.
    targets.clear();
    finished.clear();
  }
}

TEST_F(CanvasTest, ShiftClickDragEndsWithOneStrokeOfTheDraggedPoints) {
  makeCanvas({ZorvaTest::square()});
  // The release with Shift leaves the stroke open, and the second press continues it instead of
  // starting another.
  input->press(Centre);
  input->release(Centre, ButtonLeft, Event::M_Shift);
  EXPECT_TRUE(canvas->isStrokeActive());
  input->press(Right, ButtonLeft, Event::M_Shift);
  input->move(Right, Event::M_Shift);
  input->move(Far, Event::M_Shift);
  // The release that would have ended the stroke came while Shift was held, so lifting the key
  // ends it now, although the button of the second press is still down.
  window->keyUp(Event::K_LShift);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_FALSE(canvas->isStrokeActive());
  // The first point, then the straight segment: its end follows the pointer.
  ASSERT_EQ(finished[0].points.size(), 2u);
  // The expected end goes through the same conversion with the canvas's own matrix. The position
  // Right is absent from the stroke, because the segment's end was moved on to Far.
  const auto far = Canvas3d::View::uvHit(canvas->canvasView().modelMatrix(), {CanvasW, CanvasH}, Far).position;
  EXPECT_EQ(finished[0].points[1], far);
  EXPECT_EQ(std::count(log.begin(), log.end(), "started"), 1);
}

TEST_F(CanvasTest, RightPressDuringAStrokeKeepsPressedUntilTheLeftRelease) {
  makeCanvas({ZorvaTest::square()});
  input->press(Centre);
  input->press(Centre, ButtonRight);
  input->release(Centre, ButtonRight);
  // The right release must not clear the state that belongs to the left button.
  EXPECT_TRUE(canvas->canvasView().isPressed());
  input->release(Centre);
  EXPECT_FALSE(canvas->canvasView().isPressed());
  EXPECT_EQ(finished.size(), 1u);
}

TEST_F(CanvasTest, WithoutAMeshALeftDragOrbitsTheCamera) {
  // Without parts there is neither a mesh nor a target, so the drag has nothing to paint on and
  // reaches the camera.
  makeCanvas({});
  const auto before = canvas->canvasView().sceneState().rotation();
  canvas->setViewMode(MeshView::Mode3d);
  input->drag(Centre, Far);
  EXPECT_NE(canvas->canvasView().sceneState().rotation(), before);
  EXPECT_TRUE(takeLog().empty());
  EXPECT_FALSE(canvas->isStrokeActive());
}

TEST_F(CanvasTest, UvPickAtTheCentreOfAnUnscaledLayout) {
  // Pixel (100, 100) of 200 is the middle of the layout, hence (0.5, 0.5). No triangle takes part
  // in such a hit, so the normal points along z and chunk and triangle stay 0.
  const auto h = Canvas3d::View::uvHit(Matrix4x4(), {CanvasW, CanvasH}, Centre);
  EXPECT_TRUE(h.hit);
  EXPECT_EQ(h.position, (Vec3{0.5f, 0.5f, 0}));
  EXPECT_EQ(h.normal, (Vec3{0, 0, 1}));
  EXPECT_EQ(h.point, (std::array<float, 2>{-1, -1}));
  EXPECT_EQ(h.chunk, 0u);
  EXPECT_EQ(h.triangle, 0u);
}

TEST_F(CanvasTest, PickOnTheMeshFindsTheTriangleUnderTheCentre) {
  makeCanvas({ZorvaTest::square()});
  canvas->setViewMode(MeshView::Mode3d);
  const auto h = canvas->canvasView().pick(Centre, false);
  ASSERT_TRUE(h.hit);
  // The square lies in the plane z = 0, so a point on it has to have z near 0 whatever the
  // camera's angle.
  EXPECT_NEAR(h.position.z, 0, 1e-4);
  EXPECT_LT(std::fabs(h.position.x) + std::fabs(h.position.y), 0.2f);
  EXPECT_FALSE(canvas->canvasView().pick({1000, 1000}, false).hit) << "far off the canvas";
}

TEST_F(CanvasTest, RecorderOnRealTargetsDrawsTheSameCallsAndDabs) {
  // Four squares, one in each of the tiles (0, 0), (1, 0), (0, 1) and (1, 1), so the set has four
  // tiles and four targets.
  makeCanvas({ZorvaTest::square(1, 1, 0, 0), ZorvaTest::square(1, 1, 1, 0), ZorvaTest::square(1, 1, 0, 1),
              ZorvaTest::square(1, 1, 1, 1)});
  ASSERT_EQ(targets.size(), 4u);
  BrushSettings brush;
  brush.size = 100;
  RealRecorder r(*this, brush);
  for(float x : {0.3f, 0.5f, 0.7f})
    r.add(x, 0.5f);
  std::vector<DrawCall> expected;
  // Three points times four tiles make twelve draws, all tiles of one point before the next point.
  // The second number is the point index the draw starts from.
  for(size_t c : {0, 1, 2})
    for(size_t tile = 0; tile < 4; ++tile)
      expected.push_back({tile, c, c < 2});
  EXPECT_EQ(r.counted.take(), expected);
  // Tile (0, 0) holds the dabs along row 32.
  const auto px = targetPixels(0);
  // The dab at (0.5, 0.5) lands at 0.5 * 64 = 32 in both directions, and index 3 is alpha. Row 4
  // is 28 rows away, far beyond a dab about 6 pixels wide.
  EXPECT_GT(px[32 * 64 + 32][3], 0.f);
  EXPECT_EQ(px[4 * 64 + 32][3], 0.f);
  // A clear draws only over what was inked since the last, and that holds every dab.
  EXPECT_FALSE(r.inked[0].isEmpty());
  // The clear is limited to the inked rectangle, so a target without any covered pixel afterwards
  // proves that the rectangle had enclosed all dabs.
  for(size_t tile = 0; tile < 4; ++tile) {
    r.counted.clear(tile);
    EXPECT_TRUE(r.inked[tile].isEmpty());
    EXPECT_EQ(covered(targetPixels(tile)), 0u) << tile;
  }
}

TEST_F(CanvasTest, OnePointStrokeCoversOnlyAroundItsPixel) {
  makeCanvas({ZorvaTest::square()});
  BrushSettings b;
  b.size = 100; // 100/1024 of the square: about 6 pixels of 64
  canvas->setBrush(b);
  // The pixels are read while the button is still down, so the dab has to be drawn with the press
  // and not at the end of the stroke.
  input->press(Centre);
  const auto px = targetPixels(0);
  keepTarget(targets[0].attachment(), "canvas_one_point_stroke");
  EXPECT_GT(px[32 * 64 + 32][3], 0.f);
  size_t inside = 0;
  for(int y = 0; y < 64; ++y)
    for(int x = 0; x < 64; ++x) {
      const float a    = px[size_t(y * 64 + x)][3];
      const int   dist = std::max(std::abs(x - 32), std::abs(y - 32));
      // Distance is the larger of the two axis distances, a square around pixel 32. Eight pixels
      // leave room around the dab's radius of about 3.
      if(dist > 8) {
        EXPECT_EQ(a, 0.f) << x << ", " << y;
      }
      if(a > 0)
        ++inside;
    }
  EXPECT_GT(inside, 4u);
  input->release(Centre);
  EXPECT_GT(covered(targetPixels(0)), 0u) << "the ended stroke stays in the targets until the next";
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].points.size(), 1u);
}

TEST_F(CanvasTest, UvOverlayOfTwoTilesAndOfOne) {
  const Tempest::Size     size{400, 300};
  const Matrix4x4         identity;
  // The recorded commands carry no names, so the kinds of line are told apart by these exact pen
  // colours.
  const Color             grid(1, 1, 1, 0.25f), frame(0.9f, 0.9f, 0, 0.5f);
  std::vector<Mesh::Tile> two = {{0, 0}, {1, 0}};
  {
    Recording r(size.w, size.h);
    r.painter.setFont(res->font);
    paintUvOverlay(r.painter, identity, size, &two);
    std::vector<float>       verticals;
    std::vector<std::string> labels;
    size_t                   frames = 0, boxes = 0;
    PointF                   red, green;
    for(const auto& c : r.commands()) {
      if(c.kind == VectorImage::CommandKind::Line && c.pen.color() == grid && c.points[0].x == c.points[1].x)
        verticals.push_back(c.points[0].x);
      if(c.kind == VectorImage::CommandKind::Line && c.pen.color() == frame)
        ++frames;
      if(c.kind == VectorImage::CommandKind::Rect && c.brush.color() == Color(0, 0, 0, 0.75f))
        ++boxes;
      if(c.kind == VectorImage::CommandKind::Text)
        labels.push_back(c.text);
      if(c.kind == VectorImage::CommandKind::Line && c.pen.color() == Color(1, 0, 0, 1))
        red = c.points[0];
      if(c.kind == VectorImage::CommandKind::Line && c.pen.color() == Color(0, 1, 0, 1))
        green = c.points[0];
    }
    // x = -1, 1, ..., 17 of the layout; the identity puts -1 at pixel 0 and 1 at 400.
    std::vector<float> expected;
    // From -1 to 17 in steps of 2 gives (17 + 1) / 2 + 1 = 10 lines. The half pixel puts the
    // expected value on the pixel's centre.
    for(int x = -1; x <= 17; x += 2)
      expected.push_back(float(uvScreenPoint(identity, size, float(x), 1).x) + 0.5f);
    EXPECT_EQ(verticals.size(), 10u);
    for(size_t i = 0; i < std::min(verticals.size(), expected.size()); ++i)
      EXPECT_NEAR(verticals[i], expected[i], 0.5f);
    // Four edges for each of the two tiles, and one dark box behind each label.
    EXPECT_EQ(frames, 8u);
    EXPECT_EQ(boxes, 2u);
    // UDIM numbers, 1001 + u + 10 * v: tile (0, 0) is 1001 and tile (1, 0) is 1002.
    EXPECT_EQ(labels, (std::vector<std::string>{"1001", "1002"}));
    // Both coloured axis lines start at the corner (-1, 1) of the layout.
    const Point o = uvScreenPoint(identity, size, -1, 1);
    EXPECT_NEAR(red.x, float(o.x), 0.5f);
    EXPECT_NEAR(red.y, float(o.y), 0.5f);
    EXPECT_NEAR(green.x, float(o.x), 0.5f);
    EXPECT_NEAR(green.y, float(o.y), 0.5f);
  }
  {
    std::vector<Mesh::Tile> one = {{0, 0}};
    Recording               r(size.w, size.h);
    r.painter.setFont(res->font);
    paintUvOverlay(r.painter, identity, size, &one);
    size_t grids = 0, frames = 0, texts = 0;
    for(const auto& c : r.commands()) {
      grids += c.kind == VectorImage::CommandKind::Line && c.pen.color() == grid;
      frames += c.kind == VectorImage::CommandKind::Line && c.pen.color() == frame;
      texts += c.kind == VectorImage::CommandKind::Text;
    }
    // A single tile gets its four frame lines but no grid and no label.
    EXPECT_EQ(grids, 0u);
    EXPECT_EQ(frames, 4u);
    EXPECT_EQ(texts, 0u);
  }
}

TEST_F(CanvasTest, BrushCursorMatrices) {
  MeshPicker::Hit h;
  h.position = Vec3{0.5f, 0.25f, 0};
  // The normal has length 3 on purpose: the ring's size must not depend on it.
  h.normal   = Vec3{0, 0, 3};
  const Matrix4x4 vp, model;
  const auto      onMesh = brushCursorOnMesh(vp, model, h, 2.f, 64.f);
  // 2 * 64 / 1024 = 0.125. View and model are identities, so the projected points can be compared
  // directly with positions on the mesh.
  const float     s      = 2.f * 64.f / 1024.f;
  // Quad corner (1, 0, 0) lands at position + s tangent, tangent of length 1 for a unit normal.
  const auto corner = onMesh.matrix.project(1, 0, 0);
  const auto centre = onMesh.matrix.project(0, 0, 0);
  EXPECT_NEAR(std::hypot(corner[0] - centre[0], corner[1] - centre[1], corner[2] - centre[2]), s, 1e-6);
  EXPECT_NEAR(centre[0], 0.5f, 1e-6);
  EXPECT_NEAR(centre[1], 0.25f, 1e-6);

  Matrix4x4 m;
  m.scale(0.9f);
  // The layout runs from -1 to 1 per tile, so the position (0.5, 0.25) becomes (2 * 0.5 - 1, 2 *
  // 0.25 - 1) = (0, -0.5), and the brush size is doubled as well.
  const auto inUv     = brushCursorInUv(m, h.position, 64.f);
  Matrix4x4  expected = m;
  expected.translate(0, -0.5f, 0);
  expected.scale(2 * 64.f / 1024.f);
  EXPECT_EQ(inUv.matrix, expected);
  EXPECT_EQ(inUv.angle, 0.f);
  // Sixteen floats of the matrix and one for the angle: 17 * 4 = 68 bytes, without padding.
  EXPECT_EQ(sizeof(BrushCursorBlock), 68u);
}

TEST_F(CanvasTest, SetBrushIgnoresAnEqualRecord) {
  makeCanvas({ZorvaTest::square()});
  // Rendering clears the dirty mark, so whatever is dirty afterwards comes from setBrush.
  run([&](Encoder<CommandBuffer>& enc) { View3d::renderDirtyViews(enc, 0); });
  ASSERT_FALSE(canvas->canvasView().isDirty(0));
  // The canvas still has its default brush, so this record equals the current one and must not
  // cause a redraw.
  canvas->setBrush(BrushSettings());
  EXPECT_FALSE(canvas->canvasView().isDirty(0));
  BrushSettings b;
  b.size = 3;
  canvas->setBrush(b);
  EXPECT_TRUE(canvas->canvasView().isDirty(0));
}

TEST_F(CanvasTest, NodeMaterialsDroppedOnTheMeshAreReported) {
  dir.write("std/nodes/wood.nmat", "{}");
  dir.write("std/images/photo.png");
  // The files have to exist before the workspace opens the folder.
  ws              = std::make_unique<Workspace>(dir.project("std"), nullptr);
  // Tries the ids from 0 upwards until the name matches. The loop has no other end, so it may be
  // used only for files that were written above.
  const auto idOf = [this](const std::string& name) {
    for(uint64_t i = 0;; ++i)
      if(ws->itemById(i).name() == name)
        return i;
  };
  // A half-size square with material 1, so that the mesh has two texture sets to tell apart.
  MeshPart second = ZorvaTest::square(0.5f);
  second.material = 1;
  makeCanvas({ZorvaTest::square(), second});
  canvas->setTextureSet(0);
  std::vector<std::pair<std::string, uint64_t>> drops;
  canvas->onMaterialDropped.connect([&](const ProjectItem& item, uint64_t set, uint64_t position) {
    drops.emplace_back(item.name(), set);
    EXPECT_EQ(position, 0u);
  });
  ProjectItemView material(idOf("wood.nmat")), image(idOf("photo.png"));
  canvas->setViewMode(MeshView::Mode3d);
  // The image is the counterexample: it has to be refused while hovering and must report nothing
  // when dropped.
  for(auto* w : {&material, &image}) {
    // The receiver search offers the event refused; accepting is the receiver's answer.
    DropOverEvent over(w, Centre);
    over.ignore();
    canvas->dragOver(over);
    EXPECT_EQ(over.isAccepted(), w == &material);
    // The drop is sent even when hovering was refused, so dropEvent has to check the item by
    // itself.
    DropOverEvent drop(w, Centre);
    canvas->dropEvent(drop);
  }
  // Pixel (2, 2) is in the canvas's corner, beside the mesh in the 3D view, so even a material is
  // not reported.
  DropOverEvent miss(&material, {2, 2});
  canvas->dropEvent(miss);
  // The smaller square of set 1 lies in front of the larger one at the centre only when
  // the camera looks at it first; whichever chunk is hit names its own set.
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].first, "wood.nmat");
  const auto hit = canvas->canvasView().pick(Centre, false);
  EXPECT_EQ(drops[0].second, paintMesh->mesh.chunks[hit.chunk].material);

  // On the UV layout the canvas's set is named.
  canvas->setViewMode(MeshView::ModeUv);
  // The layout has no chunk under the pointer that could name a set, so the report takes the one
  // chosen here.
  canvas->setTextureSet(1);
  DropOverEvent uv(&material, Centre);
  canvas->dropEvent(uv);
  ASSERT_EQ(drops.size(), 2u);
  EXPECT_EQ(drops[1].second, 1u);
}

TEST_F(CanvasTest, TwoTileUvCanvasWithAStrokeRendersItsOverlays) {
  makeCanvas({ZorvaTest::square(1, 1, 0, 0), ZorvaTest::square(1, 1, 1, 0)}, true, 400, 300);
  canvas->setViewChannel(0);
  BrushSettings b;
  b.size = 60;
  canvas->setBrush(b);
  canvas->setPaintable(true);
  // A stroke along the first tile.
  input->press({120, 150});
  // Nine moves from (140, 150) to (300, 190), falling one pixel for every four to the right; the
  // release below is at the same end point.
  for(int x = 140; x <= 300; x += 20)
    input->move({x, 150 + (x - 140) / 4});
  ASSERT_EQ(log.front(), "started");
  EXPECT_GT(covered(targetPixels(0)), 0u);

  // Show the live stroke as the albedo of both tiles, as the editor's composition would.
  ChannelSet composed(2, PixelFormat());
  BrushExec  copy(*res);
  // The targets remain lent to the canvas, so each is copied into a texture that the composed set
  // then owns.
  for(size_t t = 0; t < 2; ++t) {
    RenderTarget shown(dev(), TextureFormat::RGBA8, 64, 64);
    copy.copyTexture(shown, targets[t].attachment().texture());
    composed[t].set(0, std::move(shown));
  }
  // The canvas gets a pointer to this list, which in turn points at composed, so both must live
  // until the composition is taken back.
  const Scene3d::TextureSets sets = {&composed};
  canvas->setComposition(&sets);
  input->release({300, 190});
  ASSERT_EQ(finished.size(), 1u);
  // The pointer rests over the stroke: the brush ring shows there.
  input->move({200, 170});
  // The view is rendered first, because the window's picture then shows its result.
  run([&](Encoder<CommandBuffer>& enc) { View3d::renderDirtyViews(enc, 0); });
  const Pixmap p = renderWindow(*window, "uv_canvas_two_tiles_stroke");
  EXPECT_GT(covered(targetPixels(0)), 0u) << "the ended stroke stays in the targets until the next";
  // The tile frames are drawn in yellow somewhere on the picture.
  size_t yellow = 0;
  for(uint32_t y = 0; y < p.h(); ++y)
    for(uint32_t x = 0; x < p.w(); ++x) {
      // Four bytes per pixel. The frame colour at half opacity gives about 0.9 * 0.5 * 255 = 115
      // in red and green over black, which is above the limit of 90, while blue stays low.
      const uint8_t* q = static_cast<const uint8_t*>(p.data()) + (y * p.w() + x) * 4;
      yellow += q[0] > 90 && q[1] > 90 && q[2] < 60;
    }
  EXPECT_GT(yellow, 100u);
  // The composed sets are locals and go before the window does in TearDown, so the canvas has to
  // let go of them here.
  canvas->setComposition(nullptr);
}

TEST_F(CanvasTest, RenderingSettingsAreAppliedAtOnceAndOnEveryChange) {
  // Set before the canvas exists, so the first checks show that it reads the settings on creation.
  // The later changes must reach it without any call on the canvas.
  settings->setShowSky(false);
  makeCanvas({ZorvaTest::square()});
  const Color dark = res->palette[Resources::Dark];
  EXPECT_EQ(canvas->canvasView().clearColor(), (std::array<float, 4>{dark.r, dark.g, dark.b, dark.a}));
  EXPECT_FALSE(canvas->canvasView().showsSky());
  settings->setShowSky(true);
  settings->setBlurSky(false);
  EXPECT_TRUE(canvas->canvasView().showsSky());
  EXPECT_FALSE(canvas->canvasView().blursSky());
}

TEST_F(CanvasTest, LentTargetsBoundTheTilesDrawn) {
  // Three tiles, but nothing is lent, so that the test can hand over two targets of its own.
  makeCanvas({ZorvaTest::square(1, 1, 0, 0), ZorvaTest::square(1, 1, 1, 0), ZorvaTest::square(1, 1, 0, 1)}, false);
  std::vector<RenderTarget> two;
  two.emplace_back(dev(), TextureFormat::RGBA8, 16, 16);
  two.emplace_back(dev(), TextureFormat::RGBA8, 16, 16);
  BrushExec exec(*res);
  // Two targets for three tiles give a count of 2, and a set that the mesh does not have gives 0.
  EXPECT_EQ(BrushStrokeTargets(exec, paintMesh->mesh, 0, two, canvas->imageTexture).tileCount(), 2u);
  EXPECT_EQ(BrushStrokeTargets(exec, paintMesh->mesh, 5, two, canvas->imageTexture).tileCount(), 0u);
  // Fewer targets than tiles: the canvas draws into those it has.
  canvas->setStrokeTargets(two);
  input->drag(Centre, Far);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_GT(finished[0].points.size(), 1u);
}

TEST_F(CanvasTest, LineModeOnRealTargetsEndsAsAFreshDrawOfTheFinalStroke) {
  makeCanvas({ZorvaTest::square()});
  BrushSettings brush;
  brush.size = 40;
  RealRecorder r(*this, brush);
  r.directional = true;
  r.add(0.2f, 0.2f);
  EXPECT_FALSE(r.add(0.2f, 0.2f)) << "a repeat";
  r.add(0.5f, 0.3f);
  // Forced, since the position equals the last point. The stroke now has a spare end point, which
  // the replacing calls below move while (0.5, 0.3) stays.
  r.add(0.5f, 0.3f, true, true); // the modifier went down: the point is fixed
  r.counted.take();
  // The end jumps to 0.8, back to 0.6 and on to 0.7, so ink from an earlier end has to disappear.
  // Each move must therefore come out as one draw starting again from point 0.
  for(float y : {0.8f, 0.6f, 0.7f}) {
    r.add(0.8f, y, true);
    EXPECT_EQ(r.counted.take(), (std::vector<DrawCall>{{0, 0, true}}));
  }
  const auto live = targetPixels(0);

  // The same record drawn at once into a cleared target of its own.
  RenderTarget fresh(dev(), TextureFormat::RGBA8, 64, 64);
  r.exec.clear(fresh, {0, 0, 0, 0});
  // Draws the recorder's final stroke in a single pass, which gives the reference for what the
  // step by step drawing left behind.
  r.exec.exec(fresh.attachment(), paintMesh->mesh, r.rec.stroke(), 0, {}, 0);
  const auto once = pixels(fresh.attachment());
  keepTarget(targets[0].attachment(), "canvas_line_mode_live");
  ASSERT_EQ(live.size(), once.size());
  size_t differ = 0;
  for(size_t i = 0; i < live.size(); ++i)
    differ += std::fabs(live[i][3] - once[i][3]) > 1.f / 255;
  EXPECT_EQ(differ, 0u);
  // Two empty pictures would agree as well, so the line must really have been drawn.
  EXPECT_GT(covered(live), 20u);
}

TEST_F(CanvasTest, BrushRingLiesOnTheSurfaceUnderThePointer) {
  makeCanvas({ZorvaTest::sphere()}, true, 300, 300);
  canvas->setViewMode(MeshView::Mode3d);
  canvas->setViewChannel(0);
  // A dark blue albedo, so that the white ring stands out.
  const ChannelSet           blue = material({std::array<float, 4>{0.1f, 0.1f, 0.4f, 1}});
  // Holds a pointer to blue, so both must outlive the composition, which is taken back at the end
  // of the test.
  const Scene3d::TextureSets sets = {&blue};
  canvas->setComposition(&sets);
  BrushSettings b;
  b.size = 150;
  canvas->setBrush(b);
  const auto ringPixels = [&](const std::string& name) {
    // Goes to the middle first, so that the next move is a real change of position in both runs.
    // That move ends 50 right of and 28 above the middle, about 57 pixels out of a radius of 73.
    input->move({150, 150});
    // Near the rim (the fitted sphere spans about 146 px of the 300): the ring leans with the surface.
    input->move({200, 122});
    run([&](Encoder<CommandBuffer>& enc) { View3d::renderDirtyViews(enc, 0); });
    const Pixmap p     = renderWindow(*window, name);
    size_t       white = 0;
    for(uint32_t i = 0; i < p.w() * p.h(); ++i) {
      const uint8_t* q = static_cast<const uint8_t*>(p.data()) + i * 4;
      // Counts pure white, whatever drew it. That is why the count without the ring is taken first
      // and only the increase is judged.
      white += q[0] == 255 && q[1] == 255 && q[2] == 255;
    }
    return white;
  };
  // The canvas has not been made paintable yet, so the pointer rests on the sphere without a ring.
  // The second picture differs only in that setting.
  const size_t hidden = ringPixels("canvas_3d_not_paintable");
  canvas->setPaintable(true);
  const size_t shown = ringPixels("canvas_3d_brush_ring");
  EXPECT_GT(shown, hidden + 50) << "the ring shows only over a paintable effect";
  canvas->setComposition(nullptr);
}
