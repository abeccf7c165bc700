/*
 * Turns a 3D view's settings (camera, symmetry, environment, material or texture sets, strokes)
 * into a uniform block and descriptor sets per frame slot, and picks the pipeline each mesh chunk
 * is drawn with. The setters store values or bare pointers, so what they point to must live until
 * the uniforms are updated. updateUniforms packs the block, fills one descriptor set per tile and
 * notes whether that tile's displacement varies. The pipeline and bind calls only read what it
 * left in the slot, so it has to run for a slot after the setters and before the slot is drawn.
 */
#include "paint/scene3d.h"

#include "app/foundation/texturechannel.h"
#include "gpu/channelset.h"
#include "gpu/environment.h"
#include "gpu/resources.h"
#include "paint/painteffect.h"
#include "platform/core/errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>

namespace {

// Dereferenced unchecked: the application's resources must exist before uniforms are updated or a
// chunk is bound. The plain setters do not need them.
Resources& resources() { return *Resources::instance(); }

// The fallback of each channel: Albedo white, Normal flat, Metallic black, Roughness white,
// Ambient white, Displacement grey (no displacement), Emission black.
const Tempest::Texture2d& fallbackOf(const Resources& res, uint8_t channel) {
  switch(channel) {
  case TextureChannel::Normal:
    return res.fallbackNormal;
  case TextureChannel::Metallic:
    return res.fallbackBlack;
  case TextureChannel::Displacement:
    return res.fallbackGrey;
  case TextureChannel::Emission:
    return res.fallbackBlack;
  default:
    return res.fallbackWhite;
  }
}

// Clamping v keeps filtering at the top and bottom rows from mixing in the opposite edge; u stays
// in the mode bilinear() gives.
Tempest::Sampler environmentSampler() {
  Tempest::Sampler s = Tempest::Sampler::bilinear();
  s.vClamp           = Tempest::ClampMode::ClampToEdge;
  return s;
}

Tempest::Sampler lutSampler() {
  Tempest::Sampler s = Tempest::Sampler::bilinear();
  s.uClamp = s.vClamp = Tempest::ClampMode::ClampToEdge;
  return s;
}

// The texel that leaves the surface in place, as the evaluation stage reads it.
constexpr float DisplaceMidLevel = 128.f / 255.f;

// The step between two texel values of a normalised format; 0 for the float formats, which
// hold anything.
float normalisedStep(Tempest::TextureFormat f) {
  using F = Tempest::TextureFormat;
  // The result also serves as a flag: for a format not listed here, displaceRangeOf answers -1
  // (unbounded) and sameTexel compares the floats exactly.
  switch(f) {
  case F::R8:
  case F::RG8:
  case F::RGB8:
  case F::RGBA8:
    return 1.f / 255.f;
  case F::R16:
  case F::RG16:
  case F::RGB16:
  case F::RGBA16:
  case F::Depth16:
    return 1.f / 65535.f;
  default:
    return 0;
  }
}

// The largest |d| = |texel - mid level| * 2 a displacement channel of this format can give:
// normalised formats hold 0 to 1; float formats hold anything, -1.
float displaceRangeOf(Tempest::TextureFormat f) {
  // The mid level lies just above one half, so texel 0 is the farthest from it: 2 * 128/255, about
  // 1.004, against 2 * 127/255 for texel 1.
  return normalisedStep(f) > 0 ? 2.f * std::max(DisplaceMidLevel, 1.f - DisplaceMidLevel) : -1.f;
}

// Whether two reds are stored as the same texel of a channel in that format.
bool sameTexel(float a, float b, Tempest::TextureFormat f) {
  // Reds are compared after rounding to whole steps. At 8 bits 0.501 and 0.502 both round to 128
  // and are the same texel; at 16 bits they round to 32833 and 32899 and differ.
  const float step = normalisedStep(f);
  return step > 0 ? std::lround(a / step) == std::lround(b / step) : a == b;
}

// Trilinear, not anisotropic: the channels have no mip levels, so an anisotropic read gathers
// every texel under a pixel's footprint, and where a surface seen at a slant has hundreds of
// texels under a pixel (a zoomed-out view, a small canvas, a silhouette) one frame costs the
// software device minutes. Without mip levels the two differ only where the view is minified.
Tempest::Sampler channelSampler(bool redAsGrey) {
  Tempest::Sampler s = Tempest::Sampler::trillinear();
  // Without this a one-component texture would read as shades of red, its missing green and blue
  // being 0. Alpha is left as sampled.
  if(redAsGrey)
    s.mapping.r = s.mapping.g = s.mapping.b = Tempest::ComponentSwizzle::R;
  return s;
}

// A stroke target's coverage, read as alpha: a one-component target holds it in red.
Tempest::Sampler coverageSampler(const Tempest::Texture2d& coverage) {
  Tempest::Sampler s = channelSampler(false);
  // The alpha of a one-component texture otherwise reads as 1, which would make the stroke cover
  // the whole tile.
  if(Tempest::componentCount(coverage.format()) == 1)
    s.mapping.a = Tempest::ComponentSwizzle::R;
  return s;
}

}

