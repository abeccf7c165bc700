/*
 * Edits a list of strings as rows below a count label and an add button. The strings live in
 * names; a row holds only its index and a reference to the editor, and writes through them. Adding
 * or removing changes names, calls refresh to renew the count, rows and size hint, then emits
 * onValueChanged and onResize. Typing emits onValueChanged alone and leaves the rows as they are.
 */
#include "ui/widgets/enumedit.h"

#include "gpu/resources.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/lineedit.h"
#include "platform/ui/listview.h"
#include "ui/widgets/iconbutton.h"
#include "ui/widgets/sizehintfromlayout.h"

#include <algorithm>
#include <cstdio>

using namespace Tempest;

namespace {
// Taking a member pointer lets callers name an icon before it is known that resources exist;
// without them the icon is empty.
Icon resourceIcon(Icon Resources::*member) {
  if(const Resources* res = Resources::instance())
    return res->*member;
  return Icon();
}
}

EnumEdit::EnumEdit() {
  setLayout(Vertical);
  auto& row = addWidget(new Widget());
  row.setMargins(0);
  row.setMinimumSize(0, 27);
  row.setLayout(Horizontal);
  row.setSizePolicy(Preferred, Fixed);
  count = &row.addWidget(new Label("Total elements = 0"));
  add   = &row.addWidget(makeIconButton(resourceIcon(&Resources::add)));
  add->onClick.connect([this] { addElement(); });
  view     = &addWidget(new ListView(Vertical));
  delegate = &view->setDelegate(new Delegate(*this));
  // Uses count, view and delegate, so it must come after all three are set.
  refresh();
}

EnumEdit::~EnumEdit() = default;

void EnumEdit::setItems(const std::vector<std::string>& items) {
  // A caller may pass names itself, which needs no copy but still a refresh.
  if(&items != &names)
    names = items;
  refresh();
}

void EnumEdit::addElement() {
  names.emplace_back("New element");
  refresh();
  onValueChanged();
  onResize();
}

void EnumEdit::removeElement(size_t index) {
  if(index >= names.size())
    return;
  names.erase(names.begin() + std::ptrdiff_t(index));
  refresh();
  onValueChanged();
  onResize();
}

void EnumEdit::refresh() {
  char text[256];
  std::snprintf(text, sizeof(text), "Total elements = %d", int(names.size()));
  count->setText(text);
  // Rows must be renewed because their indices go stale: after removing entry 0, the row with
  // index 1 would edit what was entry 2.
  delegate->onInvalidateView();

  Size content = stackedChildrenSize(*this);
  content.h += view->centralWidget().sizeHint().h;
  // The setter adds the margins.
  setSizeHint(content, margins());
}

EnumEdit::Element::Element(EnumEdit& owner, size_t index) : owner(owner), index(index) {
  setMargins(0);
  setLayout(Horizontal);
  setSizeHint(0, 27);
  setSizePolicy(Preferred, Fixed);
  text = &addWidget(new LineEdit());
  text->setText(index < owner.names.size() ? owner.names[index] : std::string());
  close = &addWidget(makeIconButton(resourceIcon(&Resources::close)));
  text->onTextChanged.connect([this](const std::string& t) { onTextChanged(t); });
  close->onClick.connect([this] { onRemove(); });
}

void EnumEdit::Element::onTextChanged(const std::string& t) {
  // A row whose entry is gone ignores late edits instead of writing past the end.
  if(index >= owner.names.size())
    return;
  owner.names[index] = t;
  owner.onValueChanged();
}

void EnumEdit::Element::onRemove() {
  // Rebuilding the rows takes this one out of use; nothing of it is touched afterwards.
  EnumEdit&    list = owner;
  const size_t at   = index;
  list.removeElement(at);
}
