/*
 * Steers a MeshView with synthetic input and renders it on the graphics device, checking camera
 * numbers and matrices directly and pictures by the pixels read back. The fixture's 500 x 300
 * window holds one view for the interaction tests, while the rendering tests create views of their
 * own and hand them to renderView, which marks a view dirty, records a frame and returns its
 * pixels. Meshes and texture sets reach a view by pointer, so the order in which a test declares
 * them matters. The last tests cover invalidation by worker deliveries and the cost of a frame
 * with dense textures.
 */
#include "tests/ui/widgets/viewfixture.h"

#include "app/workspace.h"
#include "gpu/resources.h"
#include "platform/ui/inputdriver.h"
#include "tests/app/countingworkers.h"
#include "ui/widgets/meshview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace Tempest;
using ZorvaTest::ViewTest;

namespace {

class MeshViewTest : public ViewTest {
  protected:
    void SetUp() override {
      ViewTest::SetUp();
      // A skip inside the base SetUp only returns from that function, so without this check the
      // window would still be built. GoogleTest then leaves out the test body but still calls
      // TearDown.
      if(IsSkipped())
        return;
      win  = std::make_unique<Window>(500, 300);
      view = &win->addWidget(new MeshView());
      view->setGeometry(0, 0, 500, 300);
      // The driver works on the window by reference, which is why TearDown destroys it first.
      input = std::make_unique<InputDriver>(*win, &clock);
    }
    // Tears down in reverse order of creation: driver, window with its view, then the base
    // fixture. After a skipped SetUp both pointers are null and the resets do nothing.
    void TearDown() override {
      input.reset();
      win.reset();
      ViewTest::TearDown();
    }

    // A 64 x 64 view of the mesh's white surfaces on black, without the sky.
    std::unique_ptr<MeshView> flatView(const Mesh& mesh) {
      // The view is given the mesh's address, so the caller keeps the mesh alive for as long as it
      // renders the view.
      auto v = std::make_unique<MeshView>();
      v->resize(Size, Size);
      v->setShowSky(false);
      v->setChannel(0);
      v->setClearColor({0, 0, 0, 1});
      v->setMesh(&mesh);
      return v;
    }

    // A small view of its own, rendered once, as floats.
    std::vector<std::array<float, 4>> renderView(MeshView& v, const std::string& name) {
      // renderDirtyViews is static and is not told which view to draw, so a view that is still
      // clean would keep its old picture. Marking it dirty first makes each call of this helper
      // produce a new frame.
      v.invalidate();
      run([&](Encoder<CommandBuffer>& enc) { View3d::renderDirtyViews(enc, 0); });
      keepTarget(v.colorTarget(), name);
      return pixels(v.colorTarget());
    }

    // The plain pointer below refers to the widget added to this window and must not be used once
    // the window is reset.
    std::unique_ptr<Window>      win;
    MeshView*                    view = nullptr;
    std::unique_ptr<InputDriver> input;
};

// Sum of the differences between neighbouring pixels: how busy a picture is.
float variation(const std::vector<std::array<float, 4>>& px, uint32_t w) {
  float sum = 0;
  // Each pixel is compared with the one to its left, in red, green and blue but not alpha. The
  // modulo test skips pairs that span two rows: with w = 64, pixel 64 starts the second row and is
  // not compared with pixel 63. An evenly coloured picture gives 0.
  for(size_t i = 1; i < px.size(); ++i)
    if(i % w != 0)
      for(int c = 0; c < 3; ++c)
        sum += std::fabs(px[i][c] - px[i - 1][c]);
  return sum;
}

}

TEST_F(MeshViewTest, DraggingOrbitsWithoutWrapping) {
  EXPECT_EQ(view->sceneState().rotation(), (std::array<float, 2>{15, 105}));
  input->drag({50, 100}, {450, 130}, 8);
  // One pixel of drag is one degree: 400 pixels to the right take 15 to 415, which is not reduced
  // to 55, and 30 pixels down take 105 to 135.
  EXPECT_FLOAT_EQ(view->sceneState().rotation()[0], 415);
  EXPECT_FLOAT_EQ(view->sceneState().rotation()[1], 135);
  EXPECT_EQ(view->modelAngle(), 0);
}

