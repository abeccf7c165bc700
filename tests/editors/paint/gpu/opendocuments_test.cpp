// Several paint meshes open at once, each in its own editor: a stroke on the one in front makes
// no work for the others, and what the paint worker keeps for the next stroke on the one in
// front stays there.

#include "tests/editors/paint/gpu/editorfixture.h"
#include "tests/eventually.h"

#include "jobs/backgroundworkerset.h"
#include "jobs/paintworker.h"
#include "paint/meshmaps.h"
#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

using namespace PaintEditorTest;
using Tempest::Point;

namespace {

// The lines the workers log while it lives, read from the test's thread.
class WorkerLog {
  public:
    WorkerLog() {
      Tempest::Log::setOutputCallback([this](Tempest::Log::Mode, const char* text) {
        const std::lock_guard<std::mutex> guard(sync);
        lines.emplace_back(text);
      });
    }
    ~WorkerLog() { Tempest::Log::setOutputCallback({}); }
    WorkerLog(const WorkerLog&)            = delete;
    WorkerLog& operator=(const WorkerLog&) = delete;

    size_t count(const std::string& line) const {
      const std::lock_guard<std::mutex> guard(sync);
      return size_t(std::count(lines.begin(), lines.end(), line));
    }
    std::string all() const {
      const std::lock_guard<std::mutex> guard(sync);
      std::string                       out;
      for(const std::string& l : lines)
        out += l + "\n";
      return out;
    }
    // The lines that name the document.
    std::vector<std::string> naming(const std::string& document) const {
      const std::lock_guard<std::mutex> guard(sync);
      std::vector<std::string>          out;
      for(const std::string& l : lines)
        if(l.find(document) != std::string::npos)
          out.push_back(l);
      return out;
    }

  private:
    mutable std::mutex       sync;
    std::vector<std::string> lines;
};

// A second paint mesh of the project, "n.dmat", delivered like the first, for an editor behind
// the one the fixture makes (as a tab behind the current one is hidden).
class OpenDocuments : public EditorTest {
  protected:
    void SetUp() override {
      dir.write("p/meshes/n.dmat");
      EditorTest::SetUp();
      if(IsSkipped())
        return;
      other = ws->resolveReference("p:meshes/n.dmat");
      ASSERT_NE(other.storage(), nullptr);
    }

    // A square of 64² as the loader delivers it, with its (empty) mesh maps.
    void deliverSquare(const ProjectItem& to) {
      Paint::PaintMesh doc(ZorvaTest::makeMesh(dev(), oneSquare()));
      for(auto& s : doc.textureSets) {
        s.format.width  = 64;
        s.format.height = 64;
      }
      ItemContent c;
      c.paintMesh = ContentPtr<Paint::PaintMesh>::make(std::move(doc));
      c.meshMaps  = ContentPtr<Paint::MeshMaps>::make();
      to.storageRef().applyPaintMesh(std::move(c), to.storageRef().lastWriteTime());
    }

    // The editor of the second document behind the fixture's, opened.
    PaintMeshEditor& openBehind(std::unique_ptr<ComposeQueue> q) {
      deliverSquare(other);
      behind = &window->addWidget(new PaintMeshEditor(*ws, *settings, std::move(q)));
      behind->setGeometry(0, 0, 800, 600);
      behind->setVisible(false);
      EXPECT_TRUE(behind->open(other));
      return *behind;
    }

    // The two editors change places, as their tabs do.
    void swapFront() {
      const bool front = editor->isVisible();
      editor->setVisible(!front);
      behind->setVisible(front);
      (front ? behind : editor)->broughtToFront();
    }

    // A drag across the middle of the front editor's UV canvas in `moves` steps; `afterMove`
    // runs after each.
    void drag(int moves, const std::function<void()>& afterMove) { drag(*editor, moves, afterMove); }
    void drag(PaintMeshEditor& on, int moves, const std::function<void()>& afterMove) {
      Canvas3d&   uv    = on.canvas(1);
      const Point start = uv.mapToRoot(Point{uv.w() / 2 - 40, uv.h() / 2});
      input->press(start);
      for(int i = 1; i <= moves; ++i) {
        input->move(Point{start.x + 80 * i / moves, start.y + (i % 2) * 4});
        afterMove();
      }
      input->release(Point{start.x + 80, start.y});
    }

    ProjectItem      other;
    PaintMeshEditor* behind = nullptr;
};

}

// The compositions of `q` posted without a stroke from `from` on.
size_t compositionsSince(const HandQueue& q, size_t from) {
  size_t n = 0;
  for(size_t i = from; i < q.posted.size(); ++i)
    n += q.posted[i]->strokeTiles == 0 ? 1 : 0;
  return n;
}

