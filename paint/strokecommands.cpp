#include "paint/strokecommands.h"

#include "paint/brushexec.h"
#include "paint/painteffect.h"

namespace Paint {

namespace {

template<class Painted>
void drawAndRecord(const GpuContext& context, Tempest::Signal<void()>& sync, PaintMesh& doc, const EffectAddress& at,
                   const Stroke& stroke) {
  auto* effect = dynamic_cast<Painted*>(doc.effectAt(at));
  if(effect == nullptr)
    return;
  BrushExec exec(context);
  sync();
  effect->drawStroke(exec, stroke, doc);
  effect->strokes.push_back(stroke);
}

template<class Painted>
void takeBackAndReplay(const GpuContext& context, Tempest::Signal<void()>& sync, PaintMesh& doc, const EffectAddress& at,
                       Stroke& stroke) {
  auto* effect = dynamic_cast<Painted*>(doc.effectAt(at));
  if(effect == nullptr || effect->strokes.empty())
    return;
  stroke = effect->strokes.back();
  effect->strokes.pop_back();
  BrushExec exec(context);
  sync();
  effect->replay(exec, doc, at.set);
}

}

CmdChangeMask::CmdChangeMask(const GpuContext& context, Tempest::Signal<void()>& texturesReplacing, const Stroke& stroke,
                             const EffectAddress& address)
  : context(context), texturesReplacing(texturesReplacing), address(address), stroke(stroke) {}

void CmdChangeMask::redo(PaintMesh& doc) {
  drawAndRecord<PaintMaskEffect>(context, texturesReplacing, doc, address, stroke);
}

void CmdChangeMask::undo(PaintMesh& doc) {
  takeBackAndReplay<PaintMaskEffect>(context, texturesReplacing, doc, address, stroke);
}

CmdChangeMaterial::CmdChangeMaterial(const GpuContext& context, Tempest::Signal<void()>& texturesReplacing,
                                     const Stroke& stroke, const EffectAddress& address)
  : context(context), texturesReplacing(texturesReplacing), address(address), stroke(stroke) {}

void CmdChangeMaterial::redo(PaintMesh& doc) {
  drawAndRecord<PaintMaterialEffect>(context, texturesReplacing, doc, address, stroke);
}

void CmdChangeMaterial::undo(PaintMesh& doc) {
  takeBackAndReplay<PaintMaterialEffect>(context, texturesReplacing, doc, address, stroke);
}

}
