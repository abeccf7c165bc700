#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class ProjectItem;

namespace Paint {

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

    virtual uint8_t typeId() const = 0;
    // Whether the effect refers to that item (an image or a graph); folders answer false,
    // the document walks their children itself.
    virtual bool             usesFile(const ProjectItem& item) const = 0;
    virtual std::string name() const                                  = 0;
};

// The blend modes of layer channels and masks: "Normal" .. "Screen" for 0 .. 9, empty above.
std::string_view blendModeName(uint8_t mode);

// Brushes paint only Albedo, Metallic, Roughness and Displacement.
bool isPaintableChannel(size_t channel);

}
