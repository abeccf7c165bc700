#pragma once

#include "paint/commands.h"
#include "paint/painteffect.h"
#include "paint/stroke.h"
#include "platform/core/signal.h"

class GpuContext;

namespace Paint {

// A stroke painted into a painted effect of class Painted. Redo draws the stroke and records
// it, keeping the images it replaced as the state before it; undo takes the last recorded
// stroke back and redraws the effect from the nearest saved state (empty targets when none is
// saved). The command owns the state before its stroke, so the saved images go with the undo
// history. Both announce `texturesReplacing` first, so that frames in flight stop using the
// targets before they are redrawn. Neither waits for the GPU: their passes are queued. An
// address that names no effect of that class records nothing. The footprints the window drew
// while the stroke was painted, when given, stand for drawing them again at the first redo.
template <class Painted>
class StrokeCommand : public Command {
  public:
    StrokeCommand(const GpuContext& context, Tempest::Signal<void()>& texturesReplacing, const Stroke& stroke,
                  const EffectAddress& address, DrawnFootprints drawn = {});
    void redo(PaintMesh& doc) override;
    void undo(PaintMesh& doc) override;

  private:
    const GpuContext&                 context;
    Tempest::Signal<void()>&          texturesReplacing;
    EffectAddress                     address;
    Stroke                            stroke;
    DrawnFootprints                   drawn;
    typename Painted::Snapshots::Slot before;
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
