#pragma once

// The paint-mesh editor in a window on the test device, bound to a paint mesh delivered by hand
// into a workspace without workers; its compose jobs end when the test says so.

#include "tests/ui/widgets/headless.h"
#include "tests/ui/widgets/meshfixtures.h"
#include "tests/ui/widgets/widgetfixture.h"

#include "app/foundation/itemcontent.h"
#include "app/foundation/itemstorage.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "editors/paint/canvas3d.h"
#include "editors/paint/composequeue.h"
#include "editors/paint/paintmesheditor.h"
#include "editors/paint/painttoolcombo.h"
#include "editors/paint/texturesetlist.h"
#include "gpu/previewset.h"
#include "jobs/savejob.h"
#include "jobs/texturesetresizejob.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "platform/ui/inputdriver.h"
#include "platform/ui/menu.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace PaintEditorTest {

// A compose job that the test finishes.
class HandJob : public BaseWorker::Job {
  public:
    explicit HandJob(const ComposeQueue::Request& r)
      : incremental(r.incremental), strokeTiles(r.strokes != nullptr ? r.strokes->size() : 0), address(r.address),
        progress(r.progress), prepareNext(r.prepareNext) {}
    void  run(BaseWorker::Result&) override {}
    void* outputFor(int32_t) override { return finished ? &previews : nullptr; }
    bool  isSameTarget(const Job&) const override { return false; }

    bool                        finished = false;
    bool                        incremental;
    size_t                      strokeTiles;
    Paint::EffectAddress        address;
    PaintWorker::StrokeProgress progress;
    bool                        prepareNext;
    PreviewSet                  previews;
};

class HandQueue : public ComposeQueue {
  public:
    ~HandQueue() override {
      for(std::thread& t : threads)
        t.join();
    }
    // With a context, saves and texture-set resizes run on threads of their own, as the paint
    // worker runs them; without one there is no worker and the editor does them itself.
    const GpuContext*        jobContext = nullptr;
    std::shared_ptr<SaveJob> postSave(const ProjectItem& it) override {
      return jobContext != nullptr ? runOnThread(std::make_shared<SaveJob>(it.storage())) : nullptr;
    }
    std::shared_ptr<TextureSetResizeJob> postResize(const ProjectItem&                              it,
                                                    const std::shared_ptr<Paint::TextureSetResize>& r) override {
      return jobContext != nullptr ? runOnThread(std::make_shared<TextureSetResizeJob>(it.storage(), r, *jobContext))
                                   : nullptr;
    }
    template <class Job>
    std::shared_ptr<Job> runOnThread(std::shared_ptr<Job> job) {
      auto done = std::make_shared<std::atomic<bool>>(false);
      threadJobs.emplace_back(job, done);
      threads.emplace_back([job, done] {
        BaseWorker::Result r;
        job->run(r);
        done->store(true);
      });
      return job;
    }

    std::shared_ptr<BaseWorker::Job> post(const Request& r) override {
      auto job = std::make_shared<HandJob>(r);
      posted.push_back(job);
      if(onPost)
        onPost();
      return job;
    }
    bool isDone(const std::shared_ptr<BaseWorker::Job>& job) const override {
      for(const auto& [threadJob, done] : threadJobs)
        if(threadJob == job)
          return done->load();
      return job == nullptr || static_cast<const HandJob&>(*job).finished;
    }
    bool                             windowHasFramesDue(GpuExec&) const override { return framesDue; }
    std::shared_ptr<BaseWorker::Job> prepareStroke(const Request& r) override {
      prepared.push_back(r.address);
      return nullptr;
    }
    // The pipelines are made at first use: the checks here are of the protocol, not its cost.
    std::shared_ptr<BaseWorker::Job> buildStrokePipelines() override { return nullptr; }
    std::shared_ptr<BaseWorker::Job> rehearseStroke(const Request& r) override {
      rehearsed.push_back(r.address);
      return nullptr;
    }

    HandJob& last() const { return *posted.back(); }

    std::vector<std::shared_ptr<HandJob>> posted;
    // The effects the next stroke was prepared for, in order.
    std::vector<Paint::EffectAddress> prepared;
    // The effects a stroke's blend and steps were rehearsed for, in order.
    std::vector<Paint::EffectAddress> rehearsed;
    // What the queue says of the window's frames.
    bool framesDue = false;
    // Called at each post, to see the document as the job would read it.
    std::function<void()>                                                                        onPost;
    std::vector<std::pair<std::shared_ptr<BaseWorker::Job>, std::shared_ptr<std::atomic<bool>>>> threadJobs;
    std::vector<std::thread>                                                                     threads;
};

// A composition reading the document on a worker thread, as the paint worker holds it for a whole
// job, GPU waits included, until the test lets it go. Should the window wait for it after all, a
// watchdog lets go after a while: the step returns and the test fails instead of hanging.
class HeldDocument {
  public:
    explicit HeldDocument(const ProjectItem& item)
      : thread([this, item] {
          item.visit<Paint::PaintMesh>([this](Paint::PaintMesh&) {
            entered.set_value();
            expired = letGo.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::timeout;
          });
        }) {
      entered.get_future().wait();
    }
    ~HeldDocument() { release(); }
    HeldDocument(const HeldDocument&)            = delete;
    HeldDocument& operator=(const HeldDocument&) = delete;

    void release() {
      if(!thread.joinable())
        return;
      letGo.set_value();
      thread.join();
    }
    // Whether the watchdog had to let go: something waited for the document.
    bool wasWaitedFor() const { return expired; }

  private:
    std::promise<void> entered, letGo;
    std::atomic<bool>  expired{false};
    std::thread        thread;
};

