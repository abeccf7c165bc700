/*
 * Narrows the shared text input to one line, cutting text before the base filter sees it.
 */
#include "platform/ui/lineedit.h"

#include "platform/ui/style.h"

namespace Tempest {

LineEdit::LineEdit() {
  setSizePolicy(Preferred, Fixed);
  setSizeHint(Size{100, style().metrics().buttonSize});
}

void LineEdit::enterPressed() {
  const std::string now = text();
  onEnter(now);
}

std::string LineEdit::filterInput(std::string_view utf8) const {
  // Without a break nl is npos, and substr keeps everything.
  const size_t nl = utf8.find_first_of("\r\n");
  return AbstractTextInput::filterInput(utf8.substr(0, nl));
}

}
