/*
 * Names the texture channels and manages the render targets that hold them, one group of slots per
 * texture set. Replacing a target also drops the red range measured for its slot, so a range does
 * not outlive its image.
 */
#include "gpu/channelset.h"

#include "app/foundation/texturechannel.h"
#include "platform/core/fatalerror.h"

namespace {

constexpr std::string_view Names[TextureChannel::Count + 1] = {"Albedo",  "Normal",       "Metallic",  "Roughness",
                                                               "Ambient", "Displacement", "Emmission", ""};

}

std::string_view channelName(uint8_t channel) {
  if(channel > TextureChannel::Count)
    fatalError("unreachable");
  return Names[channel];
}

bool isScalarChannel(uint8_t channel) {
  if(channel > TextureChannel::Count)
    fatalError("unreachable");
  return TextureChannel::isScalar(channel);
}

void ChannelTargets::ensure(Tempest::Device& device, size_t slot, Tempest::TextureFormat format, uint32_t w,
                            uint32_t h) {
  RenderTarget& t = slots.at(slot);
  // Forgotten even when the target is kept, since the caller may draw new content into it. The
  // range has to be set after this call, not before.
  ranges.at(slot).reset();
  if(!t.isEmpty() && t.format() == format && t.w() == w && t.h() == h)
    return;
  t = RenderTarget(device, format, w, h, false);
}

void ChannelTargets::set(size_t slot, RenderTarget&& target) {
  slots.at(slot) = std::move(target);
  ranges.at(slot).reset();
}

void ChannelTargets::setRedRange(size_t slot, const std::optional<RedRange>& range) { ranges.at(slot) = range; }

Tempest::Texture2d ChannelTargets::texture(size_t slot) const { return slots.at(slot).texture(); }

bool ChannelTargets::isEmpty() const {
  for(auto& s : slots)
    if(!s.isEmpty())
      return false;
  return true;
}

ChannelSet::ChannelSet() {
  format.width      = 1024;
  format.height     = 1024;
  format.bits       = 8;
  format.components = 0;
  format.isFloat    = false;
}

ChannelSet::ChannelSet(size_t count, const PixelFormat& format) : format(format), sets(count) {}

// Swapping with a temporary also releases the vector's storage, which std::vector::clear would
// keep. The format stays as it was.
void ChannelSet::clear() { std::vector<ChannelTargets>().swap(sets); }

bool ChannelSet::isEmpty() const {
  for(auto& s : sets)
    if(!s.isEmpty())
      return false;
  return true;
}