// The editor behind posts nothing while a stroke is drawn in front, however many compositions
// of the front one are delivered. The stroke's end asks for one composition, which also prepares
// the next stroke.
TEST_F(OpenDocuments, OnlyTheEditorInFrontPreparesItsNextStroke) {
  openSquare();
  auto       q         = std::make_unique<HandQueue>();
  HandQueue& backQueue = *q;
  openBehind(std::move(q));
  ASSERT_EQ(backQueue.posted.size(), 1u) << "the document behind is composed once when it opens";
  EXPECT_FALSE(backQueue.last().prepareNext) << "an editor behind prepares a stroke with its composition";
  backQueue.last().finished = true;
  ws->onResultsDelivered();
  EXPECT_TRUE(backQueue.prepared.empty()) << "an editor behind prepared a stroke";
  EXPECT_GT(queue->prepared.size(), 0u);

  const size_t before = queue->posted.size();
  drag(6, [&] {
    restPointer();
    finishPending();
  });
  EXPECT_EQ(compositionsSince(*queue, before), 1u) << "the stroke's end asks for one composition";
  EXPECT_TRUE(queue->last().prepareNext) << "the composition of the stroke's end does not prepare the next one";
  restPointer();
  finishPending();
  EXPECT_EQ(backQueue.posted.size(), 1u) << "the stroke in front composed the document behind";
  EXPECT_TRUE(backQueue.prepared.empty()) << "the stroke in front prepared a stroke behind";

  // A composition that no stroke asked for (a panel's value) prepares nothing on its way.
  editor->requestCompose(ComposeLevel::Incremental);
  ASSERT_GT(queue->posted.size(), 0u);
  EXPECT_FALSE(queue->last().prepareNext) << "a composition no stroke asked for prepares the next stroke";
}

// A click on the other tab and a stroke right after it: nothing is composed or prepared for the
// document that was in front, nor for the one brought to the front before its stroke's first step,
// whose end asks for one composition.
TEST_F(OpenDocuments, ATabSwitchAndAStrokePostNothingForTheDocumentThatWasInFront) {
  openSquare();
  auto       q         = std::make_unique<HandQueue>();
  HandQueue& backQueue = *q;
  openBehind(std::move(q));
  backQueue.last().finished = true;
  ws->onResultsDelivered();
  restPointer();
  const size_t frontPosts = queue->posted.size(), frontPrepared = queue->prepared.size();

  swapFront();
  EXPECT_EQ(backQueue.posted.size(), 1u) << "bringing a tab to the front composed its document";
  EXPECT_TRUE(backQueue.prepared.empty()) << "bringing a tab to the front prepared a stroke";
  ASSERT_FALSE(behind->strokeTargets().empty()) << "the document brought to the front has no stroke targets";

  drag(*behind, 4, [&] {
    restPointer();
    if(!backQueue.posted.empty())
      backQueue.last().finished = true;
    ws->onResultsDelivered();
  });
  EXPECT_GT(backQueue.posted.size() - compositionsSince(backQueue, 0), 0u) << "the stroke made no step";
  EXPECT_EQ(compositionsSince(backQueue, 1), 1u) << "the stroke's end asks for one composition";
  backQueue.last().finished = true;
  ws->onResultsDelivered();
  restPointer();
  EXPECT_EQ(queue->posted.size(), frontPosts) << "a composition of the document that was in front was posted";
  EXPECT_EQ(queue->prepared.size(), frontPrepared) << "a stroke was prepared for the document that was in front";
}

// Both tabs shown once, then a stroke in front with a composition delivered and a frame drawn at
// every move: no canvas of the editor behind renders, however often the deliveries invalidate
// it; brought to the front, each renders once.
TEST_F(OpenDocuments, DuringAStrokeNoHiddenViewRenders) {
  openSquare();
  openBehind(std::make_unique<HandQueue>());
  uint32_t   slot  = 0;
  const auto frame = [&] {
    run([&](Tempest::Encoder<Tempest::CommandBuffer>& enc) { View3d::renderDirtyViews(enc, slot); });
    slot ^= 1u;
  };
  const auto renders = [](const PaintMeshEditor& e) {
    std::vector<uint64_t> out;
    for(size_t i = 0; i < 2; ++i)
      out.push_back(e.canvas(i).canvasView().renderCount());
    return out;
  };
  swapFront();
  frame();
  swapFront();
  frame();
  const std::vector<uint64_t> behindBefore = renders(*behind);
  for(const uint64_t n : behindBefore)
    ASSERT_GT(n, 0u) << "each tab was shown once";
  const std::vector<uint64_t> frontBefore = renders(*editor);

  drag(6, [&] {
    restPointer();
    finishPending();
    frame();
  });
  restPointer();
  finishPending();
  frame();
  EXPECT_EQ(renders(*behind), behindBefore) << "a hidden canvas rendered during the stroke";
  const std::vector<uint64_t> frontAfter = renders(*editor);
  EXPECT_GT(frontAfter[0] + frontAfter[1], frontBefore[0] + frontBefore[1]) << "the stroke in front was not drawn";

  swapFront();
  frame();
  frame();
  EXPECT_EQ(renders(*behind), (std::vector<uint64_t>{behindBefore[0] + 1, behindBefore[1] + 1}))
      << "brought to the front, each canvas renders once";
}

