/*
 * Passes focus that arrives at the dialog on to a text field inside it.
 */
#include "ui/widgets/popupdialog.h"

#include "platform/ui/abstracttextinput.h"

using namespace Tempest;

namespace {

// Searches depth first, in child order. A hidden or disabled widget is skipped with everything
// inside it, while a read-only field is merely passed over.
AbstractTextInput* firstTextFieldIn(Widget& w) {
  for(size_t i = 0; i < w.widgetsCount(); ++i) {
    Widget& c = w.widget(i);
    if(!c.isVisible() || !c.isEnabled())
      continue;
    if(auto* field = dynamic_cast<AbstractTextInput*>(&c); field != nullptr && !field->isReadOnly())
      return field;
    if(AbstractTextInput* inner = firstTextFieldIn(c))
      return inner;
  }
  return nullptr;
}

}

AbstractTextInput* PopupDialog::firstTextField() { return firstTextFieldIn(*this); }

void PopupDialog::focusEvent(FocusEvent& e) {
  Dialog::focusEvent(e);
  if(!e.in())
    return;
  if(AbstractTextInput* field = firstTextField()) {
    field->setFocus(true);
    field->selectAll();
  }
}
