#pragma once

#include "app/foundation/projectitem.h"
#include "app/foundation/projectsettings.h"
#include "platform/core/signal.h"
#include "platform/ui/button.h"
#include "platform/ui/listdelegate.h"
#include "ui/window/baseeditor.h"
#include "ui/window/browser/exportslotrow.h"
#include "ui/window/undostack.h"

#include <memory>
#include <string>

namespace Tempest {
class ListView;
}
class PathEdit;
namespace Proj {
class SettingsCommand;
}

// The editor of a project file: the export directory and one row per export slot (enabled,
// format). Every change is an undoable command on the project settings, written to the project
// file at once; changes made elsewhere (the export dialog's form) are shown as they happen.
class ProjectSettngsEditor : public BaseEditor {
  public:
    class Delegate;
    class ExportSlot;
    class Header;

    ProjectSettngsEditor();

    std::string               title() const override;
    std::unique_ptr<BaseTool> createTool(uint8_t kind) override;
    void*                     requestContent(const ProjectItem& item) override;
    bool                      open(const ProjectItem& item) override;
    void                      save() override;
    bool                      isModified() const override;
    void                      undo() override;
    void                      redo() override;
    bool                      canUndo() const override { return stack.canUndo(); }
    bool                      canRedo() const override { return stack.canRedo(); }

    // The settings as they are now; null before open and while they are not loaded. Never
    // kept: a reload of the project file replaces them.
    Proj::ProjectSettings* settings() const;
    const ProjectItem&     item() const { return edited; }
    Tempest::ListView&     rows() const { return *list; }
    // The directory field; null until the rows are built.
    PathEdit* pathEdit() const;

    void setExportDir(const std::filesystem::path& dir);
    void setExportSlot(const Proj::ExportSlot& slot, size_t index);

  private:
    // Pushes the command inside a write visit, refreshes the rows and writes the file.
    void apply(std::unique_ptr<Proj::SettingsCommand> c);
    void settingsWritten();
    // Undo (false) or redo (true) inside a write visit, then the rows again from the settings.
    void step(bool forward);

    Tempest::ListView*                       list     = nullptr;
    Delegate*                                delegate = nullptr;
    ProjectItem                              edited;
    Action::UndoStack<Proj::ProjectSettings> stack;
    bool                                     opened   = false;
    bool                                     applying = false;
    // Last, so that it ends before the rest of the editor goes.
    Tempest::ScopedConnection writtenConnection, replacedConnection;
};

// The rows: "Export directory:", the directory field, then one row per export slot.
class ProjectSettngsEditor::Delegate : public Tempest::ListDelegate {
  public:
    explicit Delegate(ProjectSettngsEditor& editor) : editor(editor) {}

    size_t           size() const override;
    Tempest::Widget* createView(size_t position) override;
    Tempest::Widget* update(Tempest::Widget* w, size_t position, Role role) override;

    PathEdit* pathEdit() const { return path; }

  private:
    ProjectSettngsEditor& editor;
    PathEdit*             path = nullptr;
};

// A collapsible header: the slot's name and an arrow that points down while collapsed.
class ProjectSettngsEditor::Header : public Tempest::Button {
  public:
    explicit Header(std::string_view text);
    bool isCollapsed() const { return collapsed; }

  protected:
    void emitClick() override;
    void paintEvent(Tempest::PaintEvent& e) override;

  private:
    bool collapsed = true;
};

// One export slot; this editor offers PNG and JPEG only.
class ProjectSettngsEditor::ExportSlot : public ExportSlotRow {
  public:
    ExportSlot(const Proj::ExportSlot& slot, size_t index);

  protected:
    bool isExpanded() const override;
    void paintEvent(Tempest::PaintEvent& e) override;
};
