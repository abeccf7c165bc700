/*
 * Builds the property row that suits a type and translates between Variants and the values of the
 * inner widget. The factories pick a row class, and its constructor connects the inner widget's
 * signal to onChanged together with the row's id. Values set from outside go through setValue,
 * which ignores kinds of Variant that a vector, texture or colour row cannot show, while scalar
 * rows turn them into a number. Rows whose inner widget can change its size also recompute their
 * size hint when it does.
 */
#include "ui/widgets/parameterwidget.h"

#include "app/foundation/projectitem.h"
#include "designer/argument.h"
#include "designer/portdesc.h"
#include "designer/type.h"
#include "ui/widgets/colorconversion.h"
#include "ui/widgets/colorwidget.h"
#include "ui/widgets/enumwidget.h"
#include "ui/widgets/floatwidget.h"
#include "ui/widgets/intwidget.h"
#include "ui/widgets/rotationwidget.h"
#include "ui/widgets/textureselection.h"
#include "ui/widgets/vecwidget.h"

#include <cmath>
#include <cstdio>

namespace Types = Designer::Types;
using Designer::ScalarKind;
using Designer::TypeDimension;

float scalarFromVariant(const Variant& v) {
  if(const bool* b = v.getBool())
    return *b ? 1.f : 0.f;
  if(const int32_t* i = v.getInt())
    return float(*i);
  if(const float* f = v.getFloat())
    return *f;
  return 0.f;
}

// ---- vectors ----

template <>
Variant ParameterWidget::Base<VecWidget>::vecValue() const {
  return Variant(widget->value());
}

template <>
void ParameterWidget::Base<VecWidget>::setVecValue(const Variant& v) {
  // A plain number fills x and clears the rest, so an int32 of 3 becomes (3, 0, 0, 0). A Variant
  // of a kind not listed here leaves the widget as it is.
  if(const int32_t* i = v.getInt())
    widget->setValue(Vec4{float(*i), 0, 0, 0});
  else if(const float* f = v.getFloat())
    widget->setValue(Vec4{*f, 0, 0, 0});
  else if(const Vec2* v2 = v.getVec2())
    widget->setValue(*v2);
  else if(const Vec3* v3 = v.getVec3())
    widget->setValue(*v3);
  else if(const Vec4* v4 = v.getVec4())
    widget->setValue(*v4);
}

namespace {

// Range, integer mode, resizing and the edit signal of a vector row of n components.
void setUpVector(ParameterWidget& row, VecWidget& vec, uint64_t id, int n, bool integer, const Vec4* min,
                 const Vec4* max) {
  if(integer)
    vec.setFloatingPoint(false);
  // Without limits each component runs from 0 to 1.
  vec.setRange(min ? *min : Vec4{0, 0, 0, 0}, max ? *max : Vec4{1, 1, 1, 1});
  vec.onResize.connect([&row] { updateSizeHintFromLayout(row); });
  // The widget reports a Vec4 whatever its size, and n picks the kind of Variant that leaves the
  // row. With n = 2 an edit to (3, 4, 0, 0) is sent as Vec2{3, 4}; any n other than 2 or 3 sends
  // all four components.
  vec.onValueChanged.connect([&row, id, n](const Vec4& v, bool final) {
    if(n == 2)
      row.onChanged(id, Variant(Vec2{v.x, v.y}), final);
    else if(n == 3)
      row.onChanged(id, Variant(Vec3{v.x, v.y, v.z}), final);
    else
      row.onChanged(id, Variant(v), final);
  });
  updateSizeHintFromLayout(row);
}

}

ParameterWidget::EditFloat2::EditFloat2(uint64_t id, const char* label, bool integer, const Vec4* min, const Vec4* max)
  : Base(id, label, uint8_t(2)) {
  setUpVector(*this, *widget, id, 2, integer, min, max);
}

ParameterWidget::EditFloat3::EditFloat3(uint64_t id, const char* label, bool integer, const Vec4* min, const Vec4* max)
  : Base(id, label, uint8_t(3)) {
  setUpVector(*this, *widget, id, 3, integer, min, max);
}

