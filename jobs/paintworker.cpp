#include "jobs/paintworker.h"

#include "app/foundation/assetkind.h"
#include "app/foundation/itemregistry.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/projectstorage.h"
#include "compiler/regionplan.h"
#include "designer/materialbytecode.h"
#include "designer/nodegraph.h"
#include "gpu/rendertargetpool.h"
#include "gpu/resources.h"
#include "jobs/solidcolors.h"
#include "paint/brushsettings.h"
#include "paint/effect.h"
#include "paint/filleffect.h"
#include "paint/foldereffect.h"
#include "paint/layer.h"
#include "paint/layerstackbuilder.h"
#include "paint/meshmaps.h"
#include "paint/nodeeffect.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "paint/scene3d.h"
#include "platform/core/log.h"
#include "platform/gfx/texture2d.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

std::atomic<PaintWorker*> paintWorker{nullptr};

// Whether every input of the effects below is ready: 0, or the first answer that is not.
int32_t inputsReady(const std::vector<Paint::Layer>& layers);

int32_t visitAnswer(int32_t visited) {
  if(visited == ProjectItem::Visited)
    return PaintWorker::Done;
  return visited == ProjectItem::NotReady ? PaintWorker::NotReady : PaintWorker::Failed;
}

int32_t effectReady(const Paint::Effect& effect) {
  switch(effect.typeId()) {
  case Paint::Effect::Folder:
    return inputsReady(static_cast<const Paint::FolderEffect&>(effect).children);
  case Paint::Effect::Fill: {
    const auto& fill = static_cast<const Paint::FillEffect&>(effect);
    for(const ProjectItem& image : fill.image) {
      if(image.kind() != AssetKind::Image)
        continue;
      if(const int32_t r = visitAnswer(image.visit<Tempest::Texture2d>([](Tempest::Texture2d&) {})); r != 0)
        return r;
    }
    return PaintWorker::Done;
  }
  case Paint::Effect::NodeMaterial:
  case Paint::Effect::NodeMask: {
    const ProjectItem& graph = static_cast<const Paint::NodeEffect&>(effect).material;
    if(!isNodeGraphKind(graph.kind()))
      return PaintWorker::Done;
    return visitAnswer(graph.visit<Designer::MaterialBytecode>([](Designer::MaterialBytecode&) {}));
  }
  default:
    return PaintWorker::Done;
  }
}

int32_t inputsReady(const std::vector<Paint::Layer>& layers) {
  for(const Paint::Layer& layer : layers) {
    for(const auto& list : {&layer.effects, &layer.masks})
      for(const auto& effect : *list)
        if(const int32_t r = effectReady(*effect); r != 0)
          return r;
  }
  return PaintWorker::Done;
}

}

PaintWorker::StrokeOverride::StrokeOverride() : channels(0, PixelFormat{0, 0, 0, 0, false}) {}

bool PaintWorker::StrokeOverride::isEmpty() const {
  const ChannelSet& set        = materialChannels();
  const bool        noChannels = set.format.width == 0 || set.format.height == 0 || set.isEmpty();
  bool              noMask     = true;
  for(const auto& t : mask)
    noMask = noMask && t.isEmpty();
  return noChannels && noMask;
}

PaintWorker::ComposeJob::ComposeJob(std::shared_ptr<ItemStorage> item, StrokeOverride&& stroke,
                                    const Paint::EffectAddress& address, bool incremental,
                                    const Paint::EffectAddress& current, bool delivers)
  : item(std::move(item)), stroke(std::move(stroke)), address(address), incremental(incremental), current(current),
    delivers(delivers) {}

void* PaintWorker::ComposeJob::outputFor(int32_t typeId) {
  return typeId == contentTypeId<PreviewSet>() && !thumbnailsLeft ? &thumbnails : nullptr;
}

bool PaintWorker::ComposeJob::isSameTarget(const Job& other) const {
  // Asked of the queued job: an incremental one carries an edit that a merge could lose.
  if(incremental)
    return false;
  const auto* o = dynamic_cast<const ComposeJob*>(&other);
  return o != nullptr && o->item == item && o->address == address && o->incremental == incremental &&
         stroke.isEmpty() && o->stroke.isEmpty();
}

