// The material preview view: its camera gestures, its context menu, the flat image it paints,
// and the shader ball drawn with a material on the test device.

#include "editors/nodes/materialnodeeditor.h"

#include "app/workspace.h"
#include "jobs/assetloader.h"
#include "paint/paintmesh.h"
#include "platform/gfx/faultinjection.h"
#include "platform/ui/inputdriver.h"
#include "platform/ui/menu.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/vectorimage.h"
#include "platform/ui/window.h"
#include "tests/app/countingworkers.h"
#include "tests/app/itemfixture.h"
#include "tests/eventually.h"
#include "tests/stdlib/stdlibfixture.h"
#include "tests/ui/widgets/viewfixture.h"
#include "ui/widgets/projectitemview.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Tempest;
using ResultView = MaterialNodeEditor::ResultView;

// A 300 x 200 view at (100, 100) in a window, driven by input events. Menus run in a modal loop of
// their own, so a hook on the start of such loops records the rows and picks one.
class PreviewView : public ZorvaTest::ViewTest {
  protected:
    void SetUp() override {
      ViewTest::SetUp();
      // A skip in the base SetUp returns only from that function, so it has to be asked for here.
      // TearDown still runs afterwards and finds the pointers empty.
      if(IsSkipped())
        return;
      project = std::make_unique<ItemFixture::TestProject>(
          std::initializer_list<const char*>{"images/a.png", "hdri/sky.hdr"});
      window = std::make_unique<Window>(800, 600);
      input  = std::make_unique<InputDriver>(*window, &clock);
      view   = &window->addWidget(new ResultView(false));
      view->setGeometry(100, 100, 300, 200);
      hook = SystemApi::onModalLoopStarted().connect([this](ModalLoop&) {
        ++menus;
        // Posted and not done at once: the loop is only starting here, and the posted call runs
        // inside it, when the menu is up as the last overlay.
        Application::post([this] {
          std::vector<Menu::ItemButton*> rows;
          collect(window->overlay(window->overlaysCount() - 1), rows);
          shownItems.clear();
          for(auto* r : rows)
            shownItems.push_back(r->text());
          // The first row's owner is the menu panel, so its origin in root coordinates is where
          // the menu opened.
          if(!rows.empty())
            menuAt = rows[0]->owner()->mapToRoot(Point{0, 0});
          // A pick past the end closes the menu with Escape, choosing nothing. Without one of the
          // two answers the modal loop would keep waiting.
          if(!rows.empty() && pick < rows.size())
            input->click(rows[pick]->mapToRoot(Point{rows[pick]->w() / 2, rows[pick]->h() / 2}));
          else
            input->key(Event::K_ESCAPE);
        });
      });
    }
    void TearDown() override {
      // The hook goes first, since its handler uses the window and the input driver. The driver
      // refers to the window and so is released before it, and the project outlasts both.
      SystemApi::onModalLoopStarted().disconnect(hook);
      input.reset();
      window.reset();
      project.reset();
      ViewTest::TearDown();
    }

    // Collects the rows depth first, so they come out in child order and pick counts from the top
    // of the menu. It does not look inside a row.
    static void collect(Widget& w, std::vector<Menu::ItemButton*>& out) {
      if(auto* b = dynamic_cast<Menu::ItemButton*>(&w)) {
        out.push_back(b);
        return;
      }
      for(size_t i = 0; i < w.widgetsCount(); ++i)
        collect(w.widget(i), out);
    }
    // Takes a point of the view to the root coordinates the input driver works in: (50, 50)
    // becomes (150, 150).
    Point at(int x, int y) const { return view->mapToRoot(Point{x, y}); }
    // A right click on the view choosing the menu's row i (none past the end).
    void chooseFromMenu(size_t i) {
      pick = i;
      input->click(at(50, 50), ButtonRight);
    }
    // Paints the whole window into a recorded image, so tests can check the drawing commands
    // without reading pixels. The list can also hold commands of other parts of the window.
    std::vector<VectorImage::Command> paintCommands() {
      VectorImage image;
      window->dispatchPaintEvent(image, *atlas);
      return image.commands();
    }