Scene3d::Scene3d() = default;

void Scene3d::setPerspective(int width, int height) {
  // A minimised or not yet laid out view still gets a usable matrix: a height of 0 gives aspect 1
  // here, and a width of 0 gives 0, which the next line turns into 1.
  const float aspect = height > 0 ? float(width) / float(height) : 1.f;
  proj               = Tempest::Matrix4x4::perspectiveMatrix(45.f, aspect > 0 ? aspect : 1.f, 0.1f, 100.f);
}

// Degrees, stored z first: viewMatrix reads index 1 for the turn about x and index 0 for the turn
// about z.
void Scene3d::setRotation(float aboutZ, float aboutX) { rotationDeg = {aboutZ, aboutX}; }

void Scene3d::setOffset(const std::array<float, 3>& offset) { offsetXyz = offset; }

void Scene3d::setZoom(float zoom) { zoomFactor = zoom; }

void Scene3d::setDisplace(float scale) { displaceScale = scale; }

void Scene3d::setSymmetry(const Symmetry& s, float thickness) {
  symmetry          = s;
  symmetryThickness = thickness;
}

void Scene3d::setEnvironment(const Environment* e) { env = e; }

const Environment& Scene3d::currentEnvironment() const {
  // Decided at each call, so an environment that is still empty gives way to the shared one and
  // takes over at the first update after it is filled.
  return env != nullptr && !env->isEmpty() ? *env : resources().environment();
}

// A single material and texture sets exclude each other: each setter clears the other's pointer,
// and a null `textureSets` is what marks the single-material mode later on. Null is allowed and
// shows the fallbacks.
void Scene3d::setMaterial(const ChannelSet* m) {
  material    = m;
  textureSets = nullptr;
  resizeDescriptors(1, 1);
}

void Scene3d::setStroke(const Stroke* s) { stroke = s; }

void Scene3d::setStrokeBefore(const Stroke* s) { strokeBefore = s; }

void Scene3d::setTextureSets(const TextureSets* sets) {
  textureSets    = sets;
  material       = nullptr;
  const size_t n = sets ? sets->size() : 0;
  size_t       t = 0;
  // A null set counts as no tiles but keeps its place, so set numbers stay those of the caller.
  // Sets of 2, none and 3 tiles give t = 5 and tileCount {2, 0}.
  for(size_t i = 0; i < n; ++i)
    t += (*sets)[i] ? (*sets)[i]->size() : 0;
  resizeDescriptors(n, t);
  for(size_t i = 0; i + 1 < n; ++i)
    tileCount[i] = (*sets)[i] ? (*sets)[i]->size() : 0;
}

// The last set's tile count is not stored because no later set needs it as an offset. Likewise the
// first tile's descriptors live in `first`, so `further` holds one fewer than the tiles.
void Scene3d::resizeDescriptors(size_t n, size_t t) {
  tileCount.resize(n > 0 ? n - 1 : 0, 0);
  for(auto& s : slots)
    s.further.resize(t > 0 ? t - 1 : 0);
}