TEST_F(MeshViewTest, ShiftDragTurnsTheModelAndTheCameraBack) {
  input->press({100, 100}, ButtonLeft, Event::M_Shift);
  input->move({130, 120}, Event::M_Shift);
  input->move({160, 90}, Event::M_Shift);
  input->release({160, 90}, ButtonLeft, Event::M_Shift);
  // The two moves add up to 60 pixels across, so the model turns by 60 degrees while the camera
  // goes from 15 to -45. The vertical parts, 20 down and then 30 up, have no effect.
  EXPECT_EQ(view->modelAngle(), 60);
  EXPECT_FLOAT_EQ(view->sceneState().rotation()[0], 15 - 60);
  EXPECT_FLOAT_EQ(view->sceneState().rotation()[1], 105) << "the tilt is left alone";
}

TEST_F(MeshViewTest, WheelZoomsWithoutLimits) {
  input->wheel({10, 10}, 0);
  EXPECT_FLOAT_EQ(view->zoom(), 1.4f / 1.1f) << "a delta of 0 zooms out";
  // This step multiplies by 1.1 and undoes the division above, bringing the zoom back to 1.4. The
  // twenty steps that follow give 1.4 * 1.1^20, about 9.42, with no upper stop on the way.
  input->wheel({10, 10}, 1);
  for(int i = 0; i < 20; ++i)
    input->wheel({10, 10}, 1);
  EXPECT_NEAR(view->zoom(), 1.4f * std::pow(1.1f, 20.f), 1e-3);
  EXPECT_FLOAT_EQ(view->sceneState().zoom(), view->zoom());
}

TEST_F(MeshViewTest, UvModeZoomsTheLayoutAndPansBothModes) {
  view->setViewMode(MeshView::ModeUv);
  const float sceneZoom = view->sceneState().zoom();
  for(int i = 0; i < 3; ++i)
    input->wheel({10, 10}, 1);
  EXPECT_FLOAT_EQ(view->sceneState().zoom(), sceneZoom) << "the 3D zoom stays";
  // Three wheel steps multiply the zoom by 1.1^3 = 1.331, giving about 1.863. Only the view's own
  // zoom follows; the scene keeps the value saved above.
  EXPECT_NEAR(view->zoom(), 1.4f * 1.331f, 1e-4);

  input->drag({100, 100}, {150, 70}, 5, ButtonMid);
  const auto pan = view->panOffset();
  // The visible range is 2 units wide, so 50 of 500 pixels are 0.2 units, and dividing by the zoom
  // of 1.863 leaves an offset of about 0.107. Vertically, -30 of 300 pixels give the same amount
  // with the opposite sign.
  EXPECT_NEAR(pan[0], 50.f * 2 / 500 / view->zoom(), 1e-5);
  EXPECT_NEAR(pan[1], -30.f * 2 / 300 / view->zoom(), 1e-5);
  EXPECT_EQ(view->sceneState().offset(), pan) << "one offset serves both modes";

  // The layout: zoom, then the pan, with the longer side shrunk to keep texels square.
  const Matrix4x4 m = view->uvModelMatrix();
  // The view is 500 wide and 300 high, so x is scaled by 0.6 to about 1.118 while y keeps the full
  // zoom.
  EXPECT_NEAR(m.at(0, 0), view->zoom() * 300.f / 500.f, 1e-5);
  EXPECT_NEAR(m.at(1, 1), view->zoom(), 1e-5);

  view->setViewMode(MeshView::Mode3d);
  EXPECT_FLOAT_EQ(view->sceneState().zoom(), sceneZoom) << "until the next wheel event";
}

TEST_F(MeshViewTest, PanningIn3dMovesThePointUnderTheCursor) {
  input->drag({250, 150}, {300, 150}, 5, ButtonMid);
  const auto pan = view->panOffset();
  // Neither term can be negative, so they cannot cancel: the sum is above 0 as soon as one
  // component of the offset has moved.
  EXPECT_GT(std::hypot(pan[0], pan[1]) + std::fabs(pan[2]), 0.f);
  EXPECT_EQ(view->sceneState().offset(), pan);
}

