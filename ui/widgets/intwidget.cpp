/*
 * Pairs a label with a number field and passes the field's double on as an int32. Reading the
 * value and reporting an edit use the same conversion, so both treat fractions and large entries
 * alike.
 */
#include "ui/widgets/intwidget.h"

#include "platform/ui/label.h"
#include "ui/widgets/numberedit.h"

#include <cmath>
#include <limits>

using namespace Tempest;

int32_t truncateToInt32(double v) {
  // NaN fails every comparison, so without this test it would reach the cast below.
  if(std::isnan(v))
    return 0;
  constexpr double lo = double(std::numeric_limits<int32_t>::min());
  constexpr double hi = double(std::numeric_limits<int32_t>::max());
  // The limits are tested before the cast, because converting a double outside the int32 range is
  // undefined. So 3e9 gives 2147483647, and -2.7 gives -2.
  if(v <= lo)
    return std::numeric_limits<int32_t>::min();
  if(v >= hi)
    return std::numeric_limits<int32_t>::max();
  return int32_t(v);
}

IntWidget::IntWidget(std::string_view caption) {
  setMargins(0);
  setLayout(Horizontal);
  setSizePolicy(Preferred, Fixed);
  label  = &addWidget(new Label(caption));
  number = &addWidget(new NumberEdit());
  number->setFloatingPoint(false);
  number->setUndoRedoEnabled(false);
  number->onValueChanged.connect([this](double v, bool final) { onNumberEdited(v, final); });
  setSizeHint(number->sizeHint());
}

IntWidget::~IntWidget() = default;

void IntWidget::setValue(int32_t v) {
  if(v == stored)
    return;
  number->setValue(v);
  stored = v;
  onValueChanged(v);
}

int32_t IntWidget::value() const { return truncateToInt32(number->value()); }

void IntWidget::onNumberEdited(double value, bool final) {
  const int32_t v = truncateToInt32(value);
  if(v == stored)
    return;
  onEdited(v, final);
  onValueChanged(v);
}
