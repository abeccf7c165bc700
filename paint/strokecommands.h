#pragma once

#include "paint/commands.h"
#include "paint/stroke.h"
#include "platform/core/signal.h"

class GpuContext;

namespace Paint {

class PaintMaskEffect;
class PaintMaterialEffect;

// A stroke painted into a painted effect of class Painted. Redo draws the stroke and records
// it; undo takes the last recorded stroke back and redraws the effect from the rest, over empty
// targets. Both announce `texturesReplacing` first, so that frames in flight stop using the
// targets before they are redrawn. An address that names no effect of that class records
// nothing.
template <class Painted>
class StrokeCommand : public Command {
  public:
    StrokeCommand(const GpuContext& context, Tempest::Signal<void()>& texturesReplacing, const Stroke& stroke,
                  const EffectAddress& address);
    void redo(PaintMesh& doc) override;
    void undo(PaintMesh& doc) override;

  private:
    const GpuContext&        context;
    Tempest::Signal<void()>& texturesReplacing;
    EffectAddress            address;
    Stroke                   stroke;
};

// A stroke of a painted mask.
class CmdChangeMask : public StrokeCommand<PaintMaskEffect> {
  public:
    using StrokeCommand::StrokeCommand;
};

// A stroke of a painted material.
class CmdChangeMaterial : public StrokeCommand<PaintMaterialEffect> {
  public:
    using StrokeCommand::StrokeCommand;
};

extern template class StrokeCommand<PaintMaskEffect>;
extern template class StrokeCommand<PaintMaterialEffect>;

}