TEST_F(MeshViewTest, ModelMatrixFollowsTheUpAxisAndCentresTheMesh) {
  struct Case {
      bool                 yUp;
      std::array<float, 3> point, expected;
  };
  const Case cases[] = {
      // Y-up: turned 90 degrees about X first, so +Y becomes +Z.
      {true, {1, 3, 2}, {0, 0, 1}},
      {false, {1, 3, 2}, {0, 1, 0}},
  };
  for(const auto& c : cases) {
    // The box's centre is (1, 2, 2), so the point (1, 3, 2) lies one unit above it in y and
    // becomes (0, 1, 0) after centring. With the Y-up turn that unit ends up in z.
    Mesh mesh = ZorvaTest::makeMesh(dev(), {ZorvaTest::box(0, 1, 1, 2, 3, 3)}, c.yUp);
    view->setMesh(&mesh);
    const auto p = view->modelMatrix3d().project(c.point);
    for(int i = 0; i < 3; ++i)
      EXPECT_NEAR(p[i], c.expected[i], 1e-5) << "y-up " << c.yUp << " component " << i;
    // The mesh lives for one pass of the loop only, so the view has to let go of it before the
    // pass ends.
    view->clearMesh();
  }
  // The model angle turns about the up axis after that.
  Mesh yUp = ZorvaTest::makeMesh(dev(), {ZorvaTest::box(-1, -1, -1, 1, 1, 1)}, true);
  view->setMesh(&yUp);
  input->press({100, 100}, ButtonLeft, Event::M_Shift);
  input->move({190, 100}, Event::M_Shift);
  input->release({190, 100}, ButtonLeft, Event::M_Shift);
  // The 90 pixel shift-drag turned the model by 90 degrees, so the x axis leaves x entirely. The
  // sum of the other two components checks that the length is kept without fixing the axis or the
  // sign.
  const auto p = view->modelMatrix3d().project(1, 0, 0);
  EXPECT_NEAR(p[0], 0, 1e-5);
  EXPECT_NEAR(std::fabs(p[1]) + std::fabs(p[2]), 1, 1e-5);
  view->clearMesh();
}

TEST_F(MeshViewTest, FittingFramesTheWholeBoundsFromAnySideInWideAndTallViews) {
  // The ±1 cube, and a long flat box.
  for(const auto& shape : {ZorvaTest::box(-1, -1, -1, 1, 1, 1), ZorvaTest::box(0, 0, 0, 4, 1, 0.5f)}) {
    Mesh mesh = ZorvaTest::makeMesh(dev(), {shape});
    for(const Tempest::Size size : {Tempest::Size{500, 300}, Tempest::Size{300, 500}}) {
      // The size is set before the mesh, so the fit made by setMesh is for the proportions under
      // test.
      view->setGeometry(0, 0, size.w, size.h);
      view->setMesh(&mesh);
      const Bounds& b = mesh.bounds;
      // The first look, then orbited twice by a drag.
      for(int turn = 0; turn < 3; ++turn) {
        // Each drag covers 200 pixels across and 60 down, which is 200 and 60 degrees of orbit, so
        // the corners are checked from three quite different sides.
        if(turn > 0)
          input->drag({50, 100}, {250, 160}, 4);
        const Tempest::Matrix4x4 m = view->viewProjection() * view->modelMatrix3d();
        // The three bits of c choose the maximum or minimum of x, y and z. For example c = 5 is
        // binary 101 and gives the corner with maximum x, minimum y and maximum z. A corner is in
        // the frame when its projected x and y lie between -1 and 1.
        for(int c = 0; c < 8; ++c) {
          const auto p =
              m.project((c & 1) ? b.max.x : b.min.x, (c & 2) ? b.max.y : b.min.y, (c & 4) ? b.max.z : b.min.z);
          EXPECT_LE(std::fabs(p[0]), 1.f) << size.w << "x" << size.h << " corner " << c;
          EXPECT_LE(std::fabs(p[1]), 1.f) << size.w << "x" << size.h << " corner " << c;
        }
      }
    }
  }
  Mesh mesh = ZorvaTest::makeMesh(dev(), {ZorvaTest::box(0, 0, 0, 4, 1, 0.5f)});
  view->setMesh(&mesh);
  EXPECT_NEAR(view->modelMatrix3d().project(2, 0.5f, 0.25f)[0], 0, 1e-6) << "centred";
  const float fitted = view->sceneState().zoom();
  EXPECT_FLOAT_EQ(view->zoom(), fitted);

  view->setViewMode(MeshView::ModeUv);
  view->setMesh(&mesh);
  // In UV mode a new mesh sets the layout's zoom to 0.9 and leaves the fitted 3D zoom alone.
  EXPECT_FLOAT_EQ(view->zoom(), 0.9f);
  EXPECT_FLOAT_EQ(view->sceneState().zoom(), fitted);

  // An empty mesh has no extent: the camera stays finite.
  Mesh empty;
  view->setMesh(&empty);
  const auto vp = view->viewProjection();
  for(int i = 0; i < 16; ++i)
    EXPECT_TRUE(std::isfinite(vp[i]));
}

