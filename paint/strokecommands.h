#pragma once

#include "paint/commands.h"
#include "paint/stroke.h"
#include "platform/core/signal.h"

class GpuContext;

namespace Paint {

// A stroke painted into a painted mask (CmdChangeMask) or a painted material
// (CmdChangeMaterial). Redo draws the stroke and records it; undo takes the last recorded
// stroke back and redraws the effect from the rest, over empty targets. Both announce
// `texturesReplacing` first, so that frames in flight stop using the targets before they are
// redrawn. An address that names no effect of the command's class records nothing.
class CmdChangeMask : public Command {
  public:
    CmdChangeMask(const GpuContext& context, Tempest::Signal<void()>& texturesReplacing, const Stroke& stroke,
                  const EffectAddress& address);
    void redo(PaintMesh& doc) override;
    void undo(PaintMesh& doc) override;

  private:
    const GpuContext&        context;
    Tempest::Signal<void()>& texturesReplacing;
    EffectAddress            address;
    Stroke                   stroke;
};

class CmdChangeMaterial : public Command {
  public:
    CmdChangeMaterial(const GpuContext& context, Tempest::Signal<void()>& texturesReplacing, const Stroke& stroke,
                      const EffectAddress& address);
    void redo(PaintMesh& doc) override;
    void undo(PaintMesh& doc) override;

  private:
    const GpuContext&        context;
    Tempest::Signal<void()>& texturesReplacing;
    EffectAddress            address;
    Stroke                   stroke;
};

}
