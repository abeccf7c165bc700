/*
 * Keeps a copy of one export slot and shows it through a toggle, a header and a format box. A
 * user's change goes into the copy first and is then reported whole through onChanged, while
 * setSlot() replaces the copy silently. A click on the header shows or hides the format row and
 * ends in onResized, so that the owner can lay out its rows again.
 */
#include "ui/window/browser/exportslotrow.h"

#include "gpu/resources.h"
#include "platform/ui/button.h"
#include "platform/ui/combobox.h"
#include "ui/widgets/sizehintfromlayout.h"

#include <limits>

using namespace Tempest;

ExportSlotRow::ExportSlotRow(const Proj::ExportSlot& slot, size_t index, const std::vector<std::string>& formatNames,
                             Button* header)
  : record(slot), position(index), head(header) {
  setLayout(Vertical);
  setMargins(0);
  setSizeHint(0, 27);
  setSizePolicy(Preferred, Fixed);

  auto& top = addWidget(new Widget());
  top.setLayout(Horizontal);
  top.setMargins(0);
  top.setSizePolicy(Preferred, Fixed);
  top.setMinimumSize(0, 27);
  top.setSizeHint(0, 27);
  enable = &top.addWidget(new Button());
  enable->setButtonType(WidgetState::T_FlatButton);
  enable->setMinimumSize(27, 27);
  enable->setMaximumSize(std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
  enable->setMargins(0);
  enable->setSizePolicy(Fixed, Preferred);
  top.addWidget(head);

  formats = &addWidget(new Widget());
  formats->setLayout(Horizontal);
  formats->setSizePolicy(Preferred, Fixed);
  formats->setMinimumSize(0, 32);
  formats->setSizeHint(0, 32);
  combo = &formats->addWidget(new ComboBox());
  combo->setItems(formatNames);
  // Hidden directly rather than through isExpanded(), which is pure virtual and must not be called
  // while the base class is being constructed.
  formats->setVisible(false);

  enable->onClick.connect([this] { toggleEnabled(); });
  combo->onSelectionChanged.connect([this](size_t f) { chooseFormat(f); });
  head->onClick.connect([this] { headerClicked(); });

  showRecord();
  updateSizeHintFromLayout(*this);
}

void ExportSlotRow::setSlot(const Proj::ExportSlot& slot) {
  record = slot;
  showRecord();
}

void ExportSlotRow::showRecord() {
  if(const Resources* res = Resources::instance())
    enable->setIcon(record.enable ? res->check_on2 : res->check_off);
  // With two formats offered, a stored format 3 clears the selection but stays in the record, so
  // toggling the slot still reports 3.
  if(record.format < combo->itemsCount())
    combo->setCurrentIndex(record.format);
  else
    combo->clearSelection();
}

void ExportSlotRow::toggleEnabled() {
  record.enable = !record.enable;
  showRecord();
  onChanged(record, uint64_t(position));
}

void ExportSlotRow::chooseFormat(size_t format) {
  // The index in the box is the stored format value, so the order of formatNames matters.
  record.format = uint8_t(format);
  onChanged(record, uint64_t(position));
}

void ExportSlotRow::headerClicked() {
  // The header has flipped its state before this runs, so isExpanded() gives the new state. The
  // size hint follows the visibility, and onResized comes last so that receivers read the new
  // hint.
  formats->setVisible(isExpanded());
  updateSizeHintFromLayout(*this);
  onResized();
}