    std::unique_ptr<ItemFixture::TestProject> project;
    std::unique_ptr<Window>                   window;
    std::unique_ptr<InputDriver>              input;
    ResultView*                               view  = nullptr;
    Signal<void(ModalLoop&)>::Id              hook  = 0;
    int                                       menus = 0;
    // The largest size_t is never a valid row, so by default a menu is dismissed.
    size_t                                    pick  = size_t(-1);
    std::vector<std::string>                  shownItems;
    Point                                     menuAt;
};

TEST_F(PreviewView, TheWheelZoomsByATenthEitherWay) {
  input->wheel(at(10, 10), 1);
  EXPECT_FLOAT_EQ(view->zoom(), 1.1f);
  view->resetTransform();
  input->wheel(at(10, 10), -1);
  // Zooming out divides by 1.1 and does not multiply by 0.9, so one step in and one step out
  // cancel: 1 / 1.1 is about 0.909.
  EXPECT_FLOAT_EQ(view->zoom(), 1.f / 1.1f);
}

TEST_F(PreviewView, ARightClickOpensTheShapeMenuAndADragDoesNot) {
  chooseFromMenu(size_t(-1));
  EXPECT_EQ(menus, 1);
  EXPECT_EQ(shownItems, (std::vector<std::string>{"reset transform", "shader ball", "plane", "cube", "sphere",
                                                  "cylinder", "2d image"}));
  EXPECT_EQ(menuAt, at(50, 50)) << "at the release";

  // The menu belongs to a right click without movement. This press moves by (10, 5) before the
  // release and turns the camera from its start of (45, 100) to (55, 105), one degree per pixel.
  input->press(at(50, 50), ButtonRight);
  input->move(at(60, 55));
  input->release(at(60, 55), ButtonRight);
  EXPECT_EQ(menus, 1) << "the drag orbits instead";
  EXPECT_FLOAT_EQ(view->sceneState().rotation()[0], 55.f);
  EXPECT_FLOAT_EQ(view->sceneState().rotation()[1], 105.f);
}

TEST_F(PreviewView, ShapesTakeTheirScaleAndTheFlatImageFacesTheCamera) {
  struct Case {
      size_t  row;
      uint8_t shape;
      float   scale;
  };
  // Rows start at 1 because row 0 resets the transform. The flat image comes last, so the rotation
  // checked after the loop is the one it sets.
  const Case cases[] = {{1, MaterialView::ShaderBall, 1.4f}, {2, MaterialView::Plane, 1.4f},
                        {3, MaterialView::Cube, 0.9f},       {4, MaterialView::Sphere, 1.4f},
                        {5, MaterialView::Cylinder, 0.9f},   {6, MaterialView::Image2d, 1.4f}};
  for(const Case& c : cases) {
    SCOPED_TRACE(c.row);
    chooseFromMenu(c.row);
    EXPECT_EQ(view->previewShape(), c.shape);
    EXPECT_FLOAT_EQ(view->shapeScale(), c.scale);
    EXPECT_EQ(view->drawingMode(), MaterialView::Material) << "a shape keeps the drawing mode";
  }
  EXPECT_EQ(view->sceneState().rotation(), (std::array<float, 2>{0, 0}));
  // Zoomed first so that the reset has something to undo; it restores the rotation (45, 100) even
  // with the flat image still chosen.
  input->wheel(at(10, 10), 1);
  chooseFromMenu(0);
  EXPECT_EQ(view->sceneState().rotation(), (std::array<float, 2>{45, 100}));
  EXPECT_FLOAT_EQ(view->zoom(), 1.f);
}

TEST_F(PreviewView, AShiftDragTurnsTheModelAndAPlainDragPansTheFlatImage) {
  input->press(at(50, 50), ButtonLeft, Event::M_Shift);
  input->move(at(70, 50), Event::M_Shift);
  input->release(at(70, 50), ButtonLeft, Event::M_Shift);
  // The drag covers 20 pixels to the right: the model turns by 20, and the first rotation angle
  // falls from 45 to 25.
  EXPECT_EQ(view->modelAngle(), 20);
  EXPECT_FLOAT_EQ(view->sceneState().rotation()[0], 25.f);

  view->setPreviewShape(MaterialView::Image2d);
  // Pan is kept in unzoomed units. At zoom 1.1 the drag by (11, 22) pixels below gives 11 / 1.1 =
  // 10 and 22 / 1.1 = 20.
  input->wheel(at(10, 10), 1);
  input->press(at(50, 50));
  input->move(at(61, 72));
  input->release(at(61, 72));
  EXPECT_NEAR(view->pan()[0], 10.f, 1e-4f);
  EXPECT_NEAR(view->pan()[1], 20.f, 1e-4f);
  EXPECT_EQ(view->sceneState().rotation(), (std::array<float, 2>{0, 0})) << "the flat image does not orbit";
}