// Each call multiplies on the right, so a point passes through them bottom up: offset, zoom, turn
// about z, turn about x, then 4 units along the view axis. The model therefore turns and scales
// about the point that the offset brings to the origin.
Tempest::Matrix4x4 Scene3d::viewMatrix() const {
  Tempest::Matrix4x4 m;
  m.translate(0, 0, 4);
  m.rotate(rotationDeg[1], 1, 0, 0);
  m.rotate(rotationDeg[0], 0, 0, 1);
  m.scale(zoomFactor);
  m.translate(offsetXyz);
  return m;
}

Tempest::Matrix4x4 Scene3d::viewProjection() const {
  Tempest::Matrix4x4 m = proj;
  m.mul(viewMatrix());
  return m;
}

Scene3d::UboScene Scene3d::sceneBlock(uint8_t channel) const {
  UboScene   b    = {};
  const auto view = viewMatrix();
  std::memcpy(b.proj, proj.data(), 64);
  std::memcpy(b.view, view.data(), 64);
  std::memcpy(b.obj, model.data(), 64);
  std::memcpy(b.objUV, uvMatrix.data(), 64);
  // The eye sits at the origin of view space, so the inverse view takes that point back to the
  // camera's position.
  const auto cam = view.inverted().project(0, 0, 0);
  std::memcpy(b.camPos, cam.data(), 12);
  const Environment& e = currentEnvironment();
  b.maxLod             = float(mipLevelCount(e.source.h()));
  std::memcpy(b.lightDir, e.lightDirection.data(), 12);
  b.displace          = displaceScale;
  b.symmetry[0]       = symmetry.x;
  b.symmetry[1]       = symmetry.y;
  b.symmetry[2]       = symmetry.z;
  b.symmetryBit       = symmetry.axes;
  b.symmetryThickness = symmetryThickness;
  b.displaceRange     = displaceRange();
  // updateUniforms passes these same bindings and colours on to strokeTile, so the test for
  // varying displacement sees exactly the values the shaders get.
  strokeFields(stroke, channel, b.strokeOpacity, b.strokeBindings, b.strokeColor);
  strokeFields(strokeBefore, channel, b.beforeOpacity, b.beforeBindings, b.beforeColor);
  return b;
}

void Scene3d::strokeFields(const Stroke* laid, uint8_t channel, float& opacity, uint32_t& bindings,
                           float (&colors)[TextureChannel::Count][4]) const {
  // Cleared before the early return, so without a stroke, or with one whose set is unknown or
  // null, no binding is marked and all colours are 0.
  opacity  = 0;
  bindings = 0;
  for(auto& c : colors)
    std::fill(std::begin(c), std::end(c), 0.f);
  if(laid == nullptr || textureSets == nullptr || laid->set >= textureSets->size() ||
     (*textureSets)[laid->set] == nullptr)
    return;
  const ChannelSet& under = *(*textureSets)[laid->set];
  opacity                 = laid->brush.opacity;
  for(uint8_t i = 0; i < TextureChannel::Count; ++i) {
    // A valid `channel` takes over binding 0 for the one-channel view, while the other bindings
    // keep their own channel. The channel shown can thus appear twice.
    const uint8_t src = i == 0 && channel < TextureChannel::Count ? channel : i;
    if(!TextureChannel::isPaintable(src) || laid->brush.enables[src] == 0)
      continue;
    // A channel the set does not hold shows its fallback, and so will the composition.
    for(size_t t = 0; t < under.size(); ++t) {
      // The block holds one colour per binding, not per tile, so the first tile that really holds
      // the channel decides the clamping and the search ends there.
      const ChannelBinding binding = channelBindings(&under, t, channel)[i];
      if(binding.fallback)
        continue;
      // A binding read as grey shows the red of what the compositor writes, and a normalised
      // format holds 0 to 1.
      const Vec4  c          = laid->brush.colors[src];
      const float rgba[4]    = {c.x, binding.redAsGrey ? c.x : c.y, binding.redAsGrey ? c.x : c.z, c.w};
      // Only the sign of the range matters here: a red of 1.5 becomes 1 for an RGBA8 target and
      // stays 1.5 for a float one.
      const bool  normalised = displaceRangeOf(binding.texture->format()) >= 0;
      for(int k = 0; k < 4; ++k)
        colors[i][k] = normalised ? std::clamp(rgba[k], 0.f, 1.f) : rgba[k];
      // The bit is that of the binding, not of the source channel, so a channel shown through
      // binding 0 sets bit 0 as well as its own.
      bindings |= 1u << i;
      break;
    }
  }
}

