#include "jobs/compillerworker.h"

#include "app/foundation/assetkind.h"
#include "app/foundation/itemregistry.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/projectstorage.h"
#include "compiler/nodegraphcompiler.h"
#include "compiler/resultcache.h"
#include "designer/funcnode.h"
#include "designer/nodegraph.h"
#include "jobs/paintworker.h"
#include "paint/brushsettings.h"
#include "paint/paintmesh.h"
#include "platform/core/log.h"

#include <algorithm>
#include <string>

namespace {

// The graphs that the graph's function nodes call, each once.
void collectCalledGraphs(const Designer::NodeGraph& graph, std::vector<ProjectItem>& out) {
  for(const auto& node : graph.nodes) {
    if(node->kind() != Designer::NodeKind::Function)
      continue;
    const ProjectItem& callee = static_cast<const Designer::FuncNode&>(*node).item;
    if(isNodeGraphKind(callee.kind()) && std::find(out.begin(), out.end(), callee) == out.end())
      out.push_back(callee);
  }
}

enum class CallWalk { NoCycle, Cycle, NotReady };

// Whether `start` is reached again through the calls of the graphs it calls; on a cycle,
// `cycle` holds the graphs on the way back to `start`, in call order. Each graph is read under
// its own lock, one at a time, and never `start` itself, whose lock the caller may hold or want.
// Without a cycle, a graph on the way that is still loading leaves the answer open.
CallWalk findCallCycle(const ItemStorage& start, const std::vector<ProjectItem>& called,
                       std::vector<ProjectItem>& cycle) {
  struct Step {
      ProjectItem graph;
      size_t      from; // the step that called it; First for the graphs `start` calls
  };
  constexpr size_t    First = size_t(-1);
  std::vector<Step>   steps;
  std::vector<size_t> pending;
  for(const auto& g : called) {
    steps.push_back({g, First});
    pending.push_back(steps.size() - 1);
  }
  std::vector<ProjectItem> seen;
  bool                     loading = false;
  while(!pending.empty()) {
    const size_t at = pending.back();
    pending.pop_back();
    const ProjectItem g = steps[at].graph;
    if(&g.storageRef() == &start) {
      for(size_t s = steps[at].from; s != First; s = steps[s].from)
        cycle.insert(cycle.begin(), steps[s].graph);
      return CallWalk::Cycle;
    }
    if(std::find(seen.begin(), seen.end(), g) != seen.end())
      continue;
    seen.push_back(g);
    std::vector<ProjectItem> next;
    const int32_t            r = g.visit<Designer::NodeGraph>(
        [&](Designer::NodeGraph& graph) { collectCalledGraphs(graph, next); }, ProjectItem::Read);
    loading = loading || r == ProjectItem::NotReady;
    for(auto& n : next) {
      steps.push_back({std::move(n), at});
      pending.push_back(steps.size() - 1);
    }
  }
  return loading ? CallWalk::NotReady : CallWalk::NoCycle;
}

// "a.nfn -> b.nfn -> a.nfn": the cycle from the graph that found it.
std::string cycleText(const ItemStorage& start, const std::vector<ProjectItem>& cycle) {
  std::string text = start.name();
  for(const auto& g : cycle)
    text += " -> " + g.storageRef().name();
  return text + " -> " + start.name();
}

}

CompillerWorker::CompillerJob::CompillerJob(std::shared_ptr<ItemStorage> item, Tempest::Device* device,
                                            CallCycles& cycles)
  : item(std::move(item)), device(device), cycles(cycles) {}

bool CompillerWorker::CompillerJob::isSameTarget(const Job& other) const {
  const auto* o = dynamic_cast<const CompillerJob*>(&other);
  return o != nullptr && o->item == item;
}