ParameterWidget::EditFloat4::EditFloat4(uint64_t id, const char* label, bool integer, const Vec4* min, const Vec4* max)
  : Base(id, label, uint8_t(4)) {
  setUpVector(*this, *widget, id, 4, integer, min, max);
}

// ---- texture ----

ParameterWidget::EditTexture::EditTexture(uint64_t id, const char* label) : Base(id, label) {
  widget->setToggleVisible(false);
  // The caption in line with those of the other rows (4 pixels in), the arrow at the row's right
  // edge: the slot's names ("Displacement map") need the width in a narrow dock.
  widget->setMargins(Tempest::Margin(4, 0, 8, 8));
  // The signal's own arguments are dropped and value() is read instead, since the slot may now
  // hold either a texture or a colour. Each change counts as final. The member has to be written
  // this->id, because a bare id would name the constructor's parameter, which the lambda does not
  // capture.
  widget->onValueChanged.connect([this](uint64_t, bool) { onChanged(this->id, value(), true); });
  widget->onResized.connect([this] { updateSizeHintFromLayout(*this); });
  updateSizeHintFromLayout(*this);
}

// The kind of the result depends on the slot: a project item while a texture is set, otherwise the
// colour. setValue() takes the same two kinds back, so a value read here can be restored later.
Variant ParameterWidget::EditTexture::value() const {
  if(widget->hasTexture())
    return Variant(widget->texture());
  return Variant(widget->color());
}

void ParameterWidget::EditTexture::setValue(const Variant& v) {
  if(const ProjectItem* item = v.getItem())
    widget->setTexture(*item);
  else if(const Vec4* c = v.getVec4())
    widget->setColor(*c);
}

// ---- angle ----

ParameterWidget::EditAngle::EditAngle(uint64_t id, const char* label) : Base(id, label) {
  widget->setNormalized(true);
  widget->onEdited.connect([this](float v, bool final) { onChanged(this->id, Variant(v), final); });
}

Variant ParameterWidget::EditAngle::value() const { return Variant(widget->value()); }

void ParameterWidget::EditAngle::setValue(const Variant& v) { widget->setValue(scalarFromVariant(v)); }

// ---- enumeration ----

ParameterWidget::EditEnum::EditEnum(uint64_t id, const char* label) : Base(id, label) {
  setMargins(Tempest::Margin(4, 0, 0, 0));
  // A choice is a finished edit, so it is always final. The index travels as a float, as it does
  // in value().
  widget->onSelectionChanged.connect([this](size_t i) { onChanged(this->id, Variant(float(i)), true); });
  updateSizeHintFromLayout(*this);
}

void ParameterWidget::EditEnum::setItems(const std::vector<std::string>& items) { widget->setItems(items); }

Variant ParameterWidget::EditEnum::value() const { return Variant(float(widget->currentIndex())); }

void ParameterWidget::EditEnum::setValue(const Variant& v) {
  // Negative, NaN and huge numbers have no index; the selection stays as it is.
  const float x = scalarFromVariant(v);
  // Written as a negated comparison so that NaN is refused too. The upper literal rounds to 2^64
  // as a float, so whatever passes fits the conversion below, which would be undefined otherwise.
  // 2.7 selects index 2, and -0.5 changes nothing.
  if(!(x >= 0.f) || x >= 18446744073709551615.f)
    return;
  widget->setCurrentIndex(uint64_t(x));
}

// ---- ID colours ----

const std::vector<ParameterWidget::EditColorId::NamedColor>& ParameterWidget::EditColorId::namedColors() {
  static const std::vector<NamedColor> table = {
      {"White", 1, 1, 1},         {"Silver", 0.75f, 0.75f, 0.75f},
      {"Gray", 0.5f, 0.5f, 0.5f}, {"Black", 0, 0, 0},
      {"Red", 1, 0, 0},           {"Maroon", 0.5f, 0, 0},
      {"Yellow", 1, 1, 0},        {"Olive", 0.5f, 0.5f, 0},
      {"Lime", 0, 1, 0},          {"Green", 0, 0.5f, 0},
      {"Aqua", 0, 1, 1},          {"Teal", 0, 0.5f, 0.5f},
      {"Blue", 0, 0, 1},          {"Navy", 0, 0, 0.5f},
      {"Fuchsia", 1, 0, 1},       {"Purple", 0.5f, 0, 0.5f},
  };
  return table;
}

