// The main window with the editors the program builds, its frames on a real swapchain, while
// work of another thread holds the GPU's one queue: a resize of the window (and with it of the
// paint canvas), a switch of tabs and a press on the canvas each return while the queue is still
// held, and the window shows the new size once the queue runs; a close request ends the event
// loop while the queue is held. A step that waited for the queue would hang until the watchdog
// let the queue go, and fail. The window's own end, though, waits for what was queued before it.

#include "tests/eventually.h"
#include "tests/platform/gfx/heldqueue.h"
#include "tests/privatedisplay.h"
#include "tests/ui/widgets/headless.h"
#include "tests/ui/window/gpu/editoritems.h"
#include "tests/ui/window/gpu/workspacewidgettest.h"

#include "designer/fontnodemetrics.h"
#include "designer/nodemetrics.h"
#include "editors/paint/canvas3d.h"
#include "editors/paint/paintmesheditor.h"
#include "paint/painteffect.h"
#include "platform/core/application.h"
#include "platform/ui/inputdriver.h"
#include "platform/ui/uioverlay.h"
#include "platform/window/sdlwindow.h"
#include "ui/widgets/meshview.h"
#include "ui/widgets/view3d.h"
#include "ui/window/main/editorarea.h"
#include "ui/window/main/mainwindow.h"
#include "ui/window/main/rootview.h"
#include "ui/window/main/windowlook.h"
#include "ui/window/questionbox.h"
#include "ui/window/swapchainframes.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Tempest;

namespace {

struct BusyQueue : ZorvaTest::WorkspaceWidgetTest {
    std::unique_ptr<ZorvaTest::PrivateDisplay> display;
    std::unique_ptr<SdlWindow>                 native;
    SwapchainFrames*                           frames = nullptr;
    std::unique_ptr<MainWindow>                window;
    std::unique_ptr<InputDriver>               input;
    std::unique_ptr<FontNodeMetrics>           metrics;

    void SetUp() override {
      WorkspaceWidgetTest::SetUp();
      if(IsSkipped())
        return;
      // The node editor lays its boxes out with the interface font, as at start-up.
      metrics = std::make_unique<FontNodeMetrics>(res->font);
      Designer::NodeMetrics::install(metrics.get());
      if(!ZorvaTest::onPath("Xvfb"))
        SKIP_OR_FAIL_IN_CI("Xvfb is not installed");
      display = std::make_unique<ZorvaTest::PrivateDisplay>();
      ASSERT_FALSE(display->name.empty()) << display->problem;
      ::setenv("DISPLAY", display->name.c_str(), 1);
      native = SdlWindow::create(NativeWindow::Normal, "busy queue", 800, 600);

      dir.write("P/P.rpro", "{}");
      for(const char* f : {"P/meshes/m.dmat", "P/materials/m.nmat"})
        dir.write(f, "read by nobody: the test delivers the content");
      ASSERT_TRUE(ws->openProject(dir / "P/P.rpro"));
      auto f =
          std::make_unique<SwapchainFrames>(dev(), *native, *atlas, [](Encoder<CommandBuffer>& enc, uint32_t slot) {
            View3d::renderDirtyViews(enc, slot);
          });
      frames = f.get();
      window = std::make_unique<MainWindow>(800, 600, std::move(f), WindowLook::from(*res));
      input  = std::make_unique<InputDriver>(*window, &clock);
    }
    void TearDown() override {
      input.reset();
      window.reset();
      native.reset();
      Designer::NodeMetrics::install(nullptr);
      metrics.reset();
      WorkspaceWidgetTest::TearDown();
    }
    ~BusyQueue() override { display.reset(); }

    EditorArea& area() const { return window->rootView().editorArea(); }
    size_t      open(const std::string& rel) {
           const ProjectItem it = ws->resolveReference("P:" + rel);
           EXPECT_NE(ZorvaTest::openEditor(dev(), area(), it, clock), nullptr);
           for(size_t i = 0; i < area().tabCount(); ++i)
        if(area().wrapper(i).item() == it)
          return i;
      return area().tabCount();
    }