// Gives what a stroke lays on tile `p` of set `c`, or nulls when it does not reach that tile. The
// result points into `laid` and is valid only as long as that stroke's targets are.
Scene3d::StrokeTile Scene3d::strokeTile(const Stroke* laid, size_t c, size_t p, uint32_t bindings,
                                        const float (&colors)[TextureChannel::Count][4]) {
  if(laid == nullptr || c != laid->set || p >= laid->tiles.size() || laid->tiles[p].isEmpty())
    return {};
  const RenderTarget& coverage = laid->tiles[p];
  // A carried target counts only at the coverage's own size; otherwise null makes
  // materialDescriptors bind the transparent fallback.
  const bool          carries  = p < laid->carried.size() && laid->carried[p].w() == coverage.w() &&
                       laid->carried[p].h() == coverage.h() && !laid->carried[p].isEmpty();
  std::optional<float> displacement;
  // Left unset when the stroke does not touch displacement, which differs from laying a
  // displacement of 0.
  if((bindings & (1u << TextureChannel::Displacement)) != 0)
    displacement = colors[TextureChannel::Displacement][0];
  return {&coverage, carries ? &laid->carried[p] : nullptr, displacement};
}

// One block serves all chunks, so this is the largest range over all tiles, before displaceScale
// is applied. A single unbounded tile, or a scale that is not finite, makes the whole answer -1.
float Scene3d::displaceRange() const {
  if(!std::isfinite(displaceScale))
    return -1.f;
  float      range   = 0;
  bool       bounded = true;
  const auto include = [&](const ChannelSet* source, size_t tile) {
    const auto  bindings = channelBindings(source, tile, AllChannels);
    const float r        = displaceRangeOf(bindings[TextureChannel::Displacement].texture->format());
    bounded              = bounded && r >= 0;
    range                = std::max(range, r);
  };
  if(textureSets == nullptr) {
    include(material, 0);
    return bounded ? range : -1.f;
  }
  // The stroke laid over a channel keeps it within those bounds (strokeFields).
  size_t k = 0;
  for(size_t c = 0; c < textureSets->size(); ++c) {
    const ChannelSet* set = (*textureSets)[c];
    for(size_t g = 0; set != nullptr && g < set->size(); ++g, ++k)
      include(set, g);
  }
  // With no tiles at all, updateUniforms binds the fallbacks, so their displacement texture is the
  // one to measure.
  if(k == 0)
    include(nullptr, 0);
  return bounded ? range : -1.f;
}

// Refreshes one slot: the uniform block first, since the descriptor sets refer to its buffer, then
// one descriptor set per tile. An unknown slot throws std::out_of_range.
void Scene3d::updateUniforms(size_t slotIndex, uint8_t channel) {
  Slot&          slot  = slots.at(slotIndex);
  const UboScene block = sceneBlock(channel);
  if(slot.hasUbo) {
    slot.ubo.update(block);
  } else {
    auto& device = resources().device;
    if(device.properties().ubo.maxRange < sizeof(UboScene))
      throw std::system_error(make_error_code(Tempest::GraphicsErrc::TooLargeUbo),
                              "the scene block does not fit the device's uniform buffers");
    slot.ubo    = device.ubo(block);
    slot.hasUbo = true;
  }
  // tessellates() goes by this copy, so the pipeline choice matches the block in the slot even
  // when setDisplace is called afterwards.
  slot.displace = block.displace;

  if(textureSets == nullptr) {
    materialDescriptors(slot.first, slot, material, 0, channel, {}, {});
    return;
  }
  size_t k = 0;
  for(size_t c = 0; c < textureSets->size(); ++c) {
    const ChannelSet* set    = (*textureSets)[c];
    const size_t      groups = set ? set->size() : 0;
    // k runs on across the sets, in the order descriptorIndex assumes. With sets of 2 and 3 tiles,
    // tile 0 of set 1 has k = 2 and lands in further[1].
    for(size_t g = 0; g < groups; ++g, ++k)
      materialDescriptors(k == 0 ? slot.first : slot.further[k - 1], slot, set, g, channel,
                          strokeTile(stroke, c, g, block.strokeBindings, block.strokeColor),
                          strokeTile(strokeBefore, c, g, block.beforeBindings, block.beforeColor));
  }
  // Without any group the chunks still bind the first set: it shows the fallbacks.
  if(k == 0)
    materialDescriptors(slot.first, slot, nullptr, 0, channel, {}, {});
}

