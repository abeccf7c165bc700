#pragma once

#include "app/foundation/texturechannel.h"
#include "gpu/pixelformat.h"
#include "gpu/redrange.h"
#include "gpu/rendertarget.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The name of channel 0..6 ("Albedo" .. "Emmission"); 7 means no channel and has the empty name.
// Any other value is a broken invariant (fatal error).
std::string_view channelName(uint8_t channel);
// Metallic, Roughness, Ambient and Displacement hold one value instead of a colour.
bool isScalarChannel(uint8_t channel);

// The seven channel targets of one texture set. Slot indices are checked: std::out_of_range
// beyond slot 6.
class ChannelTargets {
  public:
    static constexpr size_t Count = TextureChannel::Count;

    // Keeps the slot when its target has that format and size, otherwise replaces it by a new
    // target without mip levels (the old one goes back to the pool).
    void ensure(Tempest::Device& device, size_t slot, Tempest::TextureFormat format, uint32_t w, uint32_t h);
    // The slot takes the target; its previous one goes back to the pool.
    void set(size_t slot, RenderTarget&& target);
    // A texture sharing the slot's image (empty for an empty slot).
    Tempest::Texture2d texture(size_t slot) const;

    RenderTarget&       operator[](size_t slot) { return slots.at(slot); }
    const RenderTarget& operator[](size_t slot) const { return slots.at(slot); }

    bool isEmpty() const;

    // The least and the greatest red of the slot's image, where whoever made it measured them;
    // empty otherwise. A view draws a displacement that holds one value throughout without
    // tessellating. set() and ensure() forget it; who draws into a slot's image in place sets
    // it again.
    const std::optional<RedRange>& redRange(size_t slot) const { return ranges.at(slot); }
    void                           setRedRange(size_t slot, const std::optional<RedRange>& range);

  private:
    std::array<RenderTarget, Count>            slots;
    std::array<std::optional<RedRange>, Count> ranges;
};

// The channel targets of every texture set of a paint mesh, with the size and precision they
// share. Entries are checked: std::out_of_range beyond the last one.
class ChannelSet {
  public:
    // Format {1024, 1024, 8 bits, 0 components, not float} and no entries.
    ChannelSet();
    // `count` entries of seven empty slots.
    ChannelSet(size_t count, const PixelFormat& format);

    ChannelSet(ChannelSet&&) noexcept            = default;
    ChannelSet& operator=(ChannelSet&&) noexcept = default;
    ChannelSet(const ChannelSet&)                = delete;
    ChannelSet& operator=(const ChannelSet&)     = delete;

    // Returns every target to the pool and frees the entries.
    void clear();
    // True without entries or when every slot of every entry is empty.
    bool isEmpty() const;

    size_t                size() const { return sets.size(); }
    ChannelTargets&       operator[](size_t set) { return sets.at(set); }
    const ChannelTargets& operator[](size_t set) const { return sets.at(set); }

    PixelFormat format;

  private:
    std::vector<ChannelTargets> sets;
};
