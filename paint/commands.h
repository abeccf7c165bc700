#pragma once

#include "app/foundation/command.h"
#include "app/foundation/projectitem.h"
#include "app/foundation/variant.h"
#include "app/foundation/vec.h"
#include "paint/effect.h"
#include "paint/effectaddress.h"
#include "paint/layer.h"
#include "paint/paintmesh.h"
#include "paint/uvtransform.h"

#include <cstdint>
#include <memory>
#include <string>

// The undoable edits of a paint-mesh document's layer trees. Layers are named by texture set
// and flat index, effects by address. Value edits swap the held value with the document's, so
// redo is its own inverse; a run of like edits of one thing merges into one undo step.
// Commands naming an effect that is not there, or not of the class they edit, do nothing.
namespace Paint {

using Command = Action::Command<PaintMesh>;

class CmdAddLayer : public Command {
  public:
    CmdAddLayer(uint64_t set, uint64_t position, Layer&& layer);
    void redo(PaintMesh& doc) override;
    // Throws std::runtime_error "invalid del layer request" when the layer is gone.
    void undo(PaintMesh& doc) override;

  private:
    uint64_t set;
    uint64_t flat = 0; // where the last redo put the layer
    uint64_t position;
    Layer    layer;
};

// Removes a layer with its subtree, which the command keeps. Nothing waits for the GPU: work in
// flight that reads the layer's targets was submitted before the removal, and the device destroys
// a target only once the submissions made before its release have completed.
class CmdDelLayer : public Command {
  public:
    CmdDelLayer(uint64_t set, uint64_t flat);
    // Throws std::runtime_error "invalid del layer request" when there is no such layer.
    void redo(PaintMesh& doc) override;
    void undo(PaintMesh& doc) override;

  private:
    uint64_t   set;
    uint64_t   flat;
    Layer      layer;
    LayerPlace place;
};

// One step down (direction 0, toward the end of the flat order) or up (1).
class CmdMoveLayer : public Command {
  public:
    enum Direction : uint8_t { Down = 0, Up = 1 };
    CmdMoveLayer(uint64_t set, uint64_t flat, uint8_t direction);
    void redo(PaintMesh& doc) override;
    void undo(PaintMesh& doc) override;

  private:
    uint64_t set;
    uint64_t flat;
    uint8_t  direction;
};

class CmdNameLayer : public Command {
  public:
    CmdNameLayer(uint64_t set, uint64_t flat, std::string name);
    void redo(PaintMesh& doc) override;
    bool canMerge(Command& next) override;

  private:
    uint64_t    set;
    uint64_t    flat;
    std::string name;
};

class CmdBlendLayer : public Command {
  public:
    CmdBlendLayer(uint64_t set, uint64_t flat, uint64_t channel, Layer::Channel value);
    void redo(PaintMesh& doc) override;
    bool canMerge(Command& next) override;

  private:
    uint64_t       set;
    uint64_t       flat;
    uint64_t       channel;
    Layer::Channel value;
};

// Shows the layer's mask stack.
class CmdAddMask : public Command {
  public:
    CmdAddMask(uint64_t set, uint64_t flat);
    void redo(PaintMesh& doc) override;

  private:
    uint64_t set;
    uint64_t flat;
    uint8_t  maskEnabled = 1;
};

// Adds an empty painted mask, one target per UV tile of the set. Undo destroys the mask without
// waiting for the GPU: the device keeps its targets until the work submitted before has completed.
class CmdAddPaintMask : public Command {
  public:
    CmdAddPaintMask(uint64_t set, uint64_t flat, uint8_t white);
    void redo(PaintMesh& doc) override;
    void undo(PaintMesh& doc) override;

  private:
    uint64_t set;
    uint64_t flat;
    uint8_t  white;
    uint8_t  savedMaskEnabled = 1;
};

// Adds a node mask of a graph item to the layer at the address.
class CmdAddSmartMask : public Command {
  public:
    CmdAddSmartMask(const ProjectItem& graph, const EffectAddress& layer);
    void redo(PaintMesh& doc) override;
    void undo(PaintMesh& doc) override;

  private:
    ProjectItem   graph;
    EffectAddress address;
    uint8_t       savedMaskEnabled = 0;
};

// Takes the whole mask stack away and hides it.
class CmdDelMask : public Command {
  public:
    CmdDelMask(uint64_t set, uint64_t flat);
    void redo(PaintMesh& doc) override;

  private:
    uint64_t     set;
    uint64_t     flat;
    uint8_t      maskEnabled = 0;
    Effect::List masks;
};

class CmdDelEffect : public Command {
  public:
    explicit CmdDelEffect(const EffectAddress& address);
    void redo(PaintMesh& doc) override;
    void undo(PaintMesh& doc) override;

  private:
    EffectAddress           address;
    std::unique_ptr<Effect> effect;
};

// Moves a mask one place toward the end of its list (direction 0) or the start (1); the
// address follows it. Effects of the effect list stay where they are.
class CmdMoveEffect : public Command {
  public:
    CmdMoveEffect(const EffectAddress& address, uint8_t direction);
    void redo(PaintMesh& doc) override;
    void undo(PaintMesh& doc) override;

  private:
    void move(PaintMesh& doc, bool towardEnd);

    EffectAddress address;
    uint8_t       direction;
};

// An argument value of a node material or node mask.
class CmdSetEffectArg : public Command {
  public:
    CmdSetEffectArg(const Variant& value, int32_t argument, const EffectAddress& address);
    void redo(PaintMesh& doc) override;
    bool canMerge(Command& next) override;

  private:
    Variant       value;
    int32_t       argument;
    EffectAddress address;
};

// Blend mode and opacity of a node mask or a painted mask.
class CmdSetEffectBlend : public Command {
  public:
    CmdSetEffectBlend(Layer::Channel value, const EffectAddress& address);
    void redo(PaintMesh& doc) override;
    bool canMerge(Command& next) override;

  private:
    Layer::Channel value;
    EffectAddress  address;
};

// The normal-map convention of a fill (1: DirectX).
class CmdSetEffectNormalMapFormat : public Command {
  public:
    CmdSetEffectNormalMapFormat(uint8_t format, const EffectAddress& address);
    void redo(PaintMesh& doc) override;
    bool canMerge(Command& next) override;

  private:
    uint8_t       format;
    EffectAddress address;
};

// The UV transform of a fill or a node material.
class CmdSetEffectTransform : public Command {
  public:
    CmdSetEffectTransform(const UvTransform& transform, const EffectAddress& address);
    void redo(PaintMesh& doc) override;
    bool canMerge(Command& next) override;

  private:
    UvTransform   transform;
    EffectAddress address;
};

// A fill channel's image, colour and whether it takes the image (set when the item is an
// image), all three together.
class CmdSetImageSlot : public Command {
  public:
    CmdSetImageSlot(const ProjectItem& image, const Vec4& color, uint64_t slot, const EffectAddress& address);
    void redo(PaintMesh& doc) override;
    bool canMerge(Command& next) override;

  private:
    ProjectItem   image;
    Vec4          color;
    uint8_t       useImage;
    uint64_t      slot;
    EffectAddress address;
};

// Whether a fill writes a channel.
class CmdSetImageSlotVis : public Command {
  public:
    CmdSetImageSlotVis(bool visible, uint64_t slot, const EffectAddress& address);
    void redo(PaintMesh& doc) override;

  private:
    uint8_t       hidden;
    uint64_t      slot;
    EffectAddress address;
};

}