void PaintWorker::ComposeJob::run(Result& result) {
  PaintWorker* worker = PaintWorker::instance();
  // Only prepares the next stroke: the window goes on showing the document's composition.
  const bool preparing = stroke.progress.stroke == KeptCompositions::Document && !delivers;
  // A step of a stroke leaves the layer thumbnails to the composition of the stroke's end, even
  // when it composes the whole set (its first step after another document was painted).
  const bool        step = stroke.progress.stroke != 0 && stroke.progress.stroke != KeptCompositions::Document;
  const std::string what = std::string(preparing     ? "preparing a stroke: "
                                       : incremental ? "incremental composing: "
                                                     : "full composing: ") +
                           item->name();
  Tempest::Log::d(what);
  if(worker == nullptr) {
    result.content.status.store(ItemContent::DiscardResult);
    return;
  }
  ageTargetPool(incremental, stroke.progress);

  int32_t                 status = Failed;
  std::vector<ChannelSet> sets;
  PreviewSet              previews;
  const ProjectItem       handle(item, -1, -1);
  const int32_t           visited = handle.visitPaintMesh([&](Paint::PaintMesh& mesh, Paint::MeshMaps& maps) {
    previews = PreviewSet(worker->context.device, mesh.thumbnailCount());
    sets.clear();
    for(size_t i = 0; i < mesh.textureSets.size(); ++i)
      sets.emplace_back(0, PixelFormat{0, 0, 0, 0, false});
    // Without a stroke, the run keeps what lies below the current layer: the next stroke on it
    // then composes only what it draws, from its first step on.
    const bool keepsCurrent =
        stroke.isEmpty() && current.set == address.set && current.layer != Paint::EffectAddress::None;
    const Paint::EffectAddress& at = keepsCurrent ? current : address;
    status = worker->composeLayers(mesh, maps, item, sets, preparing || step ? nullptr : &previews, stroke, at,
                                             ComposeDilation, incremental);
  });

  if(visited == ProjectItem::NotReady ||
     (visited == ProjectItem::Visited && (status == NotReady || status == WaitForBaker))) {
    Tempest::Log::d(what, " - TryAgain");
    result.content.status.store(ItemContent::TryAgainResult);
    return;
  }
  // No run reads the blend again and this one's passes are done: once the stroke has ended, its
  // targets go back now rather than when the job is dropped.
  stroke = StrokeOverride();
  if(visited != ProjectItem::Visited || status != Done) {
    Tempest::Log::d(what, " - Error");
    result.content.status.store(ItemContent::DiscardResult);
    return;
  }
  Tempest::Log::d(what, " - OK");
  // What a stroke will start from stays with the worker; the window goes on showing the document.
  if(preparing) {
    thumbnailsLeft = true;
    result.content.status.store(ItemContent::NothingToDeliver);
    return;
  }
  thumbnails     = std::move(previews);
  thumbnailsLeft = step || worker->leftThumbnails();
  result.item    = item;
  result.content.composed.reserve(sets.size());
  for(auto& s : sets)
    result.content.composed.push_back(ContentPtr<ChannelSet>::make(std::move(s)));
  result.content.setIndex = incremental ? address.set : ItemContent::AllSets;
  result.content.status.store(incremental ? ItemContent::ComposedSetResult : ItemContent::ComposedResult);
}

void PaintWorker::ComposeJob::ageTargetPool(bool incremental, const StrokeProgress& progress) {
  // The steps of a stroke make targets of the same sizes again and again: the pool keeps what
  // the step before gave back for the next one. Dropped at each step, they would still wait for
  // the GPU when the next step made its own, and the stroke would hold both.
  if(incremental && progress.stroke != 0)
    return;
  RenderTargetPool::age();
}

PaintWorker::PaintWorker(const GpuContext& context, std::function<void()> resultReady, MaterialExec::BakeRequest bakes)
  : BaseWorker(BackgroundWorkers::Painter, std::move(resultReady)), context(context),
    exec(context, &solidColorTexture, std::move(bakes)), gpu(context) {
  paintWorker.store(this);
  registerInstance();
}

PaintWorker::~PaintWorker() {
  // The thread may be inside a job that uses the executors.
  stop();
  PaintWorker* self = this;
  paintWorker.compare_exchange_strong(self, nullptr);
}

PaintWorker* PaintWorker::instance() { return paintWorker.load(); }

int64_t PaintWorker::deliverResults() {
  const int64_t n = BaseWorker::deliverResults();
  if(n != 0)
    changed();
  return n;
}

std::shared_ptr<BaseWorker::Job> PaintWorker::postCompose(const ProjectItem& item, const Paint::EffectAddress& address,
                                                          const BrushSettings&             brush,
                                                          const std::vector<RenderTarget>& strokes, bool incremental,
                                                          GpuExec* exec, const StrokeProgress* progress,
                                                          bool prepareNext) {
  PaintWorker* worker = instance();
  if(worker == nullptr)
    return nullptr;
  const Paint::PaintMesh* mesh = item.content<Paint::PaintMesh>();
  if(mesh == nullptr)
    return nullptr;

  // A preparation still queued would only delay this composition, which composes what it
  // would have (a stroke's first step then starts from the composition below the layer).
  worker->withdraw(worker->preparing.lock());

  StrokeOverride       stroke;
  Paint::EffectAddress kept{address.set, Paint::EffectAddress::None, Paint::EffectAddress::None, 0};
  // No stroke is drawn: the blend of the last one goes once the jobs that read it are done. One
  // prepared for the next stroke stays while the document it was made from does.
  if(strokes.empty() && worker->keptBlend.stroke != KeptBlend::Prepared)
    worker->keptBlend = {};
  // A composition without a stroke lets go of what was composed for the next one.
  if(strokes.empty())
    worker->keptBlend.composed = false;
  // It can compose the set with the blend the next stroke starts from, which then needs no
  // composition of its own: the same composition, kept with a spare copy.
  if(strokes.empty() && prepareNext && exec != nullptr && address.set < mesh->textureSets.size()) {
    const Paint::Effect* effect = mesh->effectAt(address);
    if(effect != nullptr && effect->typeId() == Paint::Effect::PaintMaterial) {
      KeptBlend& blend = worker->keptBlend;
      if(blend.stroke != KeptBlend::Prepared || !blend.sameSource(*effect, item, brush))
        worker->prepareBlend(*exec, *mesh, item, address, brush);
      blend.composed      = true;
      stroke.keptChannels = blend.channels;
      stroke.progress     = StrokeProgress{KeptCompositions::Document, 0, 0, {}};
      kept                = address;
      // Not withdrawn as a preparation is by the next post: its poster waits for what it delivers.
      return worker->postJob(new ComposeJob(item.storage(), std::move(stroke), kept, incremental));
    }
  }
  if(!strokes.empty()) {
    if(exec == nullptr)
      throw std::invalid_argument("a stroke is blended on the posting thread's GpuExec");
    const Paint::Effect* effect = mesh->effectAt(address);
    if(effect != nullptr && effect->typeId() == Paint::Effect::PaintMaterial) {
      const auto& material = static_cast<const Paint::PaintMaterialEffect&>(*effect);
      if(progress != nullptr && progress->stroke != 0 && progress->from == 0)
        worker->takePreparedBlend(material, item, brush, progress->stroke);
      stroke = progress != nullptr && progress->stroke != 0
                   ? blendMaterialStep(*exec, material, brush, strokes, *progress)
                   : blendMaterialStroke(*exec, material, brush, strokes);
      kept   = address;
    } else if(effect != nullptr && effect->typeId() == Paint::Effect::PaintMask) {
      stroke = blendMaskStroke(*exec, static_cast<const Paint::PaintMaskEffect&>(*effect), brush, strokes);
      kept   = address;
    }
    if(progress != nullptr && !stroke.isEmpty())
      stroke.progress = *progress;
  }
  return worker->postJob(new ComposeJob(item.storage(), std::move(stroke), kept, incremental, address));
}