    static Canvas3d* uvCanvas(PaintMeshEditor& editor) {
      for(size_t i = 0; i < 2; ++i)
        if(editor.canvas(i).viewMode() == MeshView::ModeUv)
          return &editor.canvas(i);
      return nullptr;
    }
    // Turns of the event loop, a frame interval apart.
    void turns(int n) {
      for(int i = 0; i < n; ++i) {
        clock.advance(FrameLoop::FrameInterval);
        Application::processEvents();
      }
    }
    // Turns until the window has presented a frame of its size and nothing waits for the GPU.
    bool shown() {
      return TestEnv::eventually([&] {
        turns(1);
        native->processInput();
        const Swapchain& sc = frames->swapchain();
        return sc.w() == uint32_t(window->w()) && sc.h() == uint32_t(window->h()) && !frames->presentPending() &&
               frames->framesDone() && !window->hasRepaintRequest();
      });
    }
    void resize(int w, int h) {
      SDL_SetWindowSize(SDL_GetWindowFromID(native->sdlId()), w, h);
      ASSERT_TRUE(TestEnv::eventually([&] {
        native->processInput();
        uint32_t x = 0, y = 0;
        native->drawableSize(x, y);
        return x == uint32_t(w) && y == uint32_t(h);
      }));
      window->resize(w, h);
    }
};

}

TEST_F(BusyQueue, ResizeTabSwitchPressAndCloseAnswerWhileAnotherThreadsWorkHoldsTheQueue) {
  if(IsSkipped())
    return;
  const size_t paintTab    = open("meshes/m.dmat");
  const size_t materialTab = open("materials/m.nmat");
  ASSERT_LT(materialTab, area().tabCount());
  area().setCurrentTab(paintTab);
  auto& editor = dynamic_cast<PaintMeshEditor&>(area().wrapper(paintTab).editor());
  ASSERT_TRUE(shown());

  Canvas3d* uv = uvCanvas(editor);
  ASSERT_NE(uv, nullptr);
  const Size canvasBefore = uv->size();
  // The document's one layer is a fill: the stroke paints nothing and says why in a box, closed here.
  std::vector<std::string> told;
  ZorvaTest::ModalScript   script({[&] {
    auto& box = dynamic_cast<QuestionBox&>(window->overlay(window->overlaysCount() - 1).widget(0));
    told.push_back(box.title().text());
    box.close();
  }});

  {
    ZorvaTest::HeldQueue held(dev());
    resize(700, 500);
    turns(20);
    EXPECT_TRUE(held.held()) << "the resize waited for the queue";
    EXPECT_NE(uv->size(), canvasBefore) << "the canvas was laid out anew";
    // The window's own frames were done: the swapchain is remade at once, not once the queue
    // has drained.
    EXPECT_EQ(frames->swapchain().w(), 700u);
    EXPECT_EQ(frames->swapchain().h(), 500u);

    area().setCurrentTab(materialTab);
    turns(5);
    area().setCurrentTab(paintTab);
    turns(5);
    EXPECT_TRUE(held.held()) << "a tab switch waited for the queue";

    // A press in the middle of the UV layout puts the first dab into the stroke targets.
    const uint64_t dabsBefore = uv->brushExec().submissions();
    input->press(uv->mapToRoot(Point{uv->w() / 2, uv->h() / 2}));
    turns(5);
    EXPECT_TRUE(held.held()) << "the press waited for the queue";
    EXPECT_TRUE(uv->isStrokeActive());
    EXPECT_GT(uv->brushExec().submissions(), dabsBefore) << "the dab went to the queue";
    EXPECT_FALSE(frames->framesDone()) << "the frames wait behind the held work";
  }
  input->release(uv->mapToRoot(Point{uv->w() / 2, uv->h() / 2}));
  EXPECT_TRUE(shown()) << "the window shows its new size once the queue runs";
  EXPECT_EQ(frames->swapchain().w(), 700u);

  // Nothing to ask about on closing: the press made no change to the document.
  ASSERT_FALSE(editor.isModified());
  ZorvaTest::HeldQueue held(dev());
  window->update();
  turns(2);
  Application::post([&] { window->requestClose(); });
  EXPECT_EQ(app->exec(), 0);
  EXPECT_TRUE(held.held()) << "the close request waited for the queue";
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].starts_with("Nothing was painted: ")) << told[0];
}

