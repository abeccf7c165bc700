#pragma once

#include "app/foundation/projectitem.h"
#include "app/foundation/texturechannel.h"
#include "app/foundation/vec.h"
#include "paint/effect.h"
#include "paint/uvtransform.h"

#include <array>
#include <cstdint>

namespace Paint {

// Fills its layer with a colour or an image per material channel.
class FillEffect : public Effect {
  public:
    static constexpr size_t ChannelCount = TextureChannel::Count;

    FillEffect();
    explicit FillEffect(Serialize::Reader& in);

    void save(Serialize::Writer& out, Tempest::Device* device) const override;

    uint8_t typeId() const override { return Fill; }
    // True when a channel that takes its image takes exactly that item.
    bool        usesFile(const ProjectItem& item) const override;
    std::string name() const override { return "Fill"; }
    int32_t     compose(LayerStackBuilder& builder, const Layer& layer) const override;

    std::array<uint8_t, ChannelCount>     hide{}; // non-zero: the channel is left to the layers below
    std::array<ProjectItem, ChannelCount> image;
    std::array<Vec4, ChannelCount>        color;
    std::array<uint8_t, ChannelCount>     useImage{}; // 1: the channel takes its image, 0: its colour
    uint8_t                               directXNormals = 0;
    UvTransform                           transform;
};

}
