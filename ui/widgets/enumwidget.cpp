/*
 * Lays out a caption and a combo box as one row and repeats the combo box's signals as its own. It
 * remembers the number of items given last, which decides the indices it passes on.
 */
#include "ui/widgets/enumwidget.h"

#include "platform/ui/combobox.h"
#include "platform/ui/label.h"
#include "ui/widgets/captionlayout.h"

using namespace Tempest;

EnumWidget::EnumWidget(std::string_view caption) {
  setMargins(0);
  Label& label = addWidget(new Label(caption));
  combo        = &addWidget(new ComboBox());
  layout       = new CaptionLayout(label, *combo, 0);
  setLayout(layout);
  setSizeHint(0, 27);
  setSizePolicy(Preferred, Fixed);
  combo->onSelectionChanged.connect([this](size_t i) { onSelectionChanged(i); });
  combo->onItemSelected.connect([this](size_t i) { onItemSelected(i); });
}

void EnumWidget::setItems(const std::vector<std::string>& items) {
  combo->setItems(items);
  count = items.size();
  // No item's text reaches under the arrow.
  layout->setFieldMinimum(combo->fittingWidth());
}

size_t EnumWidget::currentIndex() const { return combo->currentIndex(); }

void EnumWidget::setCurrentIndex(size_t i) {
  // With three items 2 is passed on and 3 is dropped; before the first setItems() every index is.
  if(i < count)
    combo->setCurrentIndex(i);
}
