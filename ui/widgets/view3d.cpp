#include "ui/widgets/view3d.h"

#include "gpu/resources.h"
#include "platform/core/errors.h"
#include "platform/ui/painter.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <system_error>

namespace {

// The live views in construction order, and whether any of them waits for a frame.
std::list<View3d*>   registry;
std::atomic<uint8_t> anyViewDirty{0};

Tempest::Device& device() { return Resources::instance()->device; }

}

View3d::View3d() {
  const Resources& res = *Resources::instance();
  if(res.device.properties().ubo.maxRange < sizeof(Tempest::Matrix4x4))
    throw std::system_error(make_error_code(Tempest::GraphicsErrc::TooLargeUbo),
                            "the sky's matrix does not fit the device's uniform buffers");
  for(auto& s : slots) {
    s.sky    = res.device.ubo(Tempest::Matrix4x4());
    s.skySet = res.device.descriptors(res.sky);
  }
  registry.push_back(this);
}

View3d::~View3d() {
  // No wait: the device destroys the targets and the sky's buffers only once the frames
  // submitted before their release have completed.
  registry.remove(this);
}

void View3d::invalidate() {
  for(auto& s : slots)
    s.dirty = 1;
  // A hidden view waits for the frame that showing it asks for.
  if(isShown())
    anyViewDirty.exchange(1);
}

void View3d::rehearse(uint8_t round) {
  rehearsalDue   = true;
  rehearsalRound = round;
  if(isShown())
    anyViewDirty.exchange(1);
}

void View3d::setClearColor(const std::array<float, 4>& rgba) {
  clear = rgba;
  invalidate();
}

bool View3d::anyDirty() { return anyViewDirty.load(std::memory_order_relaxed) != 0; }

void View3d::renderDirtyViews(Tempest::Encoder<Tempest::CommandBuffer>& enc, uint32_t slot) {
  anyViewDirty.exchange(0);
  bool drew = false;
  // A view's render may not add or remove views; the list is walked as it stands.
  for(View3d* v : registry) {
    v->awaitingCost.at(slot) = false;
    if(v->color.isEmpty())
      continue;
    if(v->slots.at(slot).dirty == 0 || !v->isShown())
      continue;
    // The one colour target is drawn whole: the other slot's frames show this picture too.
    for(Slot& s : v->slots)
      s.dirty = 0;
    v->awaitingCost.at(slot) = true;
    const Tempest::ClearColor c{v->clear[0], v->clear[1], v->clear[2], v->clear[3]};
    enc.setFramebuffer({Tempest::ColorTarget(v->color, c)}, Tempest::DepthTarget(v->depth, 1.f));
    v->render(enc, slot);
    ++v->rendered;
    drew = true;
  }
  // A view that rendered in this frame has bound its slot's uniforms and descriptors to what it
  // shows: its rehearsal waits for a frame of its own.
  for(View3d* v : registry) {
    if(!v->rehearsalDue || v->color.isEmpty() || !v->isShown())
      continue;
    if(v->awaitingCost.at(slot)) {
      anyViewDirty.exchange(1);
      continue;
    }
    v->renderRehearsal(enc, slot);
    drew = true;
  }
  if(drew)
    enc.setFramebuffer({});
}

void View3d::renderRehearsal(Tempest::Encoder<Tempest::CommandBuffer>& enc, uint32_t slot) {
  // The formats of the view's own targets: a program is compiled for the formats it draws into.
  constexpr uint32_t Side = 4;
  if(rehearsalColor.isEmpty() || rehearsalColor.format() != color.format() ||
     rehearsalDepth.format() != depth.format()) {
    rehearsalColor = device().attachment(color.format(), Side, Side, false);
    rehearsalDepth = device().zbuffer(depth.format(), Side, Side);
  }
  rehearsalDue = false;
  enc.setFramebuffer({Tempest::ColorTarget(rehearsalColor, Tempest::ClearColor{0, 0, 0, 0})},
                     Tempest::DepthTarget(rehearsalDepth, 1.f));
  rehearseFrame(enc, slot, rehearsalRound);
  // The targets stay with the view: the frame being recorded draws into them, and they are a
  // few bytes.
  rehearsedRounds |= 1u << rehearsalRound;
}

void View3d::frameCompleted(uint32_t slot, uint64_t gpuMs) {
  for(View3d* v : registry) {
    if(!v->awaitingCost.at(slot))
      continue;
    v->awaitingCost.at(slot)                = false;
    v->costs.at(v->costCount % CostSamples) = gpuMs;
    ++v->costCount;
  }
}

std::vector<View3d::RenderCount> View3d::renderCounts() {
  std::vector<RenderCount> out;
  out.reserve(registry.size());
  for(const View3d* v : registry)
    out.push_back(RenderCount{v, v->isShown(), v->rendered});
  return out;
}

uint64_t View3d::frameCost() const {
  if(costCount == 0)
    return 0;
  const auto known = costs.begin() + std::ptrdiff_t(std::min(costCount, CostSamples));
  return *std::min_element(costs.begin(), known);
}

void View3d::render(Tempest::Encoder<Tempest::CommandBuffer>&, uint32_t) {}

void View3d::rehearseFrame(Tempest::Encoder<Tempest::CommandBuffer>&, uint32_t, uint8_t) {}

void View3d::resizeAttachments() {
  // The old targets are released without waiting for the frames that still draw them: the
  // device keeps them until those frames have completed, so the UI thread never waits behind
  // the work other threads queued before them.
  auto&          dev    = device();
  const uint32_t width  = uint32_t(std::max(w(), 1));
  const uint32_t height = uint32_t(std::max(h(), 1));
  color                 = dev.attachment(Tempest::TextureFormat::RGBA8, width, height, false);
  const auto zf = dev.properties().hasDepthFormat(Tempest::TextureFormat::Depth32F) ? Tempest::TextureFormat::Depth32F
                                                                                    : Tempest::TextureFormat::Depth16;
  depth         = dev.zbuffer(zf, width, height);
  invalidate();
}

void View3d::resizeEvent(Tempest::SizeEvent& e) {
  if(e.w > 0 && e.h > 0)
    resizeAttachments();
  update();
}

void View3d::paintEvent(Tempest::PaintEvent& e) {
  if(color.isEmpty())
    return;
  Tempest::Painter p(e);
  p.setBrush(Tempest::Brush(color, Tempest::BlendMode::NoBlend, Tempest::ClampMode::ClampToEdge));
  p.drawRect(0, 0, w(), h());
}

void View3d::drawSky(Tempest::Encoder<Tempest::CommandBuffer>& enc, Tempest::Matrix4x4 viewProjection,
                     const Tempest::Texture2d& environment, uint32_t slot) {
  const Resources& res = *Resources::instance();
  Slot&            s   = slots.at(slot);
  viewProjection.inverse();
  s.sky.update(viewProjection);
  s.skySet.set(0, s.sky);
  s.skySet.set(1, environment, Tempest::Sampler::anisotrophy());
  enc.setUniforms(res.sky, s.skySet);
  enc.draw(res.quadBuffer());
}
