#pragma once

// The material node editor with its three docks in one window, on the test device, with its
// preview jobs posted to a worker of the test's own: each job waits until the test releases it,
// and offers the channels and node previews the test gave it.

#include "graphfixture.h"

#include "app/foundation/contenttypeid.h"
#include "app/workspace.h"
#include "editors/nodes/materialnodeeditor.h"
#include "editors/nodes/nodeeditor.h"
#include "gpu/gpuexec.h"
#include "gpu/previewset.h"
#include "jobs/baseworker.h"
#include "platform/ui/inputdriver.h"
#include "platform/ui/listview.h"
#include "platform/ui/window.h"
#include "tests/eventually.h"
#include "tests/ui/widgets/viewfixture.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace NodesTest {

// A preview job that runs once the test releases it and ends without a result for the item.
class GateJob : public BaseWorker::Job {
  public:
    explicit GateJob(const void* nodeKey) : nodeKey(nodeKey) {}

    void run(BaseWorker::Result& result) override {
      std::unique_lock<std::mutex> lock(mutex);
      gate.wait(lock, [this] { return open; });
      result.content.status.store(ItemContent::NothingToDeliver);
    }
    void* outputFor(int32_t type) override {
      if(type == contentTypeId<ChannelSet>())
        return &channels;
      if(type == contentTypeId<PreviewSet>())
        return &previews;
      return nullptr;
    }
    bool isSameTarget(const Job&) const override { return false; }

    void release() {
      {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
      }
      gate.notify_all();
    }

    const void* const nodeKey;
    ChannelSet        channels;
    PreviewSet        previews;

  private:
    std::mutex              mutex;
    std::condition_variable gate;
    bool                    open = false;
};

class GateWorker : public BaseWorker {
  public:
    GateWorker() : BaseWorker(BackgroundWorkers::Painter, {}) {}
    ~GateWorker() override {
      for(auto& j : posted)
        j->release();
      stop();
    }

    std::shared_ptr<GateJob> post(const void* nodeKey) {
      auto job = std::static_pointer_cast<GateJob>(postJob(new GateJob(nodeKey)));
      posted.push_back(job);
      return job;
    }

    std::vector<std::shared_ptr<GateJob>> posted;
};

// The editor with its job posts going to the gate worker.
class SeamEditor : public MaterialNodeEditor {
  public:
    explicit SeamEditor(GateWorker& worker) : worker(worker) {}

    std::vector<const void*> postedKeys;

  protected:
    JobPtr postPreview(const ProjectItem&, const void* nodeKey) override {
      postedKeys.push_back(nodeKey);
      return worker.post(nodeKey);
    }

  private:
    GateWorker& worker;
};

class PreviewEditorTest : public ZorvaTest::ViewTest {
  protected:
    void SetUp() override {
      ViewTest::SetUp();
      if(IsSkipped())
        return;
      metrics = std::make_unique<InstalledMetrics>();
      project = std::make_unique<ItemFixture::TestProject>(
          std::initializer_list<const char*>{"images/a.png"},
          std::initializer_list<std::pair<const char*, const char*>>{{"nodes/m.nmat", "{}"}, {"nodes/f.nfn", "{}"}});
      item   = project->item("nodes/m.nmat");
      worker = std::make_unique<GateWorker>();
      window = std::make_unique<Tempest::Window>(1300, 900);
      input  = std::make_unique<Tempest::InputDriver>(*window, &clock);
      editor = &window->addWidget(new SeamEditor(*worker));
      editor->setGeometry(0, 0, 700, 600);
      editor->changed.connect([this] { ++changes; });
      const Tempest::Rect places[8] = {{}, {}, {}, {}, {700, 0, 300, 200}, {700, 200, 300, 200}, {700, 400, 600, 500}};
      for(uint8_t kind = 0; kind < 8; ++kind)
        if(auto tool = editor->createTool(kind)) {
          auto& placed = window->addWidget(tool.release());
          placed.setGeometry(places[kind]);
        }
    }
    void TearDown() override {
      window.reset();
      input.reset();
      // Releases the jobs still waiting, whose targets go before the device.
      worker.reset();
      project.reset();
      metrics.reset();
      ViewTest::TearDown();
    }

    // Opens the editor on a graph file's text.
    void open(const std::string& json, const char* file = "nodes/m.nmat") {
      item = project->item(file);
      deliverGraph(item, json);
      ASSERT_TRUE(editor->open(item));
    }
    Designer::NodeGraph& graph() const { return *editor->graph(); }
    NodeEditor&          nodes() const { return editor->nodeEditor(); }

    std::shared_ptr<GateJob> lastJob() const { return worker->posted.empty() ? nullptr : worker->posted.back(); }

    // Lets the job end and announces the delivery as the workspace does.
    void finish(const std::shared_ptr<GateJob>& job) {
      job->release();
      ASSERT_TRUE(TestEnv::eventually([&] { return BaseWorker::Job::isDone(job); }));
      Workspace::instance()->onResultsDelivered();
    }

    // One constant channel target: what a job that ran gives.
    void giveChannels(GateJob& job, std::array<float, 4> colour = {0.8f, 0.2f, 0.1f, 1}) {
      job.channels = material({colour});
    }
    // The node's output in the job's previews.
    void giveNodeOutput(GateJob& job, const void* node, std::array<float, 4> colour = {0.1f, 0.9f, 0.1f, 1}) {
      GpuExec      exec(*res);
      PreviewSet   set(dev(), 1);
      RenderTarget t = filled(colour);
      set.setOutput(exec, uint64_t(reinterpret_cast<uintptr_t>(node)), t.texture());
      job.previews = std::move(set);
    }

    // Selects exactly these nodes and frames, as the node editor's gestures do.
    void select(std::initializer_list<Designer::Node*> ns, std::initializer_list<size_t> fs = {}) {
      for(auto& n : graph().nodes)
        n->selected = 0;
      for(auto& f : graph().frames)
        f.selected = 0;
      for(Designer::Node* n : ns)
        n->selected = 1;
      for(size_t f : fs)
        graph().frames[f].selected = 1;
      nodes().selectionChanged();
    }

    std::unique_ptr<InstalledMetrics>         metrics;
    std::unique_ptr<ItemFixture::TestProject> project;
    ProjectItem                               item;
    std::unique_ptr<GateWorker>               worker;
    std::unique_ptr<Tempest::Window>          window;
    std::unique_ptr<Tempest::InputDriver>     input;
    SeamEditor*                               editor  = nullptr;
    int                                       changes = 0;
};

}