std::array<Scene3d::ChannelBinding, TextureChannel::Count>
Scene3d::channelBindings(const ChannelSet* source, size_t tile, uint8_t channel) const {
  const Resources& res      = resources();
  const bool       hasGroup = source != nullptr && source->size() > 0 && tile < source->size();
  std::array<ChannelBinding, TextureChannel::Count> out;
  for(uint8_t i = 0; i < TextureChannel::Count; ++i) {
    const uint8_t             src = i == 0 && channel < TextureChannel::Count ? channel : i;
    const Tempest::Texture2d* tex = nullptr;
    if(hasGroup) {
      // An absent or empty target leaves `tex` null, and the fallback is then chosen by the source
      // channel: a one-channel view of Normal shows the flat normal in binding 0, not white.
      const RenderTarget& rt = (*source)[tile][src];
      if(!rt.isEmpty() && rt.w() > 0 && rt.h() > 0)
        tex = &rt.texture();
    }
    const bool fallback = tex == nullptr;
    if(fallback)
      tex = &fallbackOf(res, src);
    const bool scalar = TextureChannel::isScalar(src);
    out[i]            = {src, tex, fallback, scalar || Tempest::componentCount(tex->format()) == 1};
  }
  return out;
}

void Scene3d::materialDescriptors(ChunkSet& chunk, Slot& slot, const ChannelSet* source, size_t tile, uint8_t channel,
                                  const StrokeTile& stroke, const StrokeTile& before) {
  const Resources&   res      = resources();
  const Environment& e        = currentEnvironment();
  const auto         bindings = channelBindings(source, tile, channel);
  // Elsewhere a stroke covers nothing: the transparent fallback.
  const auto texture = [&](const RenderTarget* t) -> const Tempest::Texture2d& {
    return t != nullptr ? t->texture() : res.fallbackBlack;
  };
  const Tempest::Texture2d& coverage       = texture(stroke.coverage);
  const Tempest::Texture2d& carried        = texture(stroke.carried);
  const Tempest::Texture2d& beforeCoverage = texture(before.coverage);
  const Tempest::Texture2d& beforeCarried  = texture(before.carried);
  const auto                fill           = [&](Tempest::DescriptorSet& set, const Tempest::RenderPipeline& layoutOf) {
    // The set is allocated at first use and rewritten on later updates.
    if(set.isEmpty())
      set = res.device.descriptors(layoutOf);
    set.set(0, slot.ubo);
    set.set(1, e.source, environmentSampler());
    set.set(2, e.irradiance.texture(), environmentSampler());
    set.set(3, res.brdfLut().texture(), lutSampler());
    // The channels start at binding 4 and the stroke textures at the fixed 11, which leaves room
    // for seven channels; one more would be overwritten by the coverage.
    for(size_t i = 0; i < bindings.size(); ++i)
      set.set(4 + i, *bindings[i].texture, channelSampler(bindings[i].redAsGrey));
    set.set(11, coverage, coverageSampler(coverage));
    set.set(12, carried, coverageSampler(carried));
    set.set(13, beforeCoverage, coverageSampler(beforeCoverage));
    set.set(14, beforeCarried, coverageSampler(beforeCarried));
  };
  const ChannelBinding& displacement = bindings[TextureChannel::Displacement];
  const bool            oneTexel     = displacement.texture->w() == 1 && displacement.texture->h() == 1;
  // An image its maker measured to hold one value throughout moves every vertex alike, as one
  // texel does: the flat program reads that value anywhere in it.
  const float* oneValue = nullptr;
  // A binding that is not a fallback proves that `source` is not null and holds `tile`, so
  // indexing it here needs no further check.
  if(!displacement.fallback) {
    const std::optional<RedRange>& range = (*source)[tile].redRange(TextureChannel::Displacement);
    if(range && range->isConstant())
      oneValue = &range->lo;
  }
  const bool                constant = oneTexel || oneValue != nullptr;
  // The flat program gets the real displacement only when it is one value throughout. A varying
  // one is replaced by the rest texture, which is what a chunk drawn flat at scale 0 then binds.
  const Tempest::Texture2d& flatDisplacement =
      !displacement.fallback && constant ? *displacement.texture : res.restDisplacement;
  fill(chunk.flat, res.ue4_dx_flat);
  // Has to follow fill(), which has just put the tile's own displacement in this binding.
  chunk.flat.set(4 + TextureChannel::Displacement, flatDisplacement, channelSampler(displacement.redAsGrey));
  if(res.tessellation)
    fill(chunk.tessellated, res.ue4_dx);
  // A stroke that lays the value the displacement holds throughout leaves it so (the default
  // brush paints the rest level over a set that nothing displaces).
  const auto varies = [&](const StrokeTile& laid) {
    return laid.displacement && laid.coverage != nullptr &&
           !(oneValue != nullptr && sameTexel(*oneValue, *laid.displacement, displacement.texture->format()));
  };
  // If an RGBA8 displacement holds 128/255 throughout, a stroke laying 0.502 rounds to the same
  // texel and the tile stays flat, while one laying 0.8 makes it vary. A one-texel image without a
  // measured range varies under any stroke that lays displacement.
  chunk.displacementVaries = !displacement.fallback && (!constant || varies(stroke) || varies(before));
}

