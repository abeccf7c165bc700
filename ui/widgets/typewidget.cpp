/*
 * Translates between rows of a combo box and designer types through one fixed table. Code sets the
 * type with setType, which emits only onValueChanged; a pick in the box arrives in onSelected,
 * which emits onEdited first and then onValueChanged. Both compare with the stored type, so a
 * repeated type reports nothing.
 */
#include "ui/widgets/typewidget.h"

#include "designer/type.h"
#include "platform/ui/combobox.h"
#include "platform/ui/label.h"
#include "ui/widgets/captionlayout.h"

#include <string>

using namespace Tempest;
namespace Types = Designer::Types;

const std::vector<TypeWidget::Entry>& TypeWidget::entries() {
  // Built once, on the first call. A position here is also the row in the box, and types are
  // matched by address, so each entry must point to the shared type object.
  static const std::vector<Entry> table = {
      {"Texture", &Types::texture}, {"Enum", &Types::enumeration}, {"Int", &Types::int1},    {"Float", &Types::vec1},
      {"Vec2", &Types::vec2},       {"Vec3", &Types::vec3},        {"Vec4", &Types::vec4},   {"iVec1", &Types::ivec1},
      {"iVec2", &Types::ivec2},     {"iVec3", &Types::ivec3},      {"iVec4", &Types::ivec4}, {"Angle", &Types::angle},
      {"Color", &Types::color},     {"ColorId", &Types::colorId},
  };
  return table;
}

TypeWidget::TypeWidget(std::string_view caption) {
  setMargins(0);
  setSizePolicy(Preferred, Fixed);
  label = &addWidget(new Label(caption));
  combo = &addWidget(new ComboBox());
  std::vector<std::string> texts;
  for(const auto& e : entries())
    texts.emplace_back(e.text);
  combo->setItems(texts);
  // No type's name reaches under the arrow.
  setLayout(new CaptionLayout(*label, *combo, combo->fittingWidth()));
  combo->onSelectionChanged.connect([this](size_t i) { onSelected(i); });
  setSizeHint(combo->sizeHint());
}

TypeWidget::~TypeWidget() = default;

void TypeWidget::setType(const Designer::Type* t) {
  if(t == stored)
    return;
  const auto& table = entries();
  for(size_t i = 0; i < table.size(); ++i)
    if(table[i].type == t) {
      combo->setCurrentIndex(i);
      break;
    }
  stored = t;
  onValueChanged(t);
}

const Designer::Type* TypeWidget::type() const {
  const auto&  table = entries();
  // Asks the box, not the stored pointer; an index outside the table gives null.
  const size_t i     = combo->currentIndex();
  return i < table.size() ? table[i].type : nullptr;
}

void TypeWidget::onSelected(size_t index) {
  const auto& table = entries();
  if(index >= table.size())
    return;
  const Designer::Type* t = table[index].type;
  if(t == stored)
    return;
  // Stored before the signals, so a listener that answers with setType for the same type returns
  // at once instead of looping.
  stored = t;
  onEdited(t);
  onValueChanged(t);
}