namespace {

// The same two editors on the real paint worker. Every frame the window owes counts as
// presented: no window draws here.
// It counts what the editor asked of the worker.
class FramelessQueue : public ComposeQueue {
  public:
    bool                             windowHasFramesDue(GpuExec&) const override { return false; }
    std::shared_ptr<BaseWorker::Job> post(const Request& r) override {
      auto job = ComposeQueue::post(r);
      if(job != nullptr)
        (r.strokes != nullptr ? steps : compositions).push_back(job);
      return job;
    }
    std::shared_ptr<BaseWorker::Job> prepareStroke(const Request& r) override {
      auto job = ComposeQueue::prepareStroke(r);
      if(job != nullptr)
        preparations.push_back(job);
      return job;
    }
    std::vector<std::shared_ptr<BaseWorker::Job>> compositions, steps, preparations;
};

class OpenDocumentsOnTheWorker : public OpenDocuments {
  protected:
    void SetUp() override {
      OpenDocuments::SetUp();
      if(IsSkipped() || HasFatalFailure())
        return;
      ws.reset();
      ws    = std::make_unique<Workspace>(dir / "p/p.rpro", std::make_unique<BackgroundWorkerSet>(*res));
      item  = ws->resolveReference("p:meshes/m.dmat");
      other = ws->resolveReference("p:meshes/n.dmat");
      ASSERT_NE(item.storage(), nullptr);
      ASSERT_NE(other.storage(), nullptr);
    }
    void TearDown() override {
      // The editors go before the workers that run their jobs.
      window.reset();
      OpenDocuments::TearDown();
    }

    // Turns the event loop, which delivers the workers' results, until `done`.
    bool turnUntil(const std::function<bool()>& done) {
      return TestEnv::eventually([&] {
        clock.advance(5);
        Tempest::Application::processEvents();
        ws->poll();
        return done();
      });
    }
};

}

// A stroke in front with another document open behind: nothing of the one behind is composed
// or prepared; the stroke's end costs one composition, which also prepares the next stroke, and
// that one starts from what the worker kept for it.
TEST_F(OpenDocumentsOnTheWorker, AStrokeInFrontKeepsWhatTheNextOneStartsFrom) {
  auto            q     = std::make_unique<FramelessQueue>();
  FramelessQueue& front = *q;
  editor                = &window->addWidget(new PaintMeshEditor(*ws, *settings, std::move(q)));
  editor->setGeometry(0, 0, 800, 600);
  deliverSquare(item);
  WorkerLog log;
  ASSERT_TRUE(editor->open(item));
  openBehind(std::make_unique<FramelessQueue>());
  const auto prepared = [&] { return log.count("preparing a stroke: m.dmat - OK"); };
  ASSERT_TRUE(turnUntil([&] { return prepared() == 1; })) << "the editor in front never prepared\n" << log.all();
  const std::vector<std::string> opening = log.naming("n.dmat");

  // The stroke's end: one composition, which also prepares the next stroke.
  const size_t composedBefore = front.compositions.size();
  drag(6, [&] { ASSERT_TRUE(turnUntil([&] { return editor->pendingCompose() == nullptr; })); });
  ASSERT_TRUE(turnUntil([&] {
    return front.compositions.size() > composedBefore && BaseWorker::Job::isDone(front.compositions.back()) &&
           editor->pendingCompose() == nullptr && editor->composeLevel() == ComposeLevel::None;
  })) << log.all();
  EXPECT_EQ(front.compositions.size(), composedBefore + 1) << log.all();
  EXPECT_EQ(front.preparations.size(), 1u) << "the next stroke was prepared by a composition of its own\n" << log.all();
  EXPECT_EQ(log.naming("n.dmat"), opening) << "the stroke in front made work for the document behind";

  // The next stroke's press and first move: one step that composes only what it drew.
  Canvas3d&   uv    = editor->canvas(1);
  const Point start = uv.mapToRoot(Point{uv.w() / 2, uv.h() / 2 + 30});
  input->press(start);
  input->move(Point{start.x + 10, start.y});
  ASSERT_NE(editor->pendingCompose(), nullptr);
  ASSERT_TRUE(turnUntil([&] { return editor->pendingCompose() == nullptr; }));
  EXPECT_EQ(PaintWorker::instance()->regionRuns(), 1u) << "the first step did not continue the kept composition";
  input->release(Point{start.x + 10, start.y});
  EXPECT_EQ(log.naming("n.dmat"), opening);
}