// Adds the tiles of the sets before `c`: with sets of 2 and 3 tiles, set 1 tile 2 gives 2 + 2 = 4.
// In single-material mode tileCount is empty and the answer is just `p`.
size_t Scene3d::descriptorIndex(size_t c, size_t p) const {
  size_t index = p;
  for(size_t i = 0; i < c && i < tileCount.size(); ++i)
    index += tileCount[i];
  return index;
}

const Scene3d::ChunkSet& Scene3d::chunkSet(size_t slotIndex, size_t index) const {
  const Slot& slot = slots.at(slotIndex);
  // An index past the list, or an entry this slot has not filled yet, falls back to the first set.
  // In single-material mode this is how all parts of the mesh share one material.
  if(index == 0 || index > slot.further.size() || slot.further[index - 1].flat.isEmpty())
    return slot.first;
  return slot.further[index - 1];
}

// Tessellation is spent only where it can show: the slot's scale is not 0 and the chunk's
// displacement differs from place to place.
bool Scene3d::tessellates(size_t slot, size_t c, size_t p) const {
  return slots.at(slot).displace != 0 && chunkSet(slot, descriptorIndex(c, p)).displacementVaries;
}

const Tempest::RenderPipeline& Scene3d::meshPipeline(size_t slot, size_t c, size_t p, bool oneChannel) const {
  const Resources& res = resources();
  if(tessellates(slot, c, p))
    return oneChannel ? res.one_tex : res.ue4_dx;
  return oneChannel ? res.one_tex_flat : res.ue4_dx_flat;
}

void Scene3d::bindChunk(Tempest::Encoder<Tempest::CommandBuffer>& enc, size_t slot, size_t c, size_t p) const {
  bindChunk(enc, slot, c, p, meshPipeline(slot, c, p, false));
}

void Scene3d::bindChunk(Tempest::Encoder<Tempest::CommandBuffer>& enc, size_t slot, size_t c, size_t p,
                        const Tempest::RenderPipeline& pipeline) const {
  const ChunkSet& chunk = chunkSet(slot, descriptorIndex(c, p));
  // The two descriptor sets were made from different pipeline layouts, so the choice follows the
  // pipeline passed in, not the chunk's own displacement.
  enc.setUniforms(pipeline, resources().tessellates(pipeline) ? chunk.tessellated : chunk.flat);
}