// Measures the straight-line distance between the HSV values of the colour and of each table row,
// and keeps the smallest. The comparison is strict, so of two equally near rows the earlier one
// wins. Pure red is at distance 0 from its row and gives "Red".
std::string ParameterWidget::EditColorId::colorName(const Vec3& c) {
  float h = 0, s = 0, v = 0;
  rgbToHsv(c.x, c.y, c.z, h, s, v);
  const NamedColor* best     = nullptr;
  float             bestDist = 0;
  for(const auto& row : namedColors()) {
    float rh = 0, rs = 0, rv = 0;
    rgbToHsv(row.r, row.g, row.b, rh, rs, rv);
    const float dh = h - rh, ds = s - rs, dv = v - rv;
    const float d = std::sqrt(dh * dh + ds * ds + dv * dv);
    if(best == nullptr || d < bestDist) {
      best     = &row;
      bestDist = d;
    }
  }
  // The table is never empty, so best is set here. A NaN distance fails this test and ends in the
  // component text. There each component has two significant digits, 0.123 showing as 0.12.
  if(double(bestDist) < 0.1)
    return best->name;
  char text[128];
  std::snprintf(text, sizeof(text), "RGB=(%0.2g, %0.2g, %0.2g)", double(c.x), double(c.y), double(c.z));
  return text;
}

ParameterWidget::EditColorId::EditColorId(uint64_t id, const char* label, const std::vector<Vec3>& idColors)
  : Base(id, label) {
  // The list is filled before the selection signal is connected, so building the row reports no
  // edit.
  setIdColors(idColors);
  setMargins(Tempest::Margin(4, 0, 0, 0));
  widget->onSelectionChanged.connect([this](size_t i) {
    if(i < entries.size())
      onChanged(this->id, Variant(entries[i]), true);
  });
  updateSizeHintFromLayout(*this);
}

// Rebuilds the entries and the displayed names together, because a selected index is used directly
// as an index into entries. Black always comes first and other blacks in the list are dropped:
// {red, black, blue} becomes {black, red, blue}, and index 2 is blue. Other duplicates stay.
void ParameterWidget::EditColorId::setIdColors(const std::vector<Vec3>& list) {
  entries.clear();
  entries.reserve(list.size() + 1);
  entries.push_back(Vec3{0, 0, 0});
  for(const Vec3& c : list)
    if(!(c.x == 0 && c.y == 0 && c.z == 0))
      entries.push_back(c);
  std::vector<std::string> names;
  names.reserve(entries.size());
  for(const Vec3& c : entries)
    names.push_back(colorName(c));
  widget->setItems(names);
}

Variant ParameterWidget::EditColorId::value() const {
  const size_t i = widget->currentIndex();
  // entries[0] exists because the constructor runs setIdColors(), which puts black there even for
  // an empty list. An index outside the list therefore reads as black.
  return Variant(i < entries.size() ? entries[i] : entries[0]);
}

// The match is exact, component by component. A colour that is not in the list, or a Variant that
// is no Vec3, selects entry 0, which is black. The loop runs to the end, so among equal colours
// the last one is selected.
void ParameterWidget::EditColorId::setValue(const Variant& v) {
  size_t index = 0;
  if(const Vec3* c = v.getVec3())
    for(size_t i = 0; i < entries.size(); ++i)
      if(entries[i] == *c)
        index = i;
  widget->setCurrentIndex(index);
}

// ---- colour ----

ParameterWidget::EditColorWidget::EditColorWidget(uint64_t id, const char* label) : Base(id, label) {
  widget->onResize.connect([this] { updateSizeHintFromLayout(*this); });
  // The reported value comes from value(), so listeners get the same kind of Variant as a caller
  // who reads the row. Each change is sent as final.
  widget->onValueChanged.connect([this](const Vec4&, bool) { onChanged(this->id, value(), true); });
  updateSizeHintFromLayout(*this);
}

Variant ParameterWidget::EditColorWidget::value() const { return Variant(widget->value()); }

void ParameterWidget::EditColorWidget::setValue(const Variant& v) {
  if(const Vec3* c = v.getVec3())
    widget->setValue(*c);
}

