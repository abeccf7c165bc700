#pragma once

// One parameter editor of each kind with a value, as the gallery window and the rendered
// pictures show them: the rows are added to `parent` in order, with ids 0, 1, 2, ...

#include "designer/type.h"
#include "ui/widgets/parameterwidget.h"

#include <vector>

namespace ZorvaTest {

inline std::vector<ParameterWidget*> addSampleParameterRows(Tempest::Widget& parent) {
  struct Row {
      const Designer::Type* type;
      const char*           label;
      Variant               value;
  };
  const Row rows[] = {
      {&Designer::Types::vec1, "Roughness", Variant(0.35f)},
      {&Designer::Types::ivec1, "Steps", Variant(4.f)},
      {&Designer::Types::vec3, "Tint", Variant(Vec3{0.8f, 0.4f, 0.1f})},
      {&Designer::Types::int1, "Seed", Variant(12)},
      {&Designer::Types::angle, "Rotation", Variant(0.125f)},
      {&Designer::Types::boolean, "Invert", Variant(true)},
      {&Designer::Types::colorId, "Mask", Variant(Vec3{1, 0, 0})},
      {&Designer::Types::color, "Colour", Variant(Vec3{0.2f, 0.6f, 0.9f})},
      {&Designer::Types::texture, "Texture", Variant(Vec4{0.9f, 0.7f, 0.2f, 1})},
  };
  const Vec4                    min{0, 0, 0, 0}, max{1, 1, 1, 1};
  const std::vector<Vec3>       ids = {{1, 0, 0}, {0, 0.5f, 0.5f}};
  std::vector<ParameterWidget*> made;
  uint64_t                      id = 0;
  for(const Row& r : rows) {
    auto* w = ParameterWidget::create(r.type, r.label, {}, ids, &min, &max, id++);
    w->setValue(r.value);
    parent.addWidget(w);
    made.push_back(w);
  }
  return made;
}

}
