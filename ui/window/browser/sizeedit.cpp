/*
 * Keeps two combo boxes whose entry indexes double as indexes into textureSizes: setSize turns
 * pixels into an index through indexFor, size() turns it back, and a selection in either box emits
 * both values.
 */
#include "ui/window/browser/sizeedit.h"

#include "platform/ui/combobox.h"
#include "ui/widgets/sizehintfromlayout.h"
#include "ui/window/browser/formrow.h"

#include <string>
#include <vector>

using namespace Tempest;

namespace {

const std::vector<std::string>& sizeTexts() {
  static const std::vector<std::string> texts(textureSizeNames.begin(), textureSizeNames.end());
  return texts;
}

}

SizeEdit::SizeEdit() {
  widthCombo  = new ComboBox();
  heightCombo = new ComboBox();
  addWidget(makeFormRow("Width", widthCombo, -1));
  addWidget(makeFormRow("Height", heightCombo, -1));
  for(ComboBox* box : {widthCombo, heightCombo}) {
    box->setItems(sizeTexts());
    box->onSelectionChanged.connect([this](size_t) { selectionChanged(); });
  }
  setLayout(Vertical);
  setSizePolicy(Preferred, Fixed);
  updateSizeHintFromLayout(*this);
}

SizeEdit::~SizeEdit() = default;

// Relies on the table ascending, so the first entry not below v is the smallest that fits: 1500
// gives index 2 (2048), zero or a negative value gives 0, and 9000 falls through to the last
// index, 4.
size_t SizeEdit::indexFor(int32_t v) {
  for(size_t i = 0; i < textureSizes.size(); ++i)
    if(textureSizes[i] >= v)
      return i;
  return textureSizes.size() - 1;
}

void SizeEdit::setSize(int32_t w, int32_t h) {
  widthCombo->setCurrentIndex(indexFor(w));
  heightCombo->setCurrentIndex(indexFor(h));
}

SizeEdit::Value SizeEdit::size() const {
  return {textureSizes[widthCombo->currentIndex()], textureSizes[heightCombo->currentIndex()]};
}

void SizeEdit::selectionChanged() { onSizeChanged(size()); }