TEST_F(PreviewView, TheFlatImageIsACentredSquareOverBlack) {
  view->setPreviewShape(MaterialView::Image2d);
  ChannelSet channels = material({std::array<float, 4>{0.2f, 0.4f, 0.8f, 1}});
  view->setMaterial(&channels);
  const auto        cmds = paintCommands();
  std::vector<Rect> black, textured;
  for(const auto& c : cmds) {
    if(c.kind != VectorImage::CommandKind::Rect)
      continue;
    // Sorts the rectangles into textured and pure black ones and ignores the rest, such as those
    // in other colours.
    if(c.brush.kind() == Brush::Kind::Texture)
      textured.push_back(ZorvaTest::rectOf(c));
    else if(c.brush.color() == Color(0, 0, 0, 1))
      black.push_back(ZorvaTest::rectOf(c));
  }
  ASSERT_FALSE(black.empty());
  EXPECT_EQ(black[0], (Rect{100, 100, 300, 200}));
  ASSERT_EQ(textured.size(), 1u);
  // The side is the shorter view side less 5 pixels at each end, 200 - 10 = 190. Centred, it
  // starts at x = 100 + (300 - 190) / 2 = 155 and y = 100 + (200 - 190) / 2 = 105.
  EXPECT_EQ(textured[0], (Rect{155, 105, 190, 190}));
  keep(render(
           [&] {
             VectorImage image;
             window->dispatchPaintEvent(image, *atlas);
             return image;
           }(),
           {0.3f, 0.3f, 0.3f, 1}),
       "materialview_flat_image");

  // Zoomed out until the side is ten pixels or less: only the black background.
  for(int i = 0; i < 32; ++i)
    input->wheel(at(10, 10), -1);
  // The 32 steps shrink the side from 190 to 190 / 1.1^32, about 9 pixels, just under the limit.
  for(const auto& c : paintCommands())
    EXPECT_FALSE(c.kind == VectorImage::CommandKind::Rect && c.brush.kind() == Brush::Kind::Texture);
}

TEST_F(PreviewView, OnlyAnEnvironmentDropIsTaken) {
  struct Case {
      const char* file;
      bool        taken;
  };
  // The image goes first, while no environment has been dropped yet.
  const Case cases[] = {{"images/a.png", false}, {"hdri/sky.hdr", true}};
  for(const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ProjectItem item = project->item(c.file);
    ProjectItemView   tile{uint64_t(Workspace::instance()->indexOf(item))};
    DropOverEvent     over(&tile, Point{10, 10});
    view->dragOver(over);
    // Hovering accepts both tiles; the kind of file decides only at the drop, where the image is
    // refused and does not become the environment.
    EXPECT_TRUE(over.isAccepted());
    DropOverEvent drop(&tile, Point{10, 10});
    view->dropEvent(drop);
    EXPECT_EQ(drop.isAccepted(), c.taken);
    EXPECT_EQ(view->environment() == item, c.taken);
  }
}

TEST_F(PreviewView, AMeshMissingFromTheLibraryLeavesTheViewCleared) {
  // The test project has no preview meshes.
  EXPECT_TRUE(view->previewMesh(MaterialView::ShaderBall).path().empty());
  ChannelSet channels = material({std::array<float, 4>{1, 0, 0, 1}});
  view->setMaterial(&channels);
  // Without a mesh there is nothing to draw even though a material is set, so no pixel of the
  // target may be covered.
  run([&](Encoder<CommandBuffer>& enc) { View3d::renderDirtyViews(enc, 0); });
  EXPECT_EQ(covered(pixels(view->colorTarget())), 0u);
}