int32_t PaintWorker::composeLayers(Paint::PaintMesh& mesh, Paint::MeshMaps& maps,
                                   const std::shared_ptr<ItemStorage>& item, std::vector<ChannelSet>& sets,
                                   PreviewSet* thumbnails, const StrokeOverride& stroke,
                                   const Paint::EffectAddress& address, uint32_t dilation, bool incremental) {
  for(const auto& set : mesh.textureSets)
    if(const int32_t r = inputsReady(set.layers); r != Done)
      return r;

  // Only the steps of one stroke continue a kept composition; anything else lets them go.
  if(stroke.progress.stroke == 0)
    kept.clear();

  // The passes go to the queue in pieces, between which the window presents its frames.
  resumed        = 0;
  underAbove     = 0;
  regions        = 0;
  thumbnailsLeft = false;
  measures.clear();
  int32_t status = Done;
  {
    const GpuExec::Batch batch(exec, GpuExec::Batch::InPieces);
    status = composeSets(mesh, maps, item, sets, thumbnails, stroke, address, dilation, incremental);
  }
  if(status == Done)
    resolveMeasures(item, sets);
  measures.clear();
  return status;
}

int32_t PaintWorker::composeSets(Paint::PaintMesh& mesh, Paint::MeshMaps& maps,
                                 const std::shared_ptr<ItemStorage>& item, std::vector<ChannelSet>& sets,
                                 PreviewSet* thumbnails, const StrokeOverride& stroke,
                                 const Paint::EffectAddress& address, uint32_t dilation, bool incremental) {
  const ChannelSet& strokeSet      = stroke.materialChannels();
  const bool        strokeChannels = !(strokeSet.format.width == 0 || strokeSet.isEmpty());
  bool              strokeMask     = false;
  for(const auto& t : stroke.mask)
    strokeMask = strokeMask || !t.isEmpty();
  const ProjectItem  paintItem(item, -1, -1);
  const MeshDrawList drawList = mesh.mesh.drawList();
  for(size_t i = 0; i < mesh.textureSets.size() && i < sets.size(); ++i) {
    const Paint::TextureSet& set      = mesh.textureSets[i];
    const bool               selected = i == address.set || address.set >= mesh.textureSets.size() || !incremental;
    if(set.used == 0 || !selected)
      continue;
    int32_t                          built = Failed;
    std::vector<uint64_t>            layerStarts;
    LayerStacks                      layerStacks;
    const Designer::MaterialBytecode program =
        Paint::LayerStackBuilder::forLayerStack(set, built, layerStarts, &layerStacks);
    if(built != Done)
      return built;
    const Paint::Effect* painted = address.layer == Paint::EffectAddress::None ? nullptr : mesh.effectAt(address);
    // The top-level layer being edited (a folder, for a layer inside one).
    const size_t edited = i == address.set && address.layer != Paint::EffectAddress::None
                              ? topLevelLayer(set.layers, address.layer)
                              : set.layers.size();

    sets[i] = ChannelSet(set.tileSizes.size(), set.format);
    for(size_t t = 0; t < set.tileSizes.size(); ++t) {
      // The layer thumbnails are those of the first tile: a preview set shows the first cell
      // of each key.
      PreviewSet* previews = t == 0 ? thumbnails : nullptr;
      ExecTarget  target;
      target.previews       = previews;
      target.strokeChannels = strokeChannels && t < strokeSet.size() ? &strokeSet[t][0] : nullptr;
      target.strokeMask     = strokeMask && t < stroke.mask.size() ? &stroke.mask[t] : nullptr;
      target.paintedEffect  = painted;
      target.paintMesh      = &mesh;
      target.meshMaps       = &maps;
      target.textureSet     = i;
      target.tile           = t;
      target.paintItem      = paintItem;
      // Texels outside the islands take their neighbours' colour, so that filtering across
      // a UV seam does not bleed the background in.
      const auto size = set.tileSize(t);
      const auto coverageFormat =
          set.format.bits == 16 ? Tempest::TextureFormat::RGBA16 : Tempest::TextureFormat::RGBA8;
      const auto coverage = maps.coverage(i, t, coverageFormat, size.w, size.h, [&] {
        RenderTarget drawn(context.device, coverageFormat, size.w, size.h);
        passes.fetch_add(1);
        exec.bakePosition(drawn, drawList, i, t);
        // Kept beyond this composition: drawn even if the rest of it is abandoned.
        exec.settle();
        return drawn;
      });

      passes.fetch_add(1);
      if(incremental && stroke.progress.stroke != 0) {
        const int32_t r =
            composeRegion(program, layerStarts, edited, item, sets[i], target, *coverage, stroke, dilation);
        if(r == Done)
          continue;
        if(r != NotPossible)
          return r;
      }
      releaseKeptComposition(target, stroke.progress);
      // A stroke's step may leave the thumbnails as they were; a composition that also prepares
      // the next stroke makes them like any other.
      const bool mayLeaveThumbnails =
          stroke.progress.stroke != 0 && stroke.progress.stroke != KeptCompositions::Document;
      if(const int32_t r = runKeepingBelow(program, layerStarts, layerStacks, edited, item, sets[i], target,
                                           incremental, mayLeaveThumbnails);
         r != Done)
        return r;

      ChannelTargets& row = sets[i][t];
      for(size_t k = 0; k < ChannelTargets::Count; ++k) {
        RenderTarget& channel = row[k];
        if(channel.isEmpty() || (channel.w() == 1 && channel.h() == 1))
          continue;
        RenderTarget dilated(context.device, channel.format(), channel.w(), channel.h());
        passes.fetch_add(1);
        exec.dilate(dilated, channel.texture(), coverage->texture(), int(dilation));
        row.set(k, std::move(dilated));
      }
      measureDisplacement(row, i, t);
      if(stroke.progress.stroke == KeptCompositions::Document) {
        // Prepared for the next stroke, with the blend it starts from: the first step writes
        // into the targets nothing holds (these, unless they are delivered, else the spare made
        // now), the second into the others. Only the painted set is kept.
        if(i != address.set)
          continue;
        KeptCompositions::Entry& e = keepComposition(program, item, sets[i], target, stroke.progress);
        const uint32_t           w = uint32_t(sets[i].format.width), h = uint32_t(sets[i].format.height);
        makeSpare(e, w, h);
        catchUpSpare(e, w, h);
      } else if(stroke.progress.stroke != 0) {
        keepComposition(program, item, sets[i], target, stroke.progress);
      } else if(stroke.isEmpty() && i == address.set)
        // The next stroke on this set starts from it: only what its first step draws is composed.
        keepComposition(program, item, sets[i], target, StrokeProgress{KeptCompositions::Document, 0, 0, {}});
    }
  }
  return Done;
}

