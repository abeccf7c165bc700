/*
 * Puts the string content of a project item into a read-only text box and takes the title from the
 * item it keeps.
 */
#include "ui/window/browser/texteditor.h"

#include "platform/core/application.h"
#include "platform/ui/textedit.h"

using namespace Tempest;

TextEditor::TextEditor() {
  setLayout(Vertical);
  setMargins(0);
  box = &addWidget(new TextEdit());
  box->setMargins(16);
  box->setTextInset(16);
  box->setReadOnly(true);
  Font font = Application::font();
  font.setPixelSize(24);
  box->setFont(font);
}

TextEditor::~TextEditor() = default;

std::string TextEditor::title() const { return edited.name(); }

std::unique_ptr<BaseEditor::BaseTool> TextEditor::createTool(uint8_t) { return nullptr; }

void* TextEditor::requestContent(const ProjectItem& item) { return item.content<std::string>(); }

bool TextEditor::open(const ProjectItem& item) {
  const std::string* text = item.content<std::string>();
  if(text == nullptr)
    return false;
  // Set only once the string content is known to be there: a failed open leaves the previous item,
  // its title and the shown text alone.
  edited = item;
  box->setText(*text);
  return true;
}