void CompillerWorker::CompillerJob::run(Result& result) {
  int32_t                  code       = Designer::NodeGraphCompiler::Failed;
  bool                     knownCycle = false;
  std::vector<ProjectItem> called;
  auto                     compile = [&](Designer::NodeGraph& graph) {
    // Under the reader lock: the revision cannot move while the graph is read.
    result.revision = item->revision();
    // Compiling it again would only ask for its callees' compiles again, and theirs for this one.
    knownCycle = cycles.stands(*item, result.revision);
    if(knownCycle)
      return;
    collectCalledGraphs(graph, called);
    Designer::NodeGraphCompiler::Target target;
    target.width  = uint32_t(graph.exportWidth);
    target.height = uint32_t(graph.exportHeight);
    target.format = graph.exportBits;
    auto bytecode = Designer::NodeGraphCompiler::compile(graph, target, code, device);
    if(code == Designer::NodeGraphCompiler::Compiled)
      result.content.bytecode = ContentPtr<Designer::MaterialBytecode>::make(std::move(bytecode));
  };
  const ProjectItem handle(item, -1, -1);
  const int32_t     visited = handle.visit<Designer::NodeGraph>(compile, ProjectItem::Read);
  if(visited == ProjectItem::Visited && knownCycle) {
    code                             = Designer::NodeGraphCompiler::Failed;
    result.content.callCycleRevision = result.revision;
  } else if(visited == ProjectItem::Visited && code == Designer::NodeGraphCompiler::Compiled) {
    // Calls between graphs are bound at run time, so the compiler alone cannot see a cycle
    // through other files. Left to run, each graph of the cycle would make the others stale
    // at every delivery and recompile for ever; found here, once per revision, it fails. Until
    // the UI thread has recorded the failure, each compile of the cycle's graphs asks for the
    // others' again: the cycle is reported by the first.
    std::vector<ProjectItem> cycle;
    switch(findCallCycle(*item, called, cycle)) {
    case CallWalk::Cycle: {
      std::vector<CallCycles::Member> members{{item, result.revision}};
      for(const auto& g : cycle)
        members.push_back({g.storage(), g.storageRef().revision()});
      if(cycles.found(std::move(members)))
        Tempest::Log::e("recursive node-graph detected: ", cycleText(*item, cycle));
      code                             = Designer::NodeGraphCompiler::Failed;
      result.content.callCycleRevision = result.revision;
      result.content.bytecode          = {};
      break;
    }
    case CallWalk::NotReady:
      code                    = Designer::NodeGraphCompiler::NotReady;
      result.content.bytecode = {};
      break;
    case CallWalk::NoCycle:
      cycles.broken(*item);
      break;
    }
  }
  switch(visited != ProjectItem::Visited ? visited : code) {
  case Designer::NodeGraphCompiler::Compiled:
    result.item = item;
    result.content.status.store(ItemContent::BytecodeResult);
    if(result.content.bytecode && result.content.bytecode->pipeline != nullptr)
      Tempest::Log::d("shader generated: ", item->name());
    break;
  case Designer::NodeGraphCompiler::NotReady:
    // The visit has asked for the graph, or a called graph is still loading.
    result.content.status.store(ItemContent::TryAgainResult);
    break;
  case Designer::NodeGraphCompiler::Failed:
    if(visited == ProjectItem::Visited) {
      // A recursive graph: the item keeps its previous bytecode and records that this
      // revision fails, so that visits stop asking for it and its users give up.
      result.item = item;
      result.content.status.store(ItemContent::BytecodeResult);
      break;
    }
    [[fallthrough]];
  default:
    // An item that failed: nothing to record, its status already says so.
    result.content.status.store(ItemContent::DiscardResult);
    break;
  }
}

CompillerWorker::CompillerWorker(Tempest::Device* device, std::function<void()> resultReady)
  : BaseWorker(BackgroundWorkers::Compiler, std::move(resultReady)), device(device) {
  dirty.reserve(4);
  registerInstance();
}

CompillerWorker::~CompillerWorker() { stop(); }

std::shared_ptr<BaseWorker::Job> CompillerWorker::post(const std::shared_ptr<ItemStorage>& item) {
  auto* w = static_cast<CompillerWorker*>(instance(BackgroundWorkers::Compiler));
  if(w == nullptr)
    return nullptr;
  return w->postJob(new CompillerJob(item, w->device, w->cycles));
}

uint32_t CompillerWorker::generation() { return generationOf(BackgroundWorkers::Compiler); }

void CompillerWorker::onDelivered(const std::shared_ptr<ItemStorage>& item) {
  // A failure changes nothing its users could compile against; marking them would bounce
  // between the graphs of a cycle forever.
  if(!item->compileFailed())
    dirty.emplace_back(item, -1, -1);
}

int64_t CompillerWorker::deliverResults() {
  const int64_t n = BaseWorker::deliverResults();
  if(!dirty.empty()) {
    std::vector<ProjectItem> taken;
    taken.swap(dirty);
    dirty.reserve(4);
    // A graph delivered twice in one batch is looked at once.
    std::vector<ProjectItem> graphs;
    for(auto& g : taken)
      if(std::find(graphs.begin(), graphs.end(), g) == graphs.end())
        graphs.push_back(std::move(g));
    markUsersStale(graphs);
    recomposeUsers(graphs);
  }
  if(n != 0)
    changed();
  return n;
}

namespace {

// Every entry of every open project, in the projects' order. The list is held for the walk:
// raising a revision must not race a rescan that replaces it.
template <class Visit>
void forEachEntry(Visit&& visit) {
  ItemRegistry* ws = ItemRegistry::instance();
  if(ws == nullptr)
    return;
  const auto projects = ws->projectsSnapshot();
  for(const auto& project : *projects) {
    const auto& storage = project.storage();
    for(size_t i = 0; i < storage->entryCount(); ++i)
      visit(storage->entry(i));
  }
}

}

void CompillerWorker::recomposeUsers(const std::vector<ProjectItem>& graphs) {
  if(ResultCache* cache = ResultCache::instance())
    for(const auto& g : graphs)
      cache->invalidateItem(g.storageRef());
  forEachEntry([&](const ProjectItem& item) {
    if(item.kind() != AssetKind::PaintMesh || item.storageRef().status() != ItemContent::PaintMeshLoaded)
      return;
    const Paint::PaintMesh* mesh = item.content<Paint::PaintMesh>();
    // One compose per mesh, however many of its graphs were recompiled.
    if(mesh != nullptr &&
       std::any_of(graphs.begin(), graphs.end(), [&](const ProjectItem& g) { return mesh->usesFile(g); }))
      PaintWorker::postCompose(item, Paint::EffectAddress{}, BrushSettings{}, {}, false, nullptr);
  });
}

void CompillerWorker::markUsersStale(const std::vector<ProjectItem>& graphs) {
  forEachEntry([&](const ProjectItem& item) {
    if(!isNodeGraphKind(item.kind()))
      return;
    ItemStorage& s = item.storageRef();
    if(s.status() != ItemContent::GraphLoaded)
      return;
    for(const auto& g : graphs) {
      bool uses = false;
      item.visit<Designer::NodeGraph>([&](Designer::NodeGraph& graph) { uses = graph.usesFile(g); }, ProjectItem::Read);
      if(uses)
        s.bumpRevision();
    }
  });
}
