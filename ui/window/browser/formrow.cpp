/*
 * Assembles a label and a field into a horizontal row and hands the row to the caller without a
 * parent.
 */
#include "ui/window/browser/formrow.h"

#include "platform/ui/label.h"
#include "platform/ui/widget.h"

using namespace Tempest;

Widget* makeFormRow(std::string_view label, Widget* field, int labelWidth) {
  auto* row = new Widget();
  row->setMinimumSize(0, 27);
  row->setMargins(0);
  row->setLayout(Horizontal);
  row->setSizePolicy(Preferred, Fixed);
  row->setSizeHint(0, 27);
  auto& text = row->addWidget(new Label(label));
  // The field takes the rest of the row.
  text.setSizePolicy(Fixed, Preferred);
  if(labelWidth > 0) {
    text.setMinimumSize(labelWidth, 0);
    // Only the width is overridden; the label keeps the height of its own hint. A labelWidth of 0
    // or less skips both calls.
    text.setSizeHint(labelWidth, text.sizeHint().h);
  }
  row->addWidget(field);
  return row;
}
