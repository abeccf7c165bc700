#pragma once

#include "app/foundation/projectitem.h"
#include "app/foundation/projectsettings.h"
#include "platform/core/signal.h"
#include "ui/window/browser/exportslotrow.h"
#include "ui/window/undostack.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace Tempest {
class Button;
class ComboBox;
}
class PathEdit;
class WidgetHeader;
namespace Proj {
class SettingsCommand;
}

// The export settings of the open project at the top of the export dialog: the export
// directory, the preset (image files or a Unity package) and one row per export slot. Edits the
// project file of the last user project; every change is a command applied to its settings and
// written to the file at once. A file that cannot be written is told in a box, once for each
// reason until a save works again.
class ExportSettingsWidget : public Tempest::Widget {
  public:
    class ExportSlot;

    ExportSettingsWidget();
    ~ExportSettingsWidget() override;

    // Every change the user makes to a setting.
    Tempest::Signal<void()> onSettingsChanged;

    const ProjectItem& item() const { return edited; }
    // The settings as they are now; null while they are not loaded. Never kept: a reload of the
    // project file replaces them.
    Proj::ProjectSettings* settings() const;

    // Null when the form is empty (no settings at construction).
    PathEdit*          pathEdit() const { return path; }
    Tempest::ComboBox* presetBox() const { return preset; }
    Tempest::Button*   explorerButton() const { return explorer; }
    size_t             slotCount() const;
    ExportSlot&        slotRow(size_t i) const;

    // Opens the export directory in the file manager; a directory that does not exist is
    // reported instead of being handed to the shell.
    void showInExplorer();

  private:
    void apply(std::unique_ptr<Proj::SettingsCommand> c);
    // The container's and the form's size hints from their rows.
    void updateSizes();

    ProjectItem                              edited;
    Action::UndoStack<Proj::ProjectSettings> stack;
    Tempest::Widget*                         slots    = nullptr;
    PathEdit*                                path     = nullptr;
    Tempest::ComboBox*                       preset   = nullptr;
    Tempest::Button*                         explorer = nullptr;
    // Why the project file last could not be written, as told; empty once a save worked.
    std::optional<std::string> toldUnsaved;
};

// One export slot; the form offers all three formats.
class ExportSettingsWidget::ExportSlot : public ExportSlotRow {
  public:
    ExportSlot(const Proj::ExportSlot& slot, size_t index);

  protected:
    bool isExpanded() const override;
};