size_t PaintWorker::topLevelLayer(const std::vector<Paint::Layer>& layers, uint64_t flat) {
  uint64_t first = 0;
  for(size_t j = 0; j < layers.size(); ++j) {
    const Paint::FolderEffect* folder = layers[j].folder();
    const uint64_t             span   = 1 + (folder != nullptr ? Paint::flatLayerCount(folder->children) : 0);
    if(flat < first + span)
      return j;
    first += span;
  }
  return layers.size();
}

int32_t PaintWorker::runKeepingBelow(const Designer::MaterialBytecode& program,
                                     const std::vector<uint64_t>& layerStarts, const LayerStacks& layerStacks,
                                     size_t edited, const std::shared_ptr<ItemStorage>& item, ChannelSet& out,
                                     const ExecTarget& target, bool mayResume, bool mayLeaveThumbnails) {
  const Below       below = keptBelow(program, layerStarts, edited, item, out.format, target);
  const AboveEdited above = mayResume && (target.previews == nullptr || mayLeaveThumbnails)
                                ? aboveEdited(program, layerStarts, layerStacks, edited, item, out.format)
                                : AboveEdited{};
  if(above.possible) {
    if(const int32_t r = runUnderKeptAbove(program, above, below, edited, item, out, target); r != NotPossible)
      return r;
  }
  // The first run under the same layers above marks them, the second keeps their result: a
  // stroke whose steps recompose within a region runs here once.
  bool keep = false;
  if(above.possible) {
    const CompositeCache::Above* seen = belowEdited.findAbove(item, target.textureSet, target.tile, edited);
    keep                              = seen != nullptr && seen->key == above.key && !seen->hasResults;
    if(seen == nullptr || seen->key != above.key) {
      CompositeCache::Above mark;
      mark.set   = target.textureSet;
      mark.tile  = target.tile;
      mark.layer = edited;
      mark.key   = above.key;
      belowEdited.storeAbove(item, std::move(mark));
    }
  }
  RunCheckpoint atTop;
  atTop.pc                   = above.pc;
  RunCheckpoint* const top   = keep ? &atTop : nullptr;
  const auto           whole = [&](RunCheckpoint* takeAt) {
    if(const int32_t r = exec.exec(program, out, target, nullptr, 0, nullptr, takeAt, top); r != Done)
      return r;
    return top != nullptr && atTop.taken ? keepAbove(program, above, edited, item, out.format, target, atTop) : Done;
  };
  if(below.pc == 0)
    return whole(nullptr);
  if(mayResume && below.usable != nullptr) {
    ++resumed;
    if(const int32_t r = exec.exec(program, out, target, nullptr, 0, &below.usable->state, nullptr, top); r != Done)
      return r;
    return top != nullptr && atTop.taken ? keepAbove(program, above, edited, item, out.format, target, atTop) : Done;
  }

  const bool            freshPreviews = target.previews == nullptr || target.previews->size() == 0;
  CompositeCache::Entry fresh;
  fresh.set       = target.textureSet;
  fresh.tile      = target.tile;
  fresh.layer     = below.layer;
  fresh.key       = below.key;
  fresh.state.pc  = below.pc;
  const int32_t r = whole(&fresh.state);
  if(r == Done && fresh.state.taken) {
    fresh.state.hasPreviews = fresh.state.hasPreviews && freshPreviews;
    belowEdited.store(item, std::move(fresh));
  }
  return r;
}

