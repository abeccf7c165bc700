/*
 * Turns the shared text input multi-line, three button heights tall, with Enter inserting a
 * newline.
 */
#include "platform/ui/textedit.h"

#include "platform/ui/style.h"

namespace Tempest {

TextEdit::TextEdit() {
  setMultiLine(true);
  setSizeHint(Size{100, 3 * style().metrics().buttonSize});
}

void TextEdit::enterPressed() { userInsert("\n"); }

}