// The standard library's shader ball, loaded by the real asset loader.
class ShaderBallView : public ZorvaTest::ViewTest {
  protected:
    void SetUp() override {
      ViewTest::SetUp();
      if(IsSkipped())
        return;
      // The views' own tessellated pipelines, with a small environment.
      Resources::Setup setup;
      setup.dataDir         = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultDataDir;
      setup.environmentPath = (dir / "small.hdr").string();
      // The base fixture's resources are released before their replacement is built with the new
      // setup. The loader keeps a reference to the new ones, so it is created after them.
      res.reset();
      res    = std::make_unique<Resources>(dev(), setup);
      ws     = std::make_unique<Workspace>(StdLibTest::Installed / "std.rpro", std::make_unique<CountingWorkers>());
      loader = std::make_unique<AssetLoader>(*res, [this] { ++loaded; });
    }
    void TearDown() override {
      // The loader goes before everything it uses: its callback writes to the counter, and it was
      // built on the resources that the base fixture tears down.
      loader.reset();
      ws.reset();
      ViewTest::TearDown();
    }

    std::unique_ptr<Workspace>   ws;
    std::unique_ptr<AssetLoader> loader;
    // Atomic because the loader's callback may count on another thread while the test polls.
    std::atomic<int>             loaded{0};
};

TEST_F(ShaderBallView, AConstantMaterialCoversPartOfTheView) {
  auto view = std::make_unique<ResultView>(false);
  // Large enough to judge the silhouette of the ball on the kept picture.
  view->resize(160, 160);
  const ProjectItem& ball = view->previewMesh(MaterialView::ShaderBall);
  ASSERT_FALSE(ball.path().empty());
  AssetLoader::post(ball.storage());
  // Loading runs in the background. The counter tells that a result has come in, and
  // deliverResults then hands it over to the item, so the mesh is checked only after that call.
  ASSERT_TRUE(TestEnv::eventually([&] { return loaded.load() > 0; }));
  loader->deliverResults();
  ASSERT_NE(ball.content<Paint::PaintMesh>(), nullptr);

  // The second channel is left empty on purpose, so the material is drawn with a channel missing.
  ChannelSet channels = material({std::array<float, 4>{0.9f, 0.3f, 0.1f, 1}, std::nullopt,
                                  std::array<float, 4>{0, 0, 0, 1}, std::array<float, 4>{0.5f, 0, 0, 1}});
  view->setMaterial(&channels);
  view->invalidate();
  run([&](Encoder<CommandBuffer>& enc) { View3d::renderDirtyViews(enc, 0); });
  keepTarget(view->colorTarget(), "materialview_shaderball");
  const auto px    = pixels(view->colorTarget());
  size_t     drawn = 0;
  // Alpha above one half counts as drawn. At 160 x 160 the ball must cover more than 2560 of the
  // 25600 pixels, and not the whole view.
  for(const auto& p : px)
    if(p[3] > 0.5f)
      ++drawn;
  // The view is cleared transparent; the ball covers a good part of it, not all.
  EXPECT_GT(drawn, px.size() / 10);
  EXPECT_LT(drawn, px.size());

  view->setDrawingMode(MaterialView::SingleTexture);
  run([&](Encoder<CommandBuffer>& enc) { View3d::renderDirtyViews(enc, 0); });
  keepTarget(view->colorTarget(), "materialview_shaderball_single");
  // The single-texture mode has to show the ball too, by the same floor of a tenth.
  EXPECT_GT(covered(pixels(view->colorTarget())), px.size() / 10);
}

}

namespace {

using PreviewTeardown = ZorvaTest::ViewTest;

}

// Closing a material editor never waits for the GPU: after the device was lost its preview goes
// without throwing out of its destructor.
TEST_F(PreviewTeardown, GoesAfterTheDeviceIsLost) {
  // The fixture's resources live on the shared device, which must stay usable.
  app.reset();
  res.reset();
  app = std::make_unique<Application>(&clock);
  Device lost(*api);
  // A second device with resources of its own takes the loss. The view is made while these are in
  // place, so its targets belong to the device about to be lost.
  auto   own  = resourcesOn(lost);
  auto   view = std::make_unique<ResultView>(false);
  view->resize(32, 32);
  // The device is idle before the loss, so no submitted work is still running when it strikes.
  lost.waitIdle();

  injectDeviceLoss(lost);
  // The view goes before the resources it was made with.
  EXPECT_NO_THROW(view.reset());
  own.reset();
  // Shows that the loss really took hold: waiting on this device now reports it, so the view above
  // did go on a lost device.
  ZorvaTest::expectGraphicsError([&] { lost.waitIdle(); }, GraphicsErrc::DeviceLost);
}