PaintWorker::Below PaintWorker::keptBelow(const Designer::MaterialBytecode& program,
                                          const std::vector<uint64_t>& layerStarts, size_t edited,
                                          const std::shared_ptr<ItemStorage>& item, const PixelFormat& format,
                                          const ExecTarget& target) {
  Below                  below;
  CompositeCache::Entry* entry = edited < layerStarts.size()
                                     ? belowEdited.find(item, target.textureSet, target.tile, edited)
                                     : belowEdited.find(item, target.textureSet, target.tile);
  below.layer = edited < layerStarts.size() ? edited : entry != nullptr ? entry->layer : layerStarts.size();
  if(below.layer >= layerStarts.size() || layerStarts[below.layer] == 0)
    return below;
  below.pc = layerStarts[below.layer];
  below.key =
      CompositeCache::fingerprint(program, below.pc, *item, format, uint32_t(format.width), uint32_t(format.height));
  // A run with thumbnails takes the kept ones of the layers below; only a composite kept with
  // them, from a run that presented no thumbnails before this one, can give them.
  const bool freshPreviews = target.previews == nullptr || target.previews->size() == 0;
  const bool usable        = entry != nullptr && entry->layer == below.layer && entry->key == below.key &&
                      entry->state.taken && entry->state.pc == below.pc &&
                      (target.previews == nullptr || (freshPreviews && entry->state.hasPreviews));
  below.usable = usable ? entry : nullptr;
  return below;
}