TEST_F(MeshViewTest, SymmetryPlanesAreTakenAcrossTheBounds) {
  Mesh mesh = ZorvaTest::makeMesh(dev(), {ZorvaTest::box(-1, 0, 2, 3, 1, 2.5f)});
  view->setMesh(&mesh);
  Symmetry s;
  s.axes = Symmetry::X | Symmetry::Z;
  s.x    = 0;
  s.y    = 1;
  s.z    = -1;
  view->setSymmetry(s);
  const auto b = view->sceneState().sceneBlock();
  EXPECT_EQ(b.symmetryBit, 5u);
  // A plane position runs from -1 at the minimum of the bounds to 1 at the maximum. Here x = 0 is
  // the middle of -1..3, which is 1; y = 1 is the top of 0..1; z = -1 is the bottom of 2..2.5. The
  // y position is converted too, although only X and Z are switched on.
  EXPECT_FLOAT_EQ(b.symmetry[0], 1);
  EXPECT_FLOAT_EQ(b.symmetry[1], 1);
  EXPECT_FLOAT_EQ(b.symmetry[2], 2);
  // The factor 4 is the longest side of the box, from -1 to 3 in x.
  EXPECT_FLOAT_EQ(b.symmetryThickness, 0.002f * 4);

  view->clearMesh();
  view->setSymmetry(s);
  EXPECT_FLOAT_EQ(view->sceneState().sceneBlock().symmetry[2], -1) << "without a mesh, passed unchanged";
  EXPECT_EQ(view->sceneState().sceneBlock().symmetryThickness, 0.f);
}

TEST_F(MeshViewTest, SoloSetDrawsOnlyItsChunks) {
  // Three boxes side by side, of texture sets 0, 1 and 2.
  std::vector<ZorvaTest::MeshPart> parts;
  for(int i = 0; i < 3; ++i) {
    // The centres are -0.9, 0 and 0.9 and each box is 0.6 wide, which leaves gaps of 0.3. The
    // pixel comparison below needs boxes that do not hide each other in the picture.
    const float x = float(i - 1) * 0.9f;
    auto        p = ZorvaTest::box(x - 0.3f, -0.3f, -0.5f, x + 0.3f, 0.3f, 0.5f);
    p.material    = uint64_t(i);
    parts.push_back(p);
  }
  Mesh      mesh = ZorvaTest::makeMesh(dev(), parts);
  // This local view hides the fixture member of the same name, so the window's view plays no part
  // here.
  auto      view = flatView(mesh);
  MeshView& v    = *view;
  auto      lit  = [](const std::vector<std::array<float, 4>>& px) {
    std::vector<bool> on(px.size());
    for(size_t i = 0; i < px.size(); ++i)
      on[i] = px[i][0] > 0.5f;
    return on;
  };
  auto count = [](const std::vector<bool>& on) { return size_t(std::count(on.begin(), on.end(), true)); };

  const auto                     all = lit(renderView(v, "solo_all"));
  std::vector<std::vector<bool>> alone;
  for(int64_t solo : {0, 1, 2}) {
    v.setSoloSet(solo);
    alone.push_back(lit(renderView(v, "solo_" + std::to_string(solo))));
    // Without a minimum, pictures that are black throughout would pass the comparison below.
    EXPECT_GT(count(alone.back()), 20u) << "solo " << solo;
  }
  // Each lit pixel of the full picture must be lit in exactly one of the three solo pictures, and
  // each dark one in none.
  for(size_t i = 0; i < all.size(); ++i) {
    const int shown = int(alone[0][i]) + int(alone[1][i]) + int(alone[2][i]);
    EXPECT_LE(shown, 1) << "pixel " << i << " drawn by two solo sets";
    EXPECT_EQ(shown == 1, bool(all[i])) << "pixel " << i;
  }
  v.setSoloSet(5);
  EXPECT_EQ(lit(renderView(v, "solo_5")), all) << "an index past the chunks draws them all";
}

