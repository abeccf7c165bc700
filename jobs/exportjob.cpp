/*
 * Composes a paint mesh or a node graph for export and leaves the channel sets in the job, not in
 * the item. postExport queues the job on the paint worker; run picks the path by the item's kind,
 * and the outcome goes to both `finalStatus` and the result. The sets in `composed` are meaningful
 * only once the status is NothingToDeliver; TryAgainResult means that something needed was not
 * ready yet.
 */
#include "jobs/exportjob.h"

#include "app/foundation/assetkind.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"
#include "compiler/nodegraphcompiler.h"
#include "designer/materialbytecode.h"
#include "designer/nodegraph.h"
#include "gpu/rendertargetpool.h"
#include "paint/meshmaps.h"
#include "paint/paintmesh.h"

PaintWorker::ExportJob::ExportJob(std::shared_ptr<ItemStorage> item)
  : item(std::move(item)), finalStatus(ItemContent::DiscardResult) {}

// The pointer is untyped, so the type id is the only check that the caller will read it as a
// vector of channel sets; other ids get null.
void* PaintWorker::ExportJob::outputFor(int32_t typeId) {
  return typeId == contentTypeId<std::vector<ChannelSet>>() ? &composed : nullptr;
}

// Equal only to itself: two exports of one item stay separate jobs, each with its own `composed`.
bool PaintWorker::ExportJob::isSameTarget(const Job& other) const { return &other == this; }

void PaintWorker::ExportJob::run(Result& result) {
  // Nothing reaches the item: the exporter reads the sets from the job.
  int32_t      status = ItemContent::DiscardResult;
  PaintWorker* worker = PaintWorker::instance();
  if(worker != nullptr) {
    RenderTargetPool::age();
    status = item->kind() == AssetKind::PaintMesh ? runPaintMesh(*worker) : runNodeGraph(*worker);
  }
  // Stored after `composed` has been filled, so whoever sees NothingToDeliver here finds the sets
  // complete.
  finalStatus.store(status);
  result.content.status.store(status);
}

int32_t PaintWorker::ExportJob::runPaintMesh(PaintWorker& worker) {
  int32_t                 composedStatus = Failed;
  std::vector<ChannelSet> sets;
  const ProjectItem       handle(item, -1, -1);
  const int32_t           visited = handle.visitPaintMesh([&](Paint::PaintMesh& mesh, Paint::MeshMaps& maps) {
    // One set per texture set, in the mesh's order, so an index means the same in both.
    for(size_t i = 0; i < mesh.textureSets.size(); ++i)
      sets.emplace_back(0, PixelFormat{0, 0, 0, 0, false});
    composedStatus = worker.composeLayers(mesh, maps, item, sets, nullptr, StrokeOverride{}, Paint::EffectAddress{},
                                                    ExportDilation, false);
  });
  // The visit's answer comes first: `composedStatus` says something only if the mesh was really
  // visited.
  if(visited == ProjectItem::NotReady)
    return ItemContent::TryAgainResult;
  if(visited != ProjectItem::Visited)
    return ItemContent::DiscardResult;
  switch(composedStatus) {
  case Done:
    // Handed over only on success; a failed or postponed run leaves `composed` as it was.
    composed = std::move(sets);
    return ItemContent::NothingToDeliver;
  case NotReady:
  case WaitForBaker:
    return ItemContent::TryAgainResult;
  default:
    return ItemContent::DiscardResult;
  }
}

int32_t PaintWorker::ExportJob::runNodeGraph(PaintWorker& worker) {
  // A private compile: the graph's own bytecode may be stale or compiled for the editor.
  Designer::MaterialBytecode program;
  PixelFormat                format{0, 0, 8, 0, false};
  int32_t                    compiled = Designer::NodeGraphCompiler::Failed;
  const ProjectItem          handle(item, -1, -1);
  const int32_t              visited = handle.visit<Designer::NodeGraph>([&](Designer::NodeGraph& graph) {
    // Only 32 bits per component make a float format; 8 or 16 give an integer one.
    format = PixelFormat{graph.exportWidth, graph.exportHeight, graph.exportBits, 0, graph.exportBits == 32};
    Designer::NodeGraphCompiler::Target target;
    target.width  = uint32_t(graph.exportWidth);
    target.height = uint32_t(graph.exportHeight);
    target.format = graph.exportBits;
    program       = Designer::NodeGraphCompiler::compile(graph, target, compiled);
  });

  // `answer` carries the visit's, the compiler's and the composer's code in turn, so the switch
  // below relies on the three agreeing on their values for done and not ready.
  int32_t answer = visited;
  if(answer == ProjectItem::Visited)
    answer = compiled;
  if(answer == Done) {
    // A job run again reuses the set it already has. Composing writes straight into it, so after a
    // failure its content must not be used.
    if(composed.size() != 1) {
      composed.clear();
      composed.emplace_back(1, format);
    }
    const int32_t evaluated = worker.composeNodeMaterial(program, composed[0], nullptr, format, nullptr, nullptr);
    answer                  = evaluated == Done ? Done : (evaluated == NotReady || evaluated == WaitForBaker) ? 2 : 1;
  }
  switch(answer) {
  case Done:
    return ItemContent::NothingToDeliver;
  case NotReady:
    return ItemContent::TryAgainResult;
  default:
    return ItemContent::DiscardResult;
  }
}

std::shared_ptr<PaintWorker::ExportJob> PaintWorker::postExport(const ProjectItem& item) {
  PaintWorker* worker = instance();
  if(worker == nullptr)
    return nullptr;
  const AssetKind kind   = item.kind();
  // Splits by kind just as run does: whatever is not a paint mesh is taken for a node graph. An
  // item without loaded content gets no job.
  const bool      loaded = kind == AssetKind::PaintMesh ? item.content<Paint::PaintMesh>() != nullptr
                                                        : item.content<Designer::NodeGraph>() != nullptr;
  if(!loaded)
    return nullptr;
  // The cast is unchecked and holds only while postJob returns an export job.
  return std::static_pointer_cast<ExportJob>(worker->postJob(new ExportJob(item.storage())));
}