class EditorTest : public ZorvaTest::WidgetTest {
  protected:
    void SetUp() override {
      WidgetTest::SetUp();
      if(IsSkipped())
        return;
      dir.write("p/p.rpro", "{}");
      dir.write("p/meshes/m.dmat");
      // Items to drop on the editor and to use as a smart mask.
      dir.write("p/hdri/sky.hdr");
      dir.write("p/images/a.png");
      dir.write("p/masks/id.nmsk", "{}");
      settings = std::make_unique<Settings>(dir / "settings.json");
      ws       = std::make_unique<Workspace>(dir / "p/p.rpro", nullptr);
      item     = ws->resolveReference("p:meshes/m.dmat");
      ASSERT_NE(item.storage(), nullptr);
      window = std::make_unique<Tempest::Window>(800, 600);
      input  = std::make_unique<Tempest::InputDriver>(*window, &clock);
    }
    void TearDown() override {
      input.reset();
      window.reset();
      tool.reset();
      ws.reset();
      settings.reset();
      WidgetTest::TearDown();
    }

    // The editor filling the window, with its texture-set panel, not yet opened.
    PaintMeshEditor& makeEditor() {
      auto q = std::make_unique<HandQueue>();
      queue  = q.get();
      editor = &window->addWidget(new PaintMeshEditor(*ws, *settings, std::move(q)));
      editor->setGeometry(0, 0, 800, 600);
      tool = editor->createTool(3);
      editor->changed.connect([this] { ++changes; });
      return *editor;
    }

    // Delivers a paint mesh of the parts (one chunk each) as the loader would.
    Paint::PaintMesh& deliver(const std::vector<ZorvaTest::MeshPart>& parts, uint32_t setSize = 64) {
      return deliver(Paint::PaintMesh(ZorvaTest::makeMesh(dev(), parts)), setSize);
    }
    // Delivers the paint mesh as the loader would.
    Paint::PaintMesh& deliver(Paint::PaintMesh doc, uint32_t setSize = 64) {
      for(auto& s : doc.textureSets) {
        s.format.width  = int32_t(setSize);
        s.format.height = int32_t(setSize);
      }
      ItemContent r;
      r.paintMesh          = ContentPtr<Paint::PaintMesh>::make(std::move(doc));
      ItemStorage& storage = item.storageRef();
      storage.applyPaintMesh(std::move(r), storage.lastWriteTime());
      return *item.content<Paint::PaintMesh>();
    }

    // A square on tile 1001 for material 0.
    static std::vector<ZorvaTest::MeshPart> oneSquare() { return {ZorvaTest::square()}; }

    // Opens the editor on a delivered square and finishes the first compose.
    void openSquare(uint32_t setSize = 64) {
      makeEditor();
      deliver(oneSquare(), setSize);
      ASSERT_TRUE(editor->open(item));
      finishPending();
    }

    // The pointer stays where it is long enough for every timer the editor started to run.
    void restPointer() {
      clock.advance(1000);
      Tempest::Application::processEvents();
    }

    void finishPending() {
      if(!queue->posted.empty())
        queue->last().finished = true;
      ws->onResultsDelivered();
    }

    // A brush stroke of two UV points in the middle of the first tile.
    static Paint::Stroke uvStroke() {
      Paint::Stroke s;
      s.uvSpace    = 1;
      s.size       = 0.1f;
      s.spacing    = 0.1f;
      s.points     = {{0.4f, 0.5f, 0.f}, {0.6f, 0.5f, 0.f}};
      s.normals    = {{0, 0, 1}, {0, 0, 1}};
      s.enables[0] = 1; // albedo
      s.colors[0]  = {1, 0, 0, 1};
      return s;
    }

    // The square opened, its jobs run on the test's device: the painted layer strokes go to.
    Paint::PaintMaterialEffect& openSquareToPaint() {
      openSquare();
      queue->jobContext = res.get();
      return static_cast<Paint::PaintMaterialEffect&>(*editor->paintMesh()->findEffect(editor->selection()));
    }
    // uvStroke with the eraser.
    static Paint::Stroke uvEraser() {
      Paint::Stroke s = uvStroke();
      s.eraser        = 1;
      return s;
    }

    // The rows of the menu open in the topmost overlay.
    std::vector<Tempest::Menu::ItemButton*> menuRows() const {
      std::vector<Tempest::Menu::ItemButton*> out;
      collectRows(window->overlay(window->overlaysCount() - 1), out);
      return out;
    }
    static void collectRows(Tempest::Widget& w, std::vector<Tempest::Menu::ItemButton*>& out) {
      if(auto* b = dynamic_cast<Tempest::Menu::ItemButton*>(&w)) {
        out.push_back(b);
        return;
      }
      for(size_t i = 0; i < w.widgetsCount(); ++i)
        collectRows(w.widget(i), out);
    }
    // What the window's widgets draw now.
    std::vector<Tempest::VectorImage::Command> paintWindow() {
      Tempest::VectorImage image;
      window->dispatchPaintEvent(image, *atlas);
      return image.commands();
    }
    void clickCentre(const Tempest::Widget& w) { input->click(w.mapToRoot(Tempest::Point{w.w() / 2, w.h() / 2})); }

    std::unique_ptr<Settings>             settings;
    std::unique_ptr<Workspace>            ws;
    std::unique_ptr<Tempest::Window>      window;
    std::unique_ptr<Tempest::InputDriver> input;
    ProjectItem                           item;
    PaintMeshEditor*                      editor = nullptr;
    HandQueue*                            queue  = nullptr;
    std::unique_ptr<BaseEditor::BaseTool> tool;
    int                                   changes = 0;
};

}