// The end of a stroke on a painted material, its undo and its redo draw into the document's
// images on the UI thread: each only queues its passes, and the window takes a resize meanwhile.
TEST_F(BusyQueue, AStrokesEndUndoAndRedoAnswerWhileAnotherThreadsWorkHoldsTheQueue) {
  if(IsSkipped())
    return;
  const ProjectItem it = ws->resolveReference("P:meshes/m.dmat");
  ZorvaTest::deliverContent(dev(), it);
  Paint::Layer& layer = it.content<Paint::PaintMesh>()->textureSets[0].layers[0];
  layer.effects.clear();
  layer.addEffect(std::make_unique<Paint::PaintMaterialEffect>(1));
  const size_t tab    = open("meshes/m.dmat");
  auto&        editor = dynamic_cast<PaintMeshEditor&>(area().wrapper(tab).editor());
  auto&        effect = static_cast<Paint::PaintMaterialEffect&>(*editor.paintMesh()->findEffect(editor.selection()));
  ASSERT_TRUE(shown());
  Canvas3d* uv = uvCanvas(editor);
  ASSERT_NE(uv, nullptr);
  const Size canvasBefore = uv->size();

  {
    ZorvaTest::HeldQueue held(dev());
    const Point          middle = uv->mapToRoot(Point{uv->w() / 2, uv->h() / 2});
    input->press(middle);
    turns(2);
    input->move(middle + Point{20, 10});
    turns(2);
    input->release(middle + Point{20, 10});
    turns(2);
    EXPECT_EQ(effect.strokes.size(), 1u) << "the stroke went into the document";
    editor.undo();
    turns(2);
    EXPECT_TRUE(effect.strokes.empty());
    editor.redo();
    turns(2);
    EXPECT_EQ(effect.strokes.size(), 1u);
    resize(720, 520);
    turns(10);
    EXPECT_TRUE(held.held()) << "the end of the stroke, the undo or the redo waited for the queue";
    // Laid out at once; its frames wait behind the held work with the stroke's dabs.
    EXPECT_EQ(window->w(), 720);
    EXPECT_NE(uv->size(), canvasBefore) << "the canvas was laid out anew";
  }
  EXPECT_TRUE(shown()) << "the window shows its new size once the queue runs";
  EXPECT_EQ(frames->swapchain().w(), 720u);
}

// The window's end waits for the queue: its frame objects and the swapchain go only once nothing
// queued uses them. Destroyed while another thread's work holds the queue, it returns only after
// that work has run, and without a message of the validation layer.
TEST_F(BusyQueue, TheWindowsEndWaitsForTheWorkQueuedBeforeIt) {
  if(IsSkipped())
    return;
  open("meshes/m.dmat");
  ASSERT_TRUE(shown());
  auto              held = std::make_unique<ZorvaTest::HeldQueue>(dev());
  std::atomic<bool> ended{false};
  bool              endedWhileHeld = false;
  window->update();
  turns(2);
  ASSERT_FALSE(frames->framesDone()) << "no frame waits behind the held work";
  // Long enough for the end to reach its wait; an end that does not wait comes well within it.
  std::thread releaser([&] {
    endedWhileHeld = TestEnv::eventually([&] { return ended.load(); }, std::chrono::milliseconds(1500));
    held->release();
  });
  input.reset();
  window.reset();
  ended = true;
  releaser.join();
  EXPECT_FALSE(endedWhileHeld) << "the window went while a frame it drew was still queued";
}