TEST_F(MeshViewTest, AZUpBoxIsUprightUnderTheDefaultCamera) {
  Mesh       mesh = ZorvaTest::makeMesh(dev(), {ZorvaTest::box(-0.2f, -0.2f, -1, 0.2f, 0.2f, 1)});
  // The temporary view lives until the end of this statement, long enough for renderView to return
  // its copy of the pixels.
  const auto px   = renderView(*flatView(mesh), "upright_box");
  // The limits start inside out, so the first lit pixel sets all four. If nothing is lit, x1 stays
  // at -1 below x0 and the assertion after the loop stops the test.
  int        x0 = Size, x1 = -1, y0 = Size, y1 = -1;
  for(int y = 0; y < int(Size); ++y)
    for(int x = 0; x < int(Size); ++x)
      if(px[size_t(y) * Size + size_t(x)][0] > 0.5f) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  ASSERT_GE(x1, x0);
  EXPECT_GT(y1 - y0, 2 * (x1 - x0)) << "the box stands taller than it is wide";
}

TEST_F(MeshViewTest, TheClearColourShowsWithoutTheSkyOrInUvMode) {
  MeshView v;
  v.resize(Size, Size);
  v.setClearColor({0.2f, 0.4f, 0.6f, 1});
  auto isClear = [](const std::array<float, 4>& p) {
    return std::fabs(p[0] - 0.2f) < 0.01f && std::fabs(p[1] - 0.4f) < 0.01f && std::fabs(p[2] - 0.6f) < 0.01f;
  };
  v.setBlurSky(false);
  EXPECT_FALSE(isClear(renderView(v, "sky_sharp")[0])) << "the sky covers the background";
  v.setShowSky(false);
  EXPECT_TRUE(isClear(renderView(v, "sky_off")[0]));
  // With the sky switched on again, the clear colour in the next picture can only be due to the UV
  // mode.
  v.setShowSky(true);
  v.setViewMode(MeshView::ModeUv);
  EXPECT_TRUE(isClear(renderView(v, "sky_uv_mode")[0]));
}

TEST_F(MeshViewTest, TheBlurredSkyIsSmootherThanTheSharpOne) {
  // A sky of fine stripes instead of the fixture's plain one.
  constexpr int      W = 64, H = 32;
  std::vector<float> stripes(W * H * 3);
  // The pattern repeats every four columns: columns 0 and 1 are bright at 2.0, columns 2 and 3
  // dark at 0.05, in all rows alike.
  for(int i = 0; i < W * H; ++i)
    for(int c = 0; c < 3; ++c)
      stripes[size_t(i) * 3 + size_t(c)] = (i % W) % 4 < 2 ? 2.f : 0.05f;
  const std::string sky = (dir / "stripes.hdr").string();
  ZorvaTest::writeHdr(sky, W, H, stripes);
  // The window goes first, so its view is gone before the resources are exchanged. The fixture's
  // view pointer is invalid from here on.
  win.reset();
  Resources::Setup setup;
  setup.dataDir         = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultDataDir;
  setup.environmentPath = sky;
  // Assigning the new object directly would construct it while the old one still existed; the
  // reset makes sure the two never overlap.
  res.reset();
  res = std::make_unique<Resources>(dev(), setup);

  MeshView v;
  v.resize(Size, Size);
  v.setBlurSky(false);
  const float sharp = variation(renderView(v, "sky_stripes_sharp"), Size);
  v.setBlurSky(true);
  const float blurred = variation(renderView(v, "sky_stripes_blurred"), Size);
  EXPECT_GT(sharp, 10.f);
  EXPECT_LT(blurred, sharp * 0.5f);

  // After a resize the blur works at the new size: the same picture as a view made at it.
  v.resize(Size / 2, Size);
  // This view never calls setBlurSky, so the equality below also relies on the blur being on by
  // default.
  MeshView fresh;
  fresh.resize(Size / 2, Size);
  const auto resized = renderView(v, "sky_stripes_blurred_resized");
  EXPECT_EQ(resized.size(), size_t(Size / 2) * Size);
  EXPECT_EQ(resized, renderView(fresh, "sky_stripes_blurred_fresh"));
}

