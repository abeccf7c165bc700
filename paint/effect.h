#pragma once

#include "gpu/layerblend.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ProjectItem;
class RenderTarget;

namespace Serialize {
class Reader;
class Writer;
}
namespace Tempest {
class Device;
class Pixmap;
}

namespace Paint {

class Layer;
class LayerStackBuilder;

// Puts an image read from a document file into a new painted target: a material channel as
// 8-bit RGBA, a mask in the format the paint passes use. The loading thread's GPU pass runner.
using TargetUpload = std::function<RenderTarget(const Tempest::Pixmap& image, bool materialChannel)>;

// What a layer contributes (its effects) or how it is cut (its masks). Every effect is owned
// by exactly one list of one layer, or by an undo command while it is out of the tree.
class Effect {
  public:
    // The type ids, as the document file stores them.
    enum Type : uint8_t {
      Fill          = 1,
      NodeMaterial  = 2,
      PaintMask     = 3,
      Folder        = 4,
      NodeMask      = 5,
      PaintMaterial = 6,
    };

    Effect()                         = default;
    Effect(const Effect&)            = delete;
    Effect& operator=(const Effect&) = delete;
    virtual ~Effect()                = default;

    using List = std::vector<std::unique_ptr<Effect>>;

    // The effect's own record; the caller writes the type id. Painted targets are read back
    // from `device`, which may be null only when every target is empty.
    virtual void    save(Serialize::Writer& out, Tempest::Device* device) const = 0;
    virtual uint8_t typeId() const                                              = 0;
    // Whether the effect refers to that item (an image or a graph); folders answer false,
    // the document walks their children itself.
    virtual bool        usesFile(const ProjectItem& item) const = 0;
    virtual std::string name() const                            = 0;
    // Emits the effect's part of its texture set's composition program for `layer`: masks
    // leave their value in layerOut[0], the others merge their channels into the stack.
    // 0 done, 1 failed, 2 an input is not ready yet.
    virtual int32_t compose(LayerStackBuilder& builder, const Layer& layer) const = 0;

    // A list of type ids and records; `tiles` is the UV tile count of the texture set and
    // `depth` the number of folders around the list's layer.
    static List loadList(Serialize::Reader& in, size_t tiles, const TargetUpload& upload, uint32_t depth = 0);
    static void saveList(Serialize::Writer& out, const List& list, Tempest::Device* device);
};

// The blend modes of layer channels and masks: "Normal" .. "Screen", empty for numbers that
// name no mode.
std::string_view blendModeName(LayerBlend mode);

}