// ---- integer ----

ParameterWidget::EditInt1::EditInt1(uint64_t id, const char* label) : Base(id, label) {
  widget->onEdited.connect([this](int32_t v, bool final) { onChanged(this->id, Variant(float(v)), final); });
}

Variant ParameterWidget::EditInt1::value() const { return Variant(float(widget->value())); }

void ParameterWidget::EditInt1::setValue(const Variant& v) { widget->setValue(truncateToInt32(scalarFromVariant(v))); }

// ---- float ----

ParameterWidget::EditFloat1::EditFloat1(uint64_t id, const char* label, bool integer, const Vec4* min, const Vec4* max)
  : Base(id, label) {
  widget->setUndoRedoEnabled(false);
  if(integer)
    widget->setFloatingPoint(false);
  // Only x of the limits matters for a single number. A missing limit falls back to 0 or 1.
  widget->setRange(min ? min->x : 0.f, max ? max->x : 1.f);
  widget->onEdited.connect([this](float v, bool final) { onChanged(this->id, Variant(v), final); });
}

Variant ParameterWidget::EditFloat1::value() const { return Variant(widget->value()); }

void ParameterWidget::EditFloat1::setValue(const Variant& v) { widget->setValue(scalarFromVariant(v)); }

// ---- the factory ----

ParameterWidget* ParameterWidget::create(const Designer::Type* type, const char* label,
                                         const std::vector<std::string>& enumItems, const std::vector<Vec3>& idColors,
                                         const Vec4* min, const Vec4* max, uint64_t id) {
  if(type == nullptr)
    return new ParameterWidget();
  // These types are recognised by address, so the caller has to pass the shared objects from
  // Types, not copies. They are tested before the dimension, which would otherwise choose a
  // generic number or vector row for them.
  if(type == &Types::angle)
    return new EditAngle(id, label);
  if(type == &Types::int1)
    return new EditInt1(id, label);
  if(type == &Types::enumeration) {
    auto* e = new EditEnum(id, label);
    e->setItems(enumItems);
    return e;
  }
  if(type == &Types::color)
    return new EditColorWidget(id, label);
  if(type == &Types::colorId)
    return new EditColorId(id, label, idColors);
  // A boolean is a two-entry list whose order matters: scalarFromVariant() turns true into 1,
  // which selects "True". Reading the row gives the float 0 or 1, not a bool.
  if(type == &Types::boolean) {
    auto* e = new EditEnum(id, label);
    e->setItems({"False", "True"});
    return e;
  }
  // Both kinds share the generic number rows, switched to whole numbers. Texture rows ignore this
  // flag and the limits.
  const bool integer = type->scalarKind == ScalarKind::Stepped || type->scalarKind == ScalarKind::Integer;
  switch(type->dimension) {
  case TypeDimension::Texture:
    return new EditTexture(id, label);
  case TypeDimension::Vec1:
    return new EditFloat1(id, label, integer, min, max);
  case TypeDimension::Vec2:
    return new EditFloat2(id, label, integer, min, max);
  case TypeDimension::Vec3:
    return new EditFloat3(id, label, integer, min, max);
  case TypeDimension::Vec4:
    return new EditFloat4(id, label, integer, min, max);
  default:
    return new ParameterWidget();
  }
}

// The value is set before the row is returned, so nobody can be connected to onChanged yet and the
// initial value is not taken for an edit. For a type without an editor, setValue() is the empty
// one of the base class, so the result is never null and needs no check here.
ParameterWidget* ParameterWidget::createForArgument(const Designer::Argument& arg, const std::vector<Vec3>& idColors,
                                                    const Variant& value, uint64_t id) {
  ParameterWidget* w = create(arg.type, arg.name.c_str(), arg.enumItems, idColors, &arg.min, &arg.max, id);
  w->setValue(value);
  return w;
}

// Works like createForArgument(), but passes no ID colours, so a colorId port offers only black
// until setIdColors() is called on the row.
ParameterWidget* ParameterWidget::createForPort(const Designer::PortDesc& port, const Variant& value, uint64_t id) {
  ParameterWidget* w = create(port.type, port.label, port.items, {}, &port.min, &port.max, id);
  w->setValue(value);
  return w;
}
