#pragma once

#include "paint/uvtransform.h"
#include "platform/core/signal.h"
#include "platform/ui/layout.h"
#include "platform/ui/widget.h"

namespace Tempest {
class ComboBox;
}
class FloatWidget;
class VecWidget;

// The placement of a fill or node material on the mesh: plain UV projection with scale,
// rotation and offset, or tri-planar projection with scale, rotation, hardness and a 3D
// offset. Reports user edits and never changes a document itself.
class UVTransformation : public Tempest::Widget {
  public:
    // The children stacked top to bottom; before placing them the owner's size hint follows
    // the visible ones.
    class Layout : public Tempest::LinearLayout {
      public:
        explicit Layout(UVTransformation& owner) : LinearLayout(Tempest::Vertical), owner(owner) {}
        void applyLayout() override;

      private:
        UVTransformation& owner;
    };

    UVTransformation();

    // Shows a value; nothing when it is the one shown. Reports onChanged, never onEdited.
    void               setValue(const UvTransform& v);
    const UvTransform& value() const { return current; }

    Tempest::ComboBox& projectionBox() const { return *projection; }
    VecWidget&         scaleField() const { return *scale; }
    FloatWidget&       rotationField() const { return *rotation; }
    VecWidget&         offsetField() const { return *offset; }
    FloatWidget&       hardnessField() const { return *hardness; }
    VecWidget&         offset3dField() const { return *offset3d; }

    // Every change of the value, loaded or edited.
    Tempest::Signal<void(const UvTransform&)> onChanged;
    // A user edit: a changed value, or the end of a gesture (final, also when the value stayed).
    Tempest::Signal<void(const UvTransform&, bool)> onEdited;

  private:
    void readBack(bool final);
    void updateVisibility();
    void updateHint();

    UvTransform        current;
    Tempest::ComboBox* projection = nullptr;
    VecWidget*         scale      = nullptr;
    FloatWidget*       rotation   = nullptr;
    VecWidget*         offset     = nullptr;
    FloatWidget*       hardness   = nullptr;
    VecWidget*         offset3d   = nullptr;
};
