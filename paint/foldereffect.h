#pragma once

#include "paint/effect.h"
#include "paint/layer.h"

#include <vector>

namespace Paint {

// Makes its layer a folder: it owns the folder's child layers.
class FolderEffect : public Effect {
  public:
    FolderEffect() = default;
    // `depth` counts the folders around this one. Loading walks the tree recursively, so a
    // file nesting deeper than MaxDepth is refused as "bad file format" instead of running
    // out of stack.
    FolderEffect(Serialize::Reader& in, size_t tiles, const TargetUpload& upload, uint32_t depth);

    static constexpr uint32_t MaxDepth = 256;

    void        save(Serialize::Writer& out, Tempest::Device* device) const override;
    uint8_t     typeId() const override { return Folder; }
    bool        usesFile(const ProjectItem&) const override { return false; }
    std::string name() const override { return "Effect"; }
    int32_t     compose(LayerStackBuilder& builder, const Layer& layer) const override;

    std::vector<Layer> children;
    uint8_t            collapsed = 0; // the layer list hides the children's rows; not stored
};

}
