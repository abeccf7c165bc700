#include "jobs/paintworker.h"

#include "app/foundation/assetkind.h"
#include "app/foundation/itemregistry.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/projectstorage.h"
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

// The paintable channels' format while a stroke is drawn: the default paint format.
PixelFormat strokeFormat() { return PixelFormat{512, 512, 8, 0, false}; }

bool hasTexture(const RenderTarget& t) { return !t.isEmpty() && t.w() > 0 && t.h() > 0; }

// An empty image of the transparent (0, 0, 0, 0) or white colour, for a painted target that
// was never drawn on.
const Tempest::Texture2d& blankTexture(const GpuContext& ctx, bool white) {
  if(white)
    return ctx.fallbackWhite;
  const RenderTarget* transparent = solidColorTransparent();
  if(transparent == nullptr)
    throw std::logic_error("the solid-colour table does not exist");
  return transparent->texture();
}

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
  const bool noChannels = channels.format.width == 0 || channels.format.height == 0 || channels.isEmpty();
  bool       noMask     = true;
  for(const auto& t : mask)
    noMask = noMask && t.isEmpty();
  return noChannels && noMask;
}

PaintWorker::ComposeJob::ComposeJob(std::shared_ptr<ItemStorage> item, StrokeOverride&& stroke,
                                    const Paint::EffectAddress& address, bool incremental)
  : item(std::move(item)), stroke(std::move(stroke)), address(address), incremental(incremental) {}

void* PaintWorker::ComposeJob::outputFor(int32_t typeId) {
  return typeId == contentTypeId<PreviewSet>() ? &thumbnails : nullptr;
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
  PaintWorker*      worker = PaintWorker::instance();
  const std::string what   = std::string(incremental ? "incremental composing: " : "full composing: ") + item->name();
  Tempest::Log::d(what);
  if(worker == nullptr) {
    result.content.status.store(ItemContent::DiscardResult);
    return;
  }
  RenderTargetPool::age();

  int32_t                 status = Failed;
  std::vector<ChannelSet> sets;
  PreviewSet              previews;
  const ProjectItem       handle(item, -1, -1);
  const int32_t           visited = handle.visitPaintMesh([&](Paint::PaintMesh& mesh, Paint::MeshMaps& maps) {
    previews = PreviewSet(worker->context.device, mesh.thumbnailCount());
    sets.clear();
    for(size_t i = 0; i < mesh.textureSets.size(); ++i)
      sets.emplace_back(0, PixelFormat{0, 0, 0, 0, false});
    status = worker->composeLayers(mesh, maps, item, sets, &previews, stroke, address, ComposeDilation, incremental);
  });

  if(visited == ProjectItem::NotReady ||
     (visited == ProjectItem::Visited && (status == NotReady || status == WaitForBaker))) {
    Tempest::Log::d(what, " - TryAgain");
    result.content.status.store(ItemContent::TryAgainResult);
    return;
  }
  if(visited != ProjectItem::Visited || status != Done) {
    Tempest::Log::d(what, " - Error");
    result.content.status.store(ItemContent::DiscardResult);
    return;
  }
  Tempest::Log::d(what, " - OK");
  thumbnails  = std::move(previews);
  result.item = item;
  result.content.composed.reserve(sets.size());
  for(auto& s : sets)
    result.content.composed.push_back(ContentPtr<ChannelSet>::make(std::move(s)));
  result.content.setIndex = incremental ? address.set : ItemContent::AllSets;
  result.content.status.store(incremental ? ItemContent::ComposedSetResult : ItemContent::ComposedResult);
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
                                                          GpuExec* exec) {
  PaintWorker* worker = instance();
  if(worker == nullptr)
    return nullptr;
  const Paint::PaintMesh* mesh = item.content<Paint::PaintMesh>();
  if(mesh == nullptr)
    return nullptr;

  StrokeOverride       stroke;
  Paint::EffectAddress kept{address.set, Paint::EffectAddress::None, Paint::EffectAddress::None, 0};
  if(!strokes.empty()) {
    if(exec == nullptr)
      throw std::invalid_argument("a stroke is blended on the posting thread's GpuExec");
    const Paint::Effect* effect = mesh->effectAt(address);
    if(effect != nullptr && effect->typeId() == Paint::Effect::PaintMaterial) {
      stroke = blendMaterialStroke(*exec, static_cast<const Paint::PaintMaterialEffect&>(*effect), brush, strokes);
      kept   = address;
    } else if(effect != nullptr && effect->typeId() == Paint::Effect::PaintMask) {
      stroke = blendMaskStroke(*exec, static_cast<const Paint::PaintMaskEffect&>(*effect), brush, strokes);
      kept   = address;
    }
  }
  return worker->postJob(new ComposeJob(item.storage(), std::move(stroke), kept, incremental));
}