namespace {

// The rectangle grown by n texels on every side. A side that would cross the edge of the
// w x h target spans the whole axis instead: the passes read across the wrap.
GpuExec::Rect grown(const GpuExec::Rect& r, uint32_t n, uint32_t w, uint32_t h) {
  GpuExec::Rect g{r.x - int32_t(n), r.y - int32_t(n), r.w + 2 * int32_t(n), r.h + 2 * int32_t(n)};
  if(g.x < 0 || g.x + g.w > int32_t(w)) {
    g.x = 0;
    g.w = int32_t(w);
  }
  if(g.y < 0 || g.y + g.h > int32_t(h)) {
    g.y = 0;
    g.h = int32_t(h);
  }
  return g;
}

// The rectangle the region's run holds its targets at: `read` grown to a power of two on each
// axis (at least 32 texels; the whole axis where that reaches it), kept inside the w x h target.
// The steps of a stroke then take their targets of the region's size back from the pool rather
// than leave one set of every size they drew.
GpuExec::Rect heldRegion(const GpuExec::Rect& read, uint32_t w, uint32_t h) {
  const auto axis = [](int32_t at, int32_t size, int32_t whole, int32_t& from, int32_t& span) {
    int32_t held = 32;
    while(held < size)
      held *= 2;
    if(held >= whole) {
      from = 0;
      span = whole;
      return;
    }
    from = std::clamp(at - (held - size) / 2, 0, whole - held);
    span = held;
  };
  GpuExec::Rect r;
  axis(read.x, read.w, int32_t(w), r.x, r.w);
  axis(read.y, read.h, int32_t(h), r.y, r.h);
  return r;
}

bool sameImage(const RenderTarget& a, const Tempest::Texture2d& b) {
  return !a.isEmpty() && a.w() == b.w() && a.h() == b.h() && a.format() == b.format();
}

bool anyShared(const ChannelTargets& row) {
  for(size_t k = 0; k < ChannelTargets::Count; ++k)
    if(row[k].isShared())
      return true;
  return false;
}

bool sameShapes(const ChannelTargets& a, const ChannelTargets& b) {
  for(size_t k = 0; k < ChannelTargets::Count; ++k) {
    if(a[k].isEmpty() != b[k].isEmpty())
      return false;
    if(!a[k].isEmpty() && (a[k].w() != b[k].w() || a[k].h() != b[k].h() || a[k].format() != b[k].format()))
      return false;
  }
  return true;
}

// The smallest rectangle holding both.
GpuExec::Rect united(const GpuExec::Rect& a, const GpuExec::Rect& b) {
  if(a.isEmpty())
    return b;
  if(b.isEmpty())
    return a;
  const int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int32_t x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

}

int32_t PaintWorker::composeRegion(const Designer::MaterialBytecode& program, const std::vector<uint64_t>& layerStarts,
                                   size_t edited, const std::shared_ptr<ItemStorage>& item, ChannelSet& out,
                                   const ExecTarget& target, const RenderTarget& coverage, const StrokeOverride& stroke,
                                   uint32_t dilation) {
  const StrokeProgress& progress = stroke.progress;
  const uint32_t        w = uint32_t(out.format.width), h = uint32_t(out.format.height);
  if(target.tile >= progress.changed.size() || w == 0 || h == 0)
    return NotPossible;
  // The layer thumbnails stay those of the last whole composition until the stroke ends: a
  // step redraws a few brush widths, the thumbnails would cost a whole atlas each time.
  const bool thumbnails         = target.previews != nullptr;
  ExecTarget regionTarget       = target;
  regionTarget.previews         = nullptr;
  KeptCompositions::Entry* last = kept.find(item, target.textureSet, target.tile);
  const uint64_t           key  = CompositeCache::fingerprint(program, program.code.size(), *item, out.format, w, h);
  const bool               continues = last != nullptr && last->key == key &&
                         ((last->stroke == progress.stroke && last->drawing == progress.from) ||
                          (last->stroke == KeptCompositions::Document && progress.from == 0));
  if(!continues)
    return NotPossible;

  // Below the edited layer: the kept composite, or nothing at all for the bottom layer.
  const Below   below = keptBelow(program, layerStarts, edited, item, out.format, regionTarget);
  RunCheckpoint start;
  start.taken                     = true;
  const RunCheckpoint* checkpoint = below.pc == 0 ? &start : below.usable != nullptr ? &below.usable->state : nullptr;
  if(checkpoint == nullptr)
    return NotPossible;
  const RegionPlan plan = RegionPlan::make(program, checkpoint->pc, target.paintedEffect, false);
  if(!plan.possible)
    return NotPossible;

  // The stored values change up to `reach` beyond the changed texels, the dilated ones up to
  // the dilation beyond that, which reads as far again. A tile the drawings did not touch
  // keeps its composition.
  const GpuExec::Rect& changed = progress.changed[target.tile];
  if(changed.w > 0 && changed.h > 0) {
    const GpuExec::Rect written = grown(changed, plan.reach + dilation, w, h);
    const GpuExec::Rect read    = grown(changed, plan.reach + 2 * dilation, w, h);
    // Most of the tile: the whole composition costs no more.
    if(uint64_t(read.w) * uint64_t(read.h) * 2 > uint64_t(w) * uint64_t(h))
      return NotPossible;
    const GpuExec::Rect           held   = heldRegion(read, w, h);
    const std::optional<RedRange> before = last->channels.redRange(TextureChannel::Displacement);
    last->stroke                         = 0; // until the region is in
    ChannelTargets& into                 = writableComposition(*last, written, w, h);
    bool            fits                 = true;
    const auto      finish               = [&](std::array<GpuValue, MaterialExec::ChannelCount>&   outputs,
                            const std::array<bool, MaterialExec::ChannelCount>& windowed) {
      for(size_t k = 0; k < ChannelTargets::Count; ++k) {
        const GpuValue& v = outputs[k];
        if(v.tag() == GpuValue::Empty)
          fits = fits && into[k].isEmpty();
        else if(v.tag() == GpuValue::Constant)
          fits = fits && into[k].w() == 1 && into[k].h() == 1;
        else if(windowed[k])
          fits = fits && into[k].w() == w && into[k].h() == h && into[k].format() == v.texture().format();
        else
          fits = fits && sameImage(into[k], v.texture());
      }
      if(fits)
        dilateRegion(outputs, windowed, into, coverage, GpuExec::Clip{w, h, held}, written, dilation);
    };
    const int32_t status =
        exec.execRegion(program, out.format, regionTarget, *checkpoint, plan, GpuExec::Clip{w, h, held}, finish);
    if(status != Done || !fits) {
      kept.erase(target.textureSet, target.tile);
      return status != Done ? status : NotPossible;
    }
    ++regions;
    // Outside the rectangle written the displacement is the one before; unknown until measured.
    const RenderTarget& displacement = into[TextureChannel::Displacement];
    into.setRedRange(TextureChannel::Displacement, std::nullopt);
    if(before && !displacement.isEmpty() && displacement.w() == 1 && displacement.h() == 1)
      into.setRedRange(TextureChannel::Displacement, before);
    else if(before && !displacement.isEmpty())
      measures.push_back(
          {target.textureSet, target.tile, exec.recordRedRange(displacement.texture(), written), before});
    else
      measureDisplacement(into, target.textureSet, target.tile);
  }

  // Delivered as they are: the next step writes into them only once nothing holds them.
  ChannelTargets& row = out[target.tile];
  for(size_t k = 0; k < ChannelTargets::Count; ++k) {
    row.set(k, last->channels[k].share());
    row.setRedRange(k, last->channels.redRange(k));
  }
  last->stroke   = progress.stroke;
  last->drawing  = progress.to;
  thumbnailsLeft = thumbnailsLeft || thumbnails;
  return Done;
}

void PaintWorker::dilateRegion(std::array<GpuValue, MaterialExec::ChannelCount>&   outputs,
                               const std::array<bool, MaterialExec::ChannelCount>& windowed, ChannelTargets& into,
                               const RenderTarget& coverage, const GpuExec::Clip& region, const GpuExec::Rect& written,
                               uint32_t dilation) {
  const GpuExec::ClipScope clip(exec, GpuExec::Clip{region.w, region.h, written});
  // The coverage of the region, for dilating the outputs held at the region's size.
  RenderTarget regionCoverage;
  for(size_t k = 0; k < ChannelTargets::Count; ++k) {
    if(!outputs[k].isTexture())
      continue;
    const Tempest::Texture2d& value = outputs[k].texture();
    if(!windowed[k]) {
      passes.fetch_add(1);
      exec.dilate(into[k], value, coverage.texture(), int(dilation));
      continue;
    }
    const uint32_t rw = uint32_t(region.rect.w), rh = uint32_t(region.rect.h);
    if(regionCoverage.isEmpty()) {
      regionCoverage = RenderTarget(context.device, coverage.format(), rw, rh);
      passes.fetch_add(1);
      exec.copyRect(regionCoverage, coverage.texture(), region.rect, 0, 0);
    }
    // Dilated in the region's own coordinates: what is placed lies the dilation's width inside
    // it (or spans the axis, where reads wrap as in the whole image).
    RenderTarget dilated(context.device, value.format(), rw, rh);
    passes.fetch_add(2);
    exec.dilate(dilated, value, regionCoverage.texture(), int(dilation));
    exec.copyRect(into[k], dilated.texture(),
                  GpuExec::Rect{written.x - region.rect.x, written.y - region.rect.y, written.w, written.h}, written.x,
                  written.y);
  }
}

ChannelTargets& PaintWorker::writableComposition(KeptCompositions::Entry& e, const GpuExec::Rect& written, uint32_t w,
                                                 uint32_t h) {
  if(!anyShared(e.channels)) {
    e.spareBehind = united(e.spareBehind, written);
    return e.channels;
  }
  // Every composition kept is still held: the step starts from a whole copy.
  if(e.spare.isEmpty() || anyShared(e.spare) || !sameShapes(e.spare, e.channels))
    makeSpare(e, w, h);
  catchUpSpare(e, w, h);
  std::swap(e.channels, e.spare);
  e.spareBehind = written;
  return e.channels;
}

void PaintWorker::makeSpare(KeptCompositions::Entry& e, uint32_t w, uint32_t h) {
  ChannelTargets fresh;
  for(size_t k = 0; k < ChannelTargets::Count; ++k)
    if(const RenderTarget& from = e.channels[k]; !from.isEmpty())
      fresh.ensure(context.device, k, from.format(), from.w(), from.h());
  e.spare       = std::move(fresh);
  e.spareBehind = {0, 0, int32_t(w), int32_t(h)};
}

void PaintWorker::catchUpSpare(KeptCompositions::Entry& e, uint32_t w, uint32_t h) {
  if(e.spareBehind.isEmpty())
    return;
  for(size_t k = 0; k < ChannelTargets::Count; ++k) {
    const RenderTarget& from = e.channels[k];
    if(from.isEmpty())
      continue;
    // A constant channel's one texel is copied whole.
    const bool          whole  = from.w() != w || from.h() != h;
    const GpuExec::Rect behind = whole ? GpuExec::Rect{0, 0, int32_t(from.w()), int32_t(from.h())} : e.spareBehind;
    passes.fetch_add(1);
    exec.copyRect(e.spare[k], from.texture(), behind, behind.x, behind.y);
    e.spare.setRedRange(k, e.channels.redRange(k));
  }
  e.spareBehind = {};
}

void PaintWorker::releaseKeptComposition(const ExecTarget& target, const StrokeProgress& progress) {
  // A whole composition of the tile takes the place of what a step of the stroke kept: the kept
  // targets nothing else holds go back to the pool before the run acquires its own, so that the
  // stroke never holds two whole compositions of its own beside the one the window shows.
  if(progress.stroke != 0)
    kept.erase(target.textureSet, target.tile);
}

KeptCompositions::Entry& PaintWorker::keepComposition(const Designer::MaterialBytecode&   program,
                                                      const std::shared_ptr<ItemStorage>& item, const ChannelSet& out,
                                                      const ExecTarget& target, const StrokeProgress& progress) {
  // The composition being delivered is kept as it is; the next step writes into other targets
  // while that one is held.
  KeptCompositions::Entry& e   = kept.at(item, target.textureSet, target.tile);
  const ChannelTargets&    row = out[target.tile];
  for(size_t k = 0; k < ChannelTargets::Count; ++k) {
    e.channels.set(k, row[k].share());
    e.channels.setRedRange(k, row.redRange(k));
  }
  e.spare          = ChannelTargets();
  e.spareBehind    = {};
  const uint32_t w = uint32_t(out.format.width), h = uint32_t(out.format.height);
  e.key     = CompositeCache::fingerprint(program, program.code.size(), *item, out.format, w, h);
  e.stroke  = progress.stroke;
  e.drawing = progress.to;
  return e;
}

void PaintWorker::measureDisplacement(ChannelTargets& row, size_t set, size_t tile) {
  const RenderTarget& displacement = row[TextureChannel::Displacement];
  if(displacement.isEmpty() || row.redRange(TextureChannel::Displacement))
    return;
  passes.fetch_add(1);
  measures.push_back({set, tile, exec.recordRedRange(displacement.texture(), GpuExec::Rect()), std::nullopt});
}

void PaintWorker::resolveMeasures(const std::shared_ptr<ItemStorage>& item, std::vector<ChannelSet>& sets) {
  constexpr size_t D = TextureChannel::Displacement;
  for(const Measure& m : measures) {
    RedRange r = exec.readRedRange(m.recorded);
    if(m.before)
      r = m.before->united(r);
    ChannelTargets& row = sets.at(m.set)[m.tile];
    row.setRedRange(D, r);
    KeptCompositions::Entry* e = kept.find(item, m.set, m.tile);
    if(e != nullptr && !row[D].isEmpty() && !e->channels[D].isEmpty() &&
       &e->channels[D].attachment() == &row[D].attachment())
      e->channels.setRedRange(D, r);
  }
}

PaintWorker::MaterialJob::MaterialJob(std::shared_ptr<ItemStorage> item, const void* nodeKey)
  : item(std::move(item)), nodeKey(nodeKey), channels(0, PixelFormat{0, 0, 0, 0, false}) {}

void* PaintWorker::MaterialJob::outputFor(int32_t typeId) {
  if(typeId == contentTypeId<ChannelSet>())
    return &channels;
  if(typeId == contentTypeId<PreviewSet>())
    return &previews;
  return nullptr;
}

bool PaintWorker::MaterialJob::isSameTarget(const Job& other) const {
  const auto* o = dynamic_cast<const MaterialJob*>(&other);
  return o != nullptr && o->item == item && o->nodeKey == nodeKey;
}

void PaintWorker::MaterialJob::run(Result& result) {
  Tempest::Log::d("node composing: ", item->name());
  PaintWorker* worker = PaintWorker::instance();
  if(worker == nullptr) {
    result.content.status.store(ItemContent::DiscardResult);
    return;
  }
  // The result names the item only once it succeeded: a failure here (the GPU out of memory)
  // says nothing about the graph, whose edits must stay savable.
  Designer::MaterialBytecode program;
  PixelFormat                format{0, 0, 8, 0, false};
  bool                       found = false;
  const ProjectItem          handle(item, -1, -1);
  const int32_t              visited = handle.visit<Designer::MaterialBytecode>([&](Designer::MaterialBytecode& code) {
    program = code;
    format  = PixelFormat{int32_t(code.targetWidth), int32_t(code.targetHeight), code.targetFormat, 0,
                         code.targetFormat == 32};
    result.revision = item->revision();
    found           = true;
  });

  int32_t             status = NotReady;
  Tempest::Attachment rendered;
  if(visited == ProjectItem::Visited) {
    RenderTargetPool::age();
    channels = ChannelSet(1, format);
    PreviewSet set(worker->context.device, program.previewCount);
    status   = worker->composeNodeMaterial(program, channels, &set, format, nodeKey, &rendered);
    previews = std::move(set);
  } else if(visited == ProjectItem::NothingToVisit) {
    status = Failed;
  }

  switch(status) {
  case Done:
    // Only the picture reaches the item; the editor reads channels and previews from the job.
    Tempest::Log::d("node composing - OK");
    result.item                    = item;
    result.content.materialPreview = ContentPtr<Tempest::Attachment>::make(std::move(rendered));
    result.content.status.store(ItemContent::MaterialResult);
    break;
  case Failed:
    Tempest::Log::d("node composing - Discard");
    result.content.status.store(ItemContent::DiscardResult);
    break;
  case NotReady:
    Tempest::Log::d(found ? "node composing - TryAgain" : "node composing - wait for compiller");
    result.content.status.store(ItemContent::TryAgainResult);
    break;
  case WaitForBaker:
    Tempest::Log::d("node composing - wait for baker");
    result.content.status.store(ItemContent::TryAgainResult);
    break;
  default:
    break;
  }
}

std::shared_ptr<BaseWorker::Job> PaintWorker::postMaterial(const ProjectItem& item, const void* nodeKey) {
  PaintWorker* worker = instance();
  if(worker == nullptr || item.content<Designer::NodeGraph>() == nullptr)
    return nullptr;
  return worker->postJob(new MaterialJob(item.storage(), nodeKey));
}

std::shared_ptr<BaseWorker::Job> PaintWorker::postMaterialFor(const ProjectItem& item) {
  PaintWorker* worker = instance();
  if(worker == nullptr)
    return nullptr;
  return worker->postJob(new MaterialJob(item.storage(), nullptr));
}

int32_t PaintWorker::composeNodeMaterial(const Designer::MaterialBytecode& program, ChannelSet& channels,
                                         PreviewSet* previews, const PixelFormat& format, const void* nodeKey,
                                         Tempest::Attachment* rendered) {
  channels.format        = format;
  ItemRegistry* registry = ItemRegistry::instance();
  if(registry == nullptr)
    return Failed;
  const auto projects = registry->projectsSnapshot();
  if(projects == nullptr || projects->empty())
    return Failed;
  const ProjectItem ball = projects->front().findItem(PreviewMeshPath);
  if(ball.storage() == nullptr || ball.kind() != AssetKind::PaintMesh)
    return Failed;

  int32_t       status  = NotReady;
  const int32_t visited = ball.visitPaintMesh([&](Paint::PaintMesh& mesh, Paint::MeshMaps& maps) {
    const int64_t set = previewTextureSet(mesh);
    if(set < 0) {
      status = Failed;
      return;
    }
    ExecTarget target;
    target.previews   = previews;
    target.outputNode = nodeKey;
    target.paintMesh  = &mesh;
    target.meshMaps   = &maps;
    target.textureSet = uint64_t(set);
    target.tile       = 0;
    target.paintItem  = ball;
    passes.fetch_add(1);
    status = exec.exec(program, channels, target, nullptr, 0);
    if(status == Done && channels.size() > 0) {
      const RenderTarget& displacement = channels[0][TextureChannel::Displacement];
      if(!displacement.isEmpty() && !channels[0].redRange(TextureChannel::Displacement))
        channels[0].setRedRange(TextureChannel::Displacement, exec.redRange(displacement.texture()));
    }
    if(rendered != nullptr) {
      passes.fetch_add(1);
      *rendered = runMaterial(channels, mesh, program.isFunction());
    }
  });
  if(visited == ProjectItem::NothingToVisit)
    return Failed;
  return status;
}

int64_t PaintWorker::previewTextureSet(const Paint::PaintMesh& mesh) {
  const auto& sets = mesh.textureSets;
  for(size_t i = 0; i < sets.size(); ++i)
    if(!sets[i].tileSizes.empty())
      return int64_t(i);
  return int64_t(sets.size()) - 1;
}

Tempest::Attachment PaintWorker::runMaterial(const ChannelSet& channels, const Paint::PaintMesh& mesh,
                                             bool function) const {
  const Resources* res = Resources::instance();
  if(res == nullptr)
    throw std::logic_error("the material preview draws with the view pipelines of Resources");
  Tempest::Device&    device = context.device;
  Tempest::Attachment color  = device.attachment(Tempest::TextureFormat::RGBA8, PreviewSize, PreviewSize);
  Tempest::ZBuffer    depth  = device.zbuffer(Tempest::TextureFormat::Depth16, PreviewSize, PreviewSize);

  Scene3d scene;
  scene.setPerspective(int(color.w()), int(color.h()));
  scene.setRotation(45, 100);
  scene.setMaterial(&channels);
  Tempest::Matrix4x4 upright;
  upright.rotateOX(90);
  scene.setModelMatrix(upright);
  scene.updateUniforms(0, function ? 0 : Scene3d::AllChannels);

  const Tempest::RenderPipeline& pipeline = scene.meshPipeline(0, 0, 0, function);
  Tempest::CommandBuffer         cmd      = device.commandBuffer();
  {
    auto enc = cmd.startEncoding(device);
    enc.setFramebuffer({Tempest::ColorTarget(color, Tempest::ClearColor{0, 0, 0, 0})},
                       Tempest::DepthTarget(depth, 1.f));
    scene.bindChunk(enc, 0, 0, 0, pipeline);
    for(const Mesh::Chunk& chunk : mesh.mesh.chunks)
      if(!chunk.drawIndices.empty())
        enc.draw(chunk.vbo, chunk.ibo);
    enc.setFramebuffer({});
  }
  // The scene's uniform buffer and descriptors must outlive the submission: wait here.
  Tempest::Fence fence = device.fence();
  device.submit(cmd, fence);
  fence.wait();
  return color;
}
