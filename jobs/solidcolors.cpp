/*
 * Keeps one shared set of 1x1 targets, each cleared once to a fixed colour, behind an atomic
 * pointer. Creation clears them all on the GPU, waits, and only then sets the pointer; destruction
 * nulls it again. Lookups load the pointer and scan the set, without any GPU work.
 */
#include "jobs/solidcolors.h"

#include "gpu/pixelformat.h"
#include "platform/gfx/commandbuffer.h"
#include "platform/gfx/fence.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

struct SolidColor {
    std::array<float, 4> color;
    RenderTarget         target;
};
using SolidColorTable = std::vector<SolidColor>;

// Lookup is by exact equality, so close values need rows of their own: 166/255 is about 0.65098,
// not 0.65, and 128/255 about 0.50196, not 0.5.
constexpr std::array<float, 4> tableColors[] = {
    {0.f, 0.f, 0.f, 0.f},
    {1.f, 1.f, 1.f, 1.f},
    {0.5f, 0.5f, 0.f, 0.f},
    {0.5f, 0.5f, 0.5f, 0.5f},
    {0.5f, 0.5f, 1.f, 1.f},
    {0.f, 0.f, 0.f, 1.f},
    {0.65f, 0.65f, 0.65f, 1.f},
    {166.f / 255.f, 166.f / 255.f, 166.f / 255.f, 1.f},
    {128.f / 255.f, 128.f / 255.f, 128.f / 255.f, 128.f / 255.f},
};

std::atomic<SolidColorTable*> table{nullptr};

}

void createSolidColors(Tempest::Device& device, const AttachmentFormats& formats) {
  if(table.load() != nullptr)
    throw std::logic_error("solid colours already exist");
  auto created = std::make_unique<SolidColorTable>();
  created->reserve(std::size(tableColors));
  for(const auto& c : tableColors) {
    const Tempest::TextureFormat format = PixelFormat::fromColor(c).textureFormat(formats);
    created->push_back({c, RenderTarget(device, format, 1, 1)});
  }

  // One submission clears all nine.
  Tempest::CommandBuffer cmd   = device.commandBuffer();
  Tempest::Fence         fence = device.fence();
  {
    auto enc = cmd.startEncoding(device);
    for(auto& e : *created) {
      const Tempest::ClearColor clear{e.color[0], e.color[1], e.color[2], e.color[3]};
      // Nothing is drawn: binding the target with its clear colour is what fills it.
      enc.setFramebuffer({Tempest::ColorTarget(e.target.attachment(), clear)});
    }
    enc.setFramebuffer({});
  }
  device.submit(cmd, fence);
  fence.wait();

  // Stored after the wait, so a reader never finds an uncleared target; from here the global
  // pointer owns the table.
  table.store(created.release());
}

// The pointer is nulled before gone frees the table on return; a target borrowed earlier dangles
// from then on.
void destroySolidColors() { std::unique_ptr<SolidColorTable> gone(table.exchange(nullptr)); }

const RenderTarget* solidColorTexture(const std::array<float, 4>& color) {
  const SolidColorTable* t = table.load();
  if(t == nullptr)
    return nullptr;
  for(const auto& e : *t)
    if(e.color[0] == color[0] && e.color[1] == color[1] && e.color[2] == color[2] && e.color[3] == color[3])
      return &e.target;
  return nullptr;
}

const RenderTarget* solidColorTransparent() { return solidColorTexture({0.f, 0.f, 0.f, 0.f}); }
