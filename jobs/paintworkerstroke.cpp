// The paint worker's side of a stroke on the thread that posts it: the blend of the stroke's
// coverage with the painted effect's images, kept between the steps of one stroke, and what is
// made between strokes so that the next one starts without waiting (its blend, the set composed
// with it, the pipelines of its first passes).
#include "jobs/paintworker.h"

#include "app/foundation/itemstorage.h"
#include "jobs/solidcolors.h"
#include "paint/brushsettings.h"
#include "paint/effect.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "platform/core/log.h"
#include "platform/gfx/texture2d.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace {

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

}

PaintWorker::StrokeOverride PaintWorker::blendMaterialStroke(GpuExec& exec, const Paint::PaintMaterialEffect& effect,
                                                             const BrushSettings&             brush,
                                                             const std::vector<RenderTarget>& strokes) {
  return blendMaterial(exec, effect, brush, [&](size_t t) -> BlendedStroke {
    if(t >= strokes.size() || strokes[t].isEmpty())
      return {};
    return {&strokes[t].texture(), strokes[t].w(), strokes[t].h()};
  });
}

PaintWorker::StrokeOverride PaintWorker::blendMaterial(GpuExec& exec, const Paint::PaintMaterialEffect& effect,
                                                       const BrushSettings&                        brush,
                                                       const std::function<BlendedStroke(size_t)>& strokeOf) {
  const GpuContext& ctx = exec.context();
  // One row per UV tile of the set: a loaded effect holds rows only up to its last painted tile.
  const size_t   rows = std::max(effect.tileCount, effect.targets.size());
  StrokeOverride out;
  out.channels = ChannelSet(rows, strokeFormat());
  for(size_t t = 0; t < rows; ++t) {
    const BlendedStroke stroke = strokeOf(t);
    for(uint8_t c : TextureChannel::Paintable) {
      const RenderTarget*       own    = t < effect.targets.size() ? &effect.targets[t][c] : nullptr;
      const Tempest::Texture2d& source = own != nullptr && hasTexture(*own) ? own->texture() : blankTexture(ctx, false);
      if(brush.enables[c] != 0 && stroke.texture != nullptr) {
        const auto&  col = brush.colors[c];
        RenderTarget blended(ctx.device, Tempest::TextureFormat::RGBA8, stroke.w, stroke.h);
        const bool   same = own != nullptr && hasTexture(*own) && own->w() == stroke.w && own->h() == stroke.h &&
                          own->format() == Tempest::TextureFormat::RGBA8;
        if(stroke.covers)
          exec.applyBrush(blended, source, *stroke.texture, brush.tool == BrushSettings::Eraser, brush.opacity,
                          {col.x, col.y, col.z, col.w});
        // Under no coverage the brush leaves the image as it is: a transfer, or nothing at all
        // over a blank image, costs the GPU's one queue far less than a pass over the tile.
        else if(same)
          exec.copyRect(blended, own->texture(), {0, 0, int32_t(stroke.w), int32_t(stroke.h)}, 0, 0);
        else if(own == nullptr || !hasTexture(*own))
          exec.clear(blended, {0, 0, 0, 0});
        else
          exec.applyBrush(blended, source, *stroke.texture, brush.tool == BrushSettings::Eraser, brush.opacity,
                          {col.x, col.y, col.z, col.w});
        out.channels[t].set(c, std::move(blended));
      } else if(brush.enables[c] == 0 && own != nullptr && hasTexture(*own)) {
        // A channel the brush leaves alone is read from the effect's own image: the document's
        // images are replaced, never drawn into, and the steps draw only the channels it paints.
        out.channels[t].set(c, own->share());
      } else {
        RenderTarget copy(ctx.device, source.format(), source.w(), source.h());
        exec.blitAnisotropic(copy, source);
        out.channels[t].set(c, std::move(copy));
      }
    }
  }
  return out;
}

