#pragma once

#include "app/foundation/projectitem.h"
#include "ui/window/baseeditor.h"

namespace Tempest {
class TextEdit;
}

// Shows a text item in a read-only text box. Text items are never written back, so the editor
// is never modified and its save, undo, redo and export do nothing.
class TextEditor : public BaseEditor {
  public:
    TextEditor();
    ~TextEditor() override;

    std::string               title() const override;
    std::unique_ptr<BaseTool> createTool(uint8_t kind) override;
    void*                     requestContent(const ProjectItem& item) override;
    bool                      open(const ProjectItem& item) override;

    const ProjectItem& item() const { return edited; }
    Tempest::TextEdit& textBox() const { return *box; }

  private:
    ProjectItem        edited;
    Tempest::TextEdit* box = nullptr;
};
