#include "paint/strokecommands.h"

#include "paint/brushexec.h"
#include "paint/painteffect.h"

namespace Paint {

namespace {

// Commands run on the UI thread: their passes go to the queue without a wait, and the window's
// frames and the worker's compositions that read the targets are submitted after them on the
// same queue. A wait would last as long as everything other threads queued before the pass.
class QueuedBrushExec : public BrushExec {
  public:
    explicit QueuedBrushExec(const GpuContext& context) : BrushExec(context) { setQueued(true); }
};

}

template <class Painted>
StrokeCommand<Painted>::StrokeCommand(const GpuContext& context, Tempest::Signal<void()>& texturesReplacing,
                                      const Stroke& stroke, const EffectAddress& address, DrawnFootprints drawn)
  : context(context), texturesReplacing(texturesReplacing), address(address), stroke(stroke), drawn(std::move(drawn)) {}

template <class Painted>
void StrokeCommand<Painted>::redo(PaintMesh& doc) {
  auto* effect = dynamic_cast<Painted*>(doc.effectAt(address));
  if(effect == nullptr)
    return;
  QueuedBrushExec exec(context);
  texturesReplacing();
  effect->paintStroke(exec, stroke, doc, before, drawn.tiles.empty() ? nullptr : &drawn);
  // A redo after an undo draws the stroke again.
  drawn = {};
}

template <class Painted>
void StrokeCommand<Painted>::undo(PaintMesh& doc) {
  auto* effect = dynamic_cast<Painted*>(doc.effectAt(address));
  if(effect == nullptr || effect->strokes.empty())
    return;
  stroke = effect->strokes.back();
  effect->strokes.pop_back();
  QueuedBrushExec exec(context);
  texturesReplacing();
  effect->rebuild(exec, doc, address.set);
}

template class StrokeCommand<PaintMaskEffect>;
template class StrokeCommand<PaintMaterialEffect>;

}
