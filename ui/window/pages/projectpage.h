#pragma once

#include "platform/core/signal.h"
#include "platform/ui/lineedit.h"
#include "platform/ui/widget.h"
#include "ui/window/pages/newitemrequest.h"

#include <string>

namespace Tempest {
class Button;
class CheckBox;
class ComboBox;
class Label;
}
class ActionButton;
class SizeEdit;

// The page on which the user names a new project (project mode) or a new item of the open
// project (item mode) and chooses what it is: a paint mesh made from an imported mesh, or a
// procedural material, smart mask or function with its texture size. The page writes nothing:
// Done checks the name and that the item file does not exist yet, then emits the request.
class ProjectPage : public Tempest::Widget {
  public:
    class ImportMeshView;

    // The name field, with a placeholder while it is empty.
    class NameInput : public Tempest::LineEdit {
      public:
        NameInput();
        ~NameInput() override;
        void               setPlaceholder(std::string_view utf8);
        const std::string& placeholder() const { return placeholderText; }

      protected:
        void paintEvent(Tempest::PaintEvent& e) override;

      private:
        std::string placeholderText = "type project name here";
    };

    enum KindChoice : size_t { PaintOnMesh = 0, Procedural = 1 };

    ProjectPage();
    ~ProjectPage() override;

    void setNewItemMode();
    void setNewPaintMode();
    void setNewMaterialMode();
    // Stops any import, clears the preview and the name; keeps the mode and the choices.
    void reset();
    bool isReady() const;
    bool isItemMode() const { return itemMode; }
    // Checks the name and the target file and emits onDone; a page that is not ready says in a
    // message what is missing.
    void done();

    // The text under "Done": what is missing, why the name is refused, or what Done will do.
    const std::string& hint() const;

    ImportMeshView&    view() const { return *preview; }
    NameInput&         nameInput() const { return *name; }
    Tempest::ComboBox& kindCombo() const { return *kind; }
    Tempest::ComboBox& itemKindCombo() const { return *itemKind; }
    SizeEdit&          sizeEdit() const { return *size; }
    ActionButton&      importButton() const { return *importBtn; }
    ActionButton&      doneButton() const { return *doneBtn; }
    Tempest::Button&   backButton() const { return *back; }
    Tempest::Label&    titleLabel() const { return *title; }
    Tempest::CheckBox& yUpBox() const { return *yUp; }
    Tempest::Widget&   itemKindPanel() const { return *kindPanel; }
    Tempest::Widget&   importColumn() const { return *importCol; }
    Tempest::Widget&   proceduralColumn() const { return *proceduralCol; }

    Tempest::Signal<void()>                      onBack;
    Tempest::Signal<void(const NewItemRequest&)> onDone;

  protected:
    void paintEvent(Tempest::PaintEvent& e) override;

  private:
    void kindChanged(size_t index);
    void importMesh();
    void meshChanged();
    void updateHint();
    // The request Done would emit, without the existence check.
    NewItemRequest request() const;

    ImportMeshView*    preview       = nullptr;
    Tempest::Widget*   kindPanel     = nullptr;
    Tempest::Widget*   importCol     = nullptr;
    Tempest::Widget*   proceduralCol = nullptr;
    Tempest::Button*   back          = nullptr;
    Tempest::Label*    title         = nullptr;
    Tempest::ComboBox* itemKind      = nullptr;
    ActionButton*      importBtn     = nullptr;
    ActionButton*      doneBtn       = nullptr;
    NameInput*         name          = nullptr;
    Tempest::ComboBox* kind          = nullptr;
    SizeEdit*          size          = nullptr;
    Tempest::CheckBox* yUp           = nullptr;
    bool               itemMode      = false;
};