PaintWorker::StrokeOverride PaintWorker::blendMaterialStroke(GpuExec& exec, const Paint::PaintMaterialEffect& effect,
                                                             const BrushSettings&             brush,
                                                             const std::vector<RenderTarget>& strokes) {
  const GpuContext& ctx = exec.context();
  // One row per UV tile of the set: a loaded effect holds rows only up to its last painted tile.
  const size_t   rows = std::max(effect.tileCount, effect.targets.size());
  StrokeOverride out;
  out.channels = ChannelSet(rows, strokeFormat());
  for(size_t t = 0; t < rows; ++t) {
    for(uint8_t c : Paint::PaintMaterialEffect::PaintableChannels) {
      const RenderTarget*       own    = t < effect.targets.size() ? &effect.targets[t][c] : nullptr;
      const Tempest::Texture2d& source = own != nullptr && hasTexture(*own) ? own->texture() : blankTexture(ctx, false);
      if(brush.enables[c] != 0 && t < strokes.size() && !strokes[t].isEmpty()) {
        const auto& col = brush.colors[c];
        out.channels[t].set(c, exec.applyBrush(source, strokes[t].texture(), brush.tool == BrushSettings::Eraser,
                                               brush.opacity, {col.x, col.y, col.z, col.w}));
      } else {
        RenderTarget copy(ctx.device, source.format(), source.w(), source.h());
        exec.blitAnisotropic(copy, source);
        out.channels[t].set(c, std::move(copy));
      }
    }
  }
  return out;
}

PaintWorker::StrokeOverride PaintWorker::blendMaskStroke(GpuExec& exec, const Paint::PaintMaskEffect& effect,
                                                         const BrushSettings&             brush,
                                                         const std::vector<RenderTarget>& strokes) {
  const GpuContext& ctx = exec.context();
  StrokeOverride    out;
  out.mask.reserve(effect.tileCount);
  for(size_t t = 0; t < effect.tileCount; ++t) {
    const RenderTarget*       own = t < effect.targets.size() ? &effect.targets[t] : nullptr;
    const Tempest::Texture2d& source =
        own != nullptr && hasTexture(*own) ? own->texture() : blankTexture(ctx, effect.white != 0);
    if(t < strokes.size() && !strokes[t].isEmpty())
      out.mask.push_back(exec.applyMask(source, strokes[t].texture(), brush.tool == BrushSettings::Eraser,
                                        brush.opacity, brush.maskValue));
    else
      out.mask.emplace_back();
  }
  return out;
}

