#include "paint/strokecommands.h"

#include "paint/brushexec.h"
#include "paint/painteffect.h"

namespace Paint {

template <class Painted>
StrokeCommand<Painted>::StrokeCommand(const GpuContext& context, Tempest::Signal<void()>& texturesReplacing,
                                      const Stroke& stroke, const EffectAddress& address)
  : context(context), texturesReplacing(texturesReplacing), address(address), stroke(stroke) {}

template <class Painted>
void StrokeCommand<Painted>::redo(PaintMesh& doc) {
  auto* effect = dynamic_cast<Painted*>(doc.effectAt(address));
  if(effect == nullptr)
    return;
  BrushExec exec(context);
  texturesReplacing();
  effect->paintStroke(exec, stroke, doc, before);
}

template <class Painted>
void StrokeCommand<Painted>::undo(PaintMesh& doc) {
  auto* effect = dynamic_cast<Painted*>(doc.effectAt(address));
  if(effect == nullptr || effect->strokes.empty())
    return;
  stroke = effect->strokes.back();
  effect->strokes.pop_back();
  BrushExec exec(context);
  texturesReplacing();
  effect->rebuild(exec, doc, address.set);
}

template class StrokeCommand<PaintMaskEffect>;
template class StrokeCommand<PaintMaterialEffect>;

}