std::shared_ptr<BaseWorker::Job> PaintWorker::prepareStroke(GpuExec& exec, const ProjectItem& item,
                                                            const Paint::EffectAddress& address,
                                                            const BrushSettings&        brush) {
  PaintWorker*            worker = instance();
  const Paint::PaintMesh* mesh   = item.content<Paint::PaintMesh>();
  if(worker == nullptr || mesh == nullptr || address.set >= mesh->textureSets.size())
    return nullptr;
  const Paint::Effect* effect = mesh->effectAt(address);
  KeptBlend&           blend  = worker->keptBlend;
  if(effect == nullptr || effect->typeId() != Paint::Effect::PaintMaterial) {
    if(blend.stroke == KeptBlend::Prepared)
      blend = {};
    return nullptr;
  }
  if(blend.stroke != KeptBlend::Prepared || !blend.sameSource(*effect, item, brush))
    worker->prepareBlend(exec, *mesh, item, address, brush);
  if(blend.composed)
    return nullptr;
  // The set composed with the blend as the stroke's first step will find it, kept by the worker:
  // the first step then writes only what the stroke drew, into targets of the shapes a stroke's
  // composition has (a channel the layers leave constant is one texel without a stroke).
  blend.composed = true;
  StrokeOverride prepared;
  prepared.keptChannels = blend.channels;
  prepared.progress     = StrokeProgress{KeptCompositions::Document, 0, 0, {}};
  auto job          = worker->postJob(new ComposeJob(item.storage(), std::move(prepared), address, true, {}, false));
  worker->preparing = job;
  return job;
}

namespace {

class StrokePipelinesJob : public BaseWorker::Job {
  public:
    explicit StrokePipelinesJob(const GpuContext& context) : context(context) {}
    void run(BaseWorker::Result& result) override {
      // The stroke textures are in the pass runner's own format.
      const GpuExec exec(context);
      context.pipelines.buildStrokePipelines(textureFormatOf(uint8_t(exec.options() & 0xFF)));
      result.content.status.store(ItemContent::NothingToDeliver);
    }
    bool isSameTarget(const Job& other) const override {
      return dynamic_cast<const StrokePipelinesJob*>(&other) != nullptr;
    }

  private:
    const GpuContext& context;
};

}

std::shared_ptr<BaseWorker::Job> PaintWorker::postStrokePipelines() {
  PaintWorker* worker = instance();
  return worker != nullptr ? worker->postJob(new StrokePipelinesJob(worker->context)) : nullptr;
}

namespace {

class StrokeRehearsalJob : public BaseWorker::Job {
  public:
    explicit StrokeRehearsalJob(const PixelFormat& set) : set(set) {}
    // The editor that asked for it logs the rehearsal's start and end: this is its last part.
    void run(BaseWorker::Result& result) override {
      if(PaintWorker* worker = PaintWorker::instance())
        worker->rehearseStrokeSteps(set);
      result.content.status.store(ItemContent::NothingToDeliver);
    }
    bool isSameTarget(const Job& other) const override {
      const auto* o = dynamic_cast<const StrokeRehearsalJob*>(&other);
      return o != nullptr && o->set == set;
    }

  private:
    const PixelFormat set;
};

// A side of the rehearsal's targets: the device tells sizes apart only by whether they are a
// power of two, and a step's targets are the tile's or a power of two within it.
uint32_t rehearsalSide(int32_t tileSide) { return tileSide > 0 && std::has_single_bit(uint32_t(tileSide)) ? 4 : 3; }

}

