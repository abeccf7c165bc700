/*
 * Keeps one UV transform in step with a column of input fields. Values set by code go from
 * setValue into the fields, while user input comes back through readBack, which rebuilds the whole
 * value from the fields and compares it with the stored one. The stored projection decides which
 * fields are visible, and the visible fields decide the height asked of the parent.
 */
#include "editors/paint/uvtransformation.h"

#include "platform/ui/combobox.h"
#include "ui/widgets/floatwidget.h"
#include "ui/widgets/vecwidget.h"

#include <algorithm>

using namespace Tempest;

void UVTransformation::Layout::applyLayout() {
  owner.updateHint();
  LinearLayout::applyLayout();
}

UVTransformation::UVTransformation() {
  setMargins(0);
  setSizeHint(0, 1);
  setLayout(new Layout(*this));

  projection = &addWidget(new ComboBox());
  projection->setItems({"UV projection", "Tri-Planar projection"});
  projection->setMinimumSize(0, 27);
  projection->setSizePolicy(Preferred, Fixed);

  scale = &addWidget(new VecWidget("Scale", 2));
  scale->setRange(0, 4);
  scale->setValue(Vec2{1, 1});
  rotation = &addWidget(new FloatWidget("Rotation"));
  rotation->setRange(-180, 180);
  offset = &addWidget(new VecWidget("Offset", 2));
  offset->setRange(-1, 1);
  hardness = &addWidget(new FloatWidget("Hardness"));
  hardness->setVisible(false);
  offset3d = &addWidget(new VecWidget("Offset3d", 3));
  offset3d->setVisible(false);

  // A selection is a complete gesture, so it is reported as final. readBack comes first because
  // updateVisibility looks at the stored projection, not at the box.
  projection->onSelectionChanged.connect([this](size_t) {
    readBack(true);
    updateVisibility();
  });
  for(VecWidget* v : {scale, offset, offset3d}) {
    v->onValueChanged.connect([this](const Vec4&, bool final) { readBack(final); });
    v->onResize.connect([this] { updateHint(); });
  }
  for(FloatWidget* f : {rotation, hardness})
    f->onEdited.connect([this](float, bool final) { readBack(final); });
  updateHint();
}

void UVTransformation::setValue(const UvTransform& v) {
  // Also ends the loop when a listener of onChanged hands the same value back.
  if(v == current)
    return;
  current = v;
  projection->setCurrentIndex(v.projection);
  scale->setValue(v.scale);
  offset->setValue(v.offset);
  rotation->setValue(v.rotation);
  hardness->setValue(v.hardness);
  offset3d->setValue(v.offset3d);
  updateVisibility();
  onChanged(current);
}

void UVTransformation::readBack(bool final) {
  UvTransform v;
  // Hidden fields are read too, so switching the projection back and forth loses none of their
  // values. An index beyond the last projection counts as tri-planar.
  v.projection = uint8_t(std::min<size_t>(projection->currentIndex(), UvTransform::TriPlanar));
  v.scale      = Vec2{scale->value().x, scale->value().y};
  v.rotation   = rotation->value();
  v.offset     = Vec2{offset->value().x, offset->value().y};
  v.hardness   = hardness->value();
  v.offset3d   = Vec3{offset3d->value().x, offset3d->value().y, offset3d->value().z};
  if(v == current) {
    // The end of a gesture still closes its undo step and asks for the last composition.
    if(final)
      onEdited(current, true);
    return;
  }
  // Stored before the signals, so that a listener calling value() sees the new state.
  current = v;
  onChanged(current);
  onEdited(current, final);
}

void UVTransformation::updateVisibility() {
  const bool triPlanar = current.projection == UvTransform::TriPlanar;
  offset->setVisible(!triPlanar);
  hardness->setVisible(triPlanar);
  offset3d->setVisible(triPlanar);
  updateHint();
}

void UVTransformation::updateHint() {
  int height = 0, shown = 0;
  for(size_t i = 0; i < widgetsCount(); ++i) {
    const Widget& c = widget(i);
    if(!c.isVisible())
      continue;
    height += std::max(c.sizeHint().h, c.minSize().h);
    ++shown;
  }
  // Gaps lie only between visible fields: heights 27, 40 and 40 with a spacing of 4 give 107 + 8 =
  // 115.
  if(shown > 1)
    height += spacing() * (shown - 1);
  setSizeHint(Size{0, height}, margins());
}