TEST_F(MeshViewTest, TexturedSphereInTheDefaultLook) {
  Mesh                                               mesh = ZorvaTest::makeMesh(dev(), {ZorvaTest::sphere()});
  std::array<std::optional<std::array<float, 4>>, 7> colours;
  colours[0]               = std::array<float, 4>{0.8f, 0.3f, 0.2f, 1};
  colours[3]               = std::array<float, 4>{0.4f, 0, 0, 1};
  ChannelSet           set = material(colours);
  // The sets hold the address of the set, and the view gets the address of the sets. Declared in
  // this order, they are destroyed after the view.
  Scene3d::TextureSets sets{&set};
  MeshView             v;
  v.resize(Size * 2, Size * 2);
  v.setMesh(&mesh);
  v.setTextureSets(&sets);
  const auto  px     = renderView(v, "mesh_view_sphere");
  // The picture is 128 x 128, so this index is row 64, column 64.
  const auto& centre = px[Size * 2 * Size + Size];
  EXPECT_GT(centre[0], centre[2]) << "the red albedo shows";
  for(int c = 0; c < 3; ++c)
    EXPECT_TRUE(std::isfinite(centre[c]));
}

// Every delivery of worker results re-renders the views, through the workspace's signal.
TEST_F(MeshViewTest, WorkspaceDeliveriesInvalidateTheView) {
  auto    owned   = std::make_unique<CountingWorkers>();
  // Ownership passes to the workspace below; this pointer is for queueing jobs and is valid only
  // while the workspace lives.
  auto*   workers = owned.get();
  TempDir folder;
  auto    ws = std::make_unique<Workspace>(folder.project("std"), std::move(owned));
  {
    MeshView v;
    v.resize(16, 16);
    // The dirty flag is kept per frame index, so both frames have to be drawn before the view
    // counts as clean.
    run([&](Encoder<CommandBuffer>& enc) {
      View3d::renderDirtyViews(enc, 0);
      View3d::renderDirtyViews(enc, 1);
    });
    ASSERT_FALSE(v.isDirty(0));
    ASSERT_FALSE(v.isDirty(1));

    // The job does nothing, which shows that the delivery itself marks the view, whatever the job
    // was.
    workers->queue(BackgroundWorkers::Painter, [] {});
    ws->poll();
    EXPECT_TRUE(v.isDirty(0));
    EXPECT_TRUE(v.isDirty(1));
    EXPECT_TRUE(View3d::anyDirty());
  }
  // The view has left the signal: a later delivery reaches no dead view.
  workers->queue(BackgroundWorkers::Compiler, [] {});
  ws->poll();
}

// The channels have no mip levels, and an anisotropic read of them on the software device
// gathers every texel under a pixel's footprint: a surface seen at a slant with many texels
// under each pixel (a zoomed-out view, a small canvas, a layout repeating its texture) took
// minutes for one frame. A plane whose texture repeats twice across it may cost no more than a
// few times the same plane showing an eighth of the texture, timed in the same run (each the
// best of two frames).
TEST_F(MeshViewTest, ManyTexelsUnderEachPixelCostNoMoreThanFew) {
  ChannelSet set(1, PixelFormat());
  for(size_t i = 0; i < 7; ++i)
    set[0].set(i, filled({0.6f, 0.5f, 0.4f, 1}, TextureFormat::RGBA8, 1024));
  Scene3d::TextureSets sets{&set};

  // Returns the shorter time of two frames for a plane whose uv runs from 0 to uvScale. Across the
  // plane, a scale of 2 passes 2048 texels of the 1024 wide texture and a scale of 0.125 only 128,
  // sixteen times fewer in each direction.
  const auto frameMs = [&](float uvScale) {
    ZorvaTest::MeshPart part = ZorvaTest::square(1.f, 1);
    for(auto& vertex : part.vertices) {
      vertex.uv[0] *= uvScale;
      vertex.uv[1] *= uvScale;
    }
    Mesh     mesh = ZorvaTest::makeMesh(dev(), {part});
    MeshView v;
    v.resize(Size, Size);
    v.setShowSky(false);
    v.setMesh(&mesh);
    v.setTextureSets(&sets);
    const std::string name = "texels_under_a_pixel_" + std::to_string(int(uvScale * 8));
    // One frame is drawn before the clock starts, so work done only for the first frame of a new
    // view is not counted.
    renderView(v, name);
    double best = 1e30;
    for(int i = 0; i < 2; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      renderView(v, name);
      best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
  };
  const double few  = frameMs(0.125f);
  const double many = frameMs(2.f);
  EXPECT_LT(many, 4 * few) << "an eighth of the texture " << few << " ms, twice the texture " << many << " ms";
}