std::shared_ptr<BaseWorker::Job> PaintWorker::rehearseStroke(GpuExec& exec, const ProjectItem& item,
                                                             const Paint::EffectAddress& address) {
  const Paint::PaintMesh* mesh = item.content<Paint::PaintMesh>();
  if(mesh == nullptr || address.set >= mesh->textureSets.size())
    return nullptr;
  const Paint::Effect* effect = mesh->effectAt(address);
  if(effect == nullptr ||
     (effect->typeId() != Paint::Effect::PaintMaterial && effect->typeId() != Paint::Effect::PaintMask))
    return nullptr;
  // The images the blend reads, one of each format and kind of size: the effect's own, and the
  // blank ones that stand for those it lacks (see blendMaterial and blendMaskStroke).
  const GpuContext&                      ctx = exec.context();
  std::vector<const Tempest::Texture2d*> images;
  const auto                             read = [&](const Tempest::Texture2d& t) {
    const bool seen = std::any_of(images.begin(), images.end(), [&](const Tempest::Texture2d* i) {
      return i->format() == t.format() && std::has_single_bit(i->w()) == std::has_single_bit(t.w()) &&
             std::has_single_bit(i->h()) == std::has_single_bit(t.h());
    });
    if(!seen)
      images.push_back(&t);
  };
  const bool material = effect->typeId() == Paint::Effect::PaintMaterial;
  read(blankTexture(ctx, false));
  if(material) {
    const ChannelSet& own = static_cast<const Paint::PaintMaterialEffect&>(*effect).targets;
    for(size_t t = 0; t < own.size(); ++t)
      for(uint8_t c : TextureChannel::Paintable)
        if(hasTexture(own[t][c]))
          read(own[t][c].texture());
  } else {
    read(blankTexture(ctx, true));
    for(const RenderTarget& own : static_cast<const Paint::PaintMaskEffect&>(*effect).targets)
      if(hasTexture(own))
        read(own.texture());
  }
  // The stroke textures are in the pass runner's own format; a blend is 8-bit colour.
  constexpr uint32_t Side = 4;
  RenderTarget       stroke(ctx.device, textureFormatOf(uint8_t(exec.options() & 0xFF)), Side, Side);
  RenderTarget       blended(ctx.device, Tempest::TextureFormat::RGBA8, Side, Side);
  exec.clear(stroke, {0, 0, 0, 0});
  for(const Tempest::Texture2d* image : images)
    for(const bool erasing : {false, true}) {
      if(material)
        exec.applyBrush(blended, *image, stroke.texture(), erasing, 1.f, {1, 1, 1, 1});
      else
        exec.applyMask(*image, stroke.texture(), erasing, 1.f, 1.f);
    }
  PaintWorker* worker = instance();
  return worker != nullptr ? worker->postJob(new StrokeRehearsalJob(mesh->textureSets[address.set].format)) : nullptr;
}

void PaintWorker::rehearseStrokeSteps(const PixelFormat& set) {
  using Tempest::TextureFormat;
  const uint32_t       w = rehearsalSide(set.width), h = rehearsalSide(set.height);
  const GpuExec::Batch batch(exec);
  // The coverage of the set's islands is of its depth (see composeSets).
  RenderTarget coverage(context.device, set.bits == 16 ? TextureFormat::RGBA16 : TextureFormat::RGBA8, w, h);
  exec.clear(coverage, {1, 1, 1, 1});
  for(const uint32_t components : {1u, 4u}) {
    const TextureFormat f = textureFormatFor(context.attachmentFormats, components, set.bits, set.isFloat);
    RenderTarget        value(context.device, f, w, h);
    RenderTarget        into(context.device, f, w, h);
    exec.clear(value, {0, 0, 0, 0});
    // A region's outputs dilated into the composition, and a windowed register widened to the
    // tile's size (MaterialExec::widenWindowed).
    exec.dilate(into, value.texture(), coverage.texture(), int(ComposeDilation));
    exec.blitRect(into, value.texture(), GpuExec::Rect{0, 0, int32_t(w), int32_t(h)}, false);
  }
}

void PaintWorker::prepareBlend(GpuExec& exec, const Paint::PaintMesh& mesh, const ProjectItem& item,
                               const Paint::EffectAddress& address, const BrushSettings& brush) {
  const Paint::Effect* effect = mesh.effectAt(address);
  KeptBlend&           blend  = keptBlend;
  // A stroke's targets are cleared at its press; where its drawings have not been, its blend is
  // the effect's images under no coverage at all, made here with the transparent texel as the
  // stroke, at the size of the stroke target of each tile.
  const Paint::TextureSet&  set         = mesh.textureSets[address.set];
  const Tempest::Texture2d& transparent = blankTexture(exec.context(), false);
  StrokeOverride            blended =
      blendMaterial(exec, static_cast<const Paint::PaintMaterialEffect&>(*effect), brush, [&](size_t t) {
        if(t >= set.tileSizes.size())
          return BlendedStroke{};
        const Paint::TextureSet::TileSize size = set.tileSize(t);
        return BlendedStroke{&transparent, uint32_t(size.w), uint32_t(size.h), false};
      });
  blend          = {};
  blend.stroke   = KeptBlend::Prepared;
  blend.effect   = effect;
  blend.item     = item.storage();
  blend.revision = item.storage()->revision();
  blend.eraser   = brush.tool == BrushSettings::Eraser;
  std::copy(std::begin(brush.enables), std::end(brush.enables), blend.enables.begin());
  blend.channels = std::make_shared<ChannelSet>(std::move(blended.channels));
}