int32_t PaintWorker::composeLayers(Paint::PaintMesh& mesh, Paint::MeshMaps& maps,
                                   const std::shared_ptr<ItemStorage>& item, std::vector<ChannelSet>& sets,
                                   PreviewSet* thumbnails, const StrokeOverride& stroke,
                                   const Paint::EffectAddress& address, uint32_t dilation, bool incremental) {
  for(const auto& set : mesh.textureSets)
    if(const int32_t r = inputsReady(set.layers); r != Done)
      return r;

  const bool strokeChannels = !(stroke.channels.format.width == 0 || stroke.channels.isEmpty());
  bool       strokeMask     = false;
  for(const auto& t : stroke.mask)
    strokeMask = strokeMask || !t.isEmpty();

  // The passes go to the queue in pieces, between which the window presents its frames.
  resumed = 0;
  const GpuExec::Batch batch(exec, GpuExec::Batch::InPieces);
  const ProjectItem    paintItem(item, -1, -1);
  const MeshDrawList   drawList = mesh.mesh.drawList();
  for(size_t i = 0; i < mesh.textureSets.size() && i < sets.size(); ++i) {
    const Paint::TextureSet& set      = mesh.textureSets[i];
    const bool               selected = i == address.set || address.set >= mesh.textureSets.size() || !incremental;
    if(set.used == 0 || !selected)
      continue;
    int32_t                          built = Failed;
    std::vector<uint64_t>            layerStarts;
    const Designer::MaterialBytecode program = Paint::LayerStackBuilder::forLayerStack(set, built, layerStarts);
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
      target.strokeChannels = strokeChannels && t < stroke.channels.size() ? &stroke.channels[t][0] : nullptr;
      target.strokeMask     = strokeMask && t < stroke.mask.size() ? &stroke.mask[t] : nullptr;
      target.paintedEffect  = painted;
      target.paintMesh      = &mesh;
      target.meshMaps       = &maps;
      target.textureSet     = i;
      target.tile           = t;
      target.paintItem      = paintItem;
      passes.fetch_add(1);
      if(const int32_t r = runKeepingBelow(program, layerStarts, edited, item, sets[i], target, incremental); r != Done)
        return r;

      // Texels outside the islands take their neighbours' colour, so that filtering across
      // a UV seam does not bleed the background in.
      const auto size = set.tileSize(t);
      const auto coverageFormat =
          set.format.bits == 16 ? Tempest::TextureFormat::RGBA16 : Tempest::TextureFormat::RGBA8;
      const auto      coverage = maps.coverage(i, t, coverageFormat, size.w, size.h, [&] {
        RenderTarget drawn(context.device, coverageFormat, size.w, size.h);
        passes.fetch_add(1);
        exec.bakePosition(drawn, drawList, i, t);
        // Kept beyond this composition: drawn even if the rest of it is abandoned.
        exec.settle();
        return drawn;
      });
      ChannelTargets& row      = sets[i][t];
      for(size_t k = 0; k < ChannelTargets::Count; ++k) {
        RenderTarget& channel = row[k];
        if(channel.isEmpty() || (channel.w() == 1 && channel.h() == 1))
          continue;
        RenderTarget dilated(context.device, channel.format(), channel.w(), channel.h());
        passes.fetch_add(1);
        exec.dilate(dilated, channel.texture(), coverage->texture(), int(dilation));
        row.set(k, std::move(dilated));
      }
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
                                     const std::vector<uint64_t>& layerStarts, size_t edited,
                                     const std::shared_ptr<ItemStorage>& item, ChannelSet& out,
                                     const ExecTarget& target, bool mayResume) {
  CompositeCache::Entry* kept = belowEdited.find(item, target.textureSet, target.tile);
  // Below the layer being edited; without one, below the layer the kept composite was for.
  const size_t layer = edited < layerStarts.size() ? edited : kept != nullptr ? kept->layer : layerStarts.size();
  if(layer >= layerStarts.size() || layerStarts[layer] == 0)
    return exec.exec(program, out, target, nullptr, 0);

  const uint64_t pc   = layerStarts[layer];
  const auto     size = RenderTarget::Size{uint32_t(out.format.width), uint32_t(out.format.height)};
  const uint64_t key  = CompositeCache::fingerprint(program, pc, *item, out.format, size.w, size.h);
  // A run with thumbnails takes the kept ones of the layers below; only a composite kept with
  // them, from a run that presented no thumbnails before this one, can give them.
  const bool freshPreviews = target.previews == nullptr || target.previews->size() == 0;
  const bool usable = mayResume && kept != nullptr && kept->layer == layer && kept->key == key && kept->state.taken &&
                      kept->state.pc == pc &&
                      (target.previews == nullptr || (freshPreviews && kept->state.hasPreviews));
  if(usable) {
    ++resumed;
    return exec.exec(program, out, target, nullptr, 0, &kept->state, nullptr);
  }

  CompositeCache::Entry fresh;
  fresh.set       = target.textureSet;
  fresh.tile      = target.tile;
  fresh.layer     = layer;
  fresh.key       = key;
  fresh.state.pc  = pc;
  const int32_t r = exec.exec(program, out, target, nullptr, 0, nullptr, &fresh.state);
  if(r == Done && fresh.state.taken) {
    fresh.state.hasPreviews = fresh.state.hasPreviews && freshPreviews;
    belowEdited.store(item, std::move(fresh));
  }
  return r;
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

  const Tempest::RenderPipeline& pipeline = function ? res->one_tex : res->ue4_dx;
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