PaintWorker::StrokeOverride PaintWorker::blendMaterialStep(GpuExec& exec, const Paint::PaintMaterialEffect& effect,
                                                           const BrushSettings&             brush,
                                                           const std::vector<RenderTarget>& strokes,
                                                           const StrokeProgress&            progress) {
  PaintWorker* worker = instance();
  if(worker == nullptr)
    return blendMaterialStroke(exec, effect, brush, strokes);
  KeptBlend& blend     = worker->keptBlend;
  const bool continues = blend.channels != nullptr && blend.stroke == progress.stroke &&
                         blend.drawing == progress.from && blend.effect == &effect &&
                         blend.channels->size() == std::max(effect.tileCount, effect.targets.size());
  if(!continues) {
    StrokeOverride whole = blendMaterialStroke(exec, effect, brush, strokes);
    blend.channels       = std::make_shared<ChannelSet>(std::move(whole.channels));
  } else {
    // Outside the rectangles the stroke textures hold what they held: their blend stands.
    const GpuContext& ctx = exec.context();
    for(size_t t = 0; t < blend.channels->size() && t < strokes.size() && t < progress.changed.size(); ++t) {
      const GpuExec::Rect& r = progress.changed[t];
      if(r.isEmpty() || strokes[t].isEmpty())
        continue;
      const GpuExec::ClipScope clip(exec, GpuExec::Clip{strokes[t].w(), strokes[t].h(), r});
      for(uint8_t c : TextureChannel::Paintable) {
        RenderTarget& into = (*blend.channels)[t][c];
        // A shared target is the effect's own image, which is never drawn into.
        if(brush.enables[c] == 0 || into.isEmpty() || into.isShared())
          continue;
        const RenderTarget*       own = t < effect.targets.size() ? &effect.targets[t][c] : nullptr;
        const Tempest::Texture2d& source =
            own != nullptr && hasTexture(*own) ? own->texture() : blankTexture(ctx, false);
        const auto& col = brush.colors[c];
        exec.applyBrush(into, source, strokes[t].texture(), brush.tool == BrushSettings::Eraser, brush.opacity,
                        {col.x, col.y, col.z, col.w});
      }
    }
  }
  blend.stroke  = progress.stroke;
  blend.drawing = progress.to;
  blend.effect  = &effect;
  StrokeOverride out;
  out.keptChannels = blend.channels;
  return out;
}

void PaintWorker::takePreparedBlend(const Paint::PaintMaterialEffect& effect, const ProjectItem& item,
                                    const BrushSettings& brush, uint64_t stroke) {
  KeptBlend& blend = keptBlend;
  if(blend.stroke != KeptBlend::Prepared)
    return;
  if(!blend.sameSource(effect, item, brush)) {
    blend = {};
    return;
  }
  // The stroke so far drew nothing beyond what its first step names: the step continues it.
  blend.stroke  = stroke;
  blend.drawing = 0;
}

bool PaintWorker::KeptBlend::sameSource(const Paint::Effect& e, const ProjectItem& of,
                                        const BrushSettings& brush) const {
  return effect == &e && item.lock() == of.storage() && revision == of.storage()->revision() &&
         eraser == (brush.tool == BrushSettings::Eraser) &&
         std::equal(enables.begin(), enables.end(), std::begin(brush.enables));
}

void PaintWorker::releaseStrokeBlend() {
  if(PaintWorker* worker = instance())
    worker->keptBlend = {};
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
