#pragma once

#include "platform/core/signal.h"
#include "platform/ui/shortcut.h"
#include "platform/ui/widget.h"
#include "ui/window/applicationactions.h"
#include "ui/window/main/windowlook.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class EditorArea;
class NewFileDialog;
class Settings;
class Workspace;

// The main window's only child and the owner of the application's actions: the menus, the
// shortcuts, the start dialog and the network client all end here. It holds the editor area and
// decides at construction how the program starts: with a user project open it restores that
// project's tabs, without one it runs the start dialog.
class RootView : public Tempest::Widget, public ApplicationActions {
  public:
    // The seven shortcuts, in this order.
    enum ShortcutId : uint8_t { NewItemKey, OpenProjectKey, SaveKey, UndoKey, RedoKey, ExportKey, HelpKey, KeyCount };

    // The page F1 and "Help" open.
    static constexpr const char* HelpUrl = "https://docs.zorva-materials.example/";

    RootView(Workspace& workspace, Settings& settings, const WindowLook& look);
    ~RootView() override;

    // The process-wide root view, or null.
    static RootView* instance();

    // ApplicationActions. Actions on the current editor do nothing while no tab is open or its
    // editor is still loading.
    void openProjectDialog() override;
    void newItem() override;
    void save() override;
    void exportItem() override;
    void undo() override;
    void redo() override;
    bool canUndo() const override;
    bool canRedo() const override;
    bool canExport() const override;
    void showSettings() override;
    void showHelp() override;

    // The start dialog on its new-item page (the welcome page without a user project), for a
    // paint mesh, or for a procedural material; none while the dialog is already showing.
    void newPaintMeshItem();
    void newMaterialItem();
    // Lets the user choose images and copies them into the open project.
    void importImages();

    // The open dialog for a project file, then openProject; true when a project was opened.
    bool openChosenProject();
    // Opens the project of a ".rpro" file: asks to save modified editors first (Cancel leaves
    // everything as it is), closes every editor and project, opens this one and its remembered
    // tabs. False for an empty or missing path, a cancel or a project that failed to open.
    bool openProject(const std::filesystem::path& path);
    // Opens the item at the path (inside an open project) in its editor.
    void openItem(const std::filesystem::path& path);
    // The save prompt of the window's close request: true when the user cancelled or saves
    // were left for later, after which `then` runs (EditorArea::askSaveChanges).
    bool askSaveChanges(std::function<void()> then = {});
    // Shows the web service's release notes; a text without release data is only logged.
    void showUpdateDialog(std::string answer);
    // The native window to own file dialogs: the main window's when it is this view's parent.
    uint64_t nativeWindow() const;

    EditorArea&        editorArea() const { return *area; }
    Tempest::Shortcut& shortcut(ShortcutId id) const { return *keys[id]; }
    // The start dialog is showing (Ctrl+N then opens no second one).
    bool isStartDialogOpen() const { return startDialogOpen; }
    // Made when first needed. Its mesh preview renders on the GPU: without the interface
    // resources (a view run without a device) there is no start dialog, and null is answered.
    NewFileDialog* startDialog();

  protected:
    void paintEvent(Tempest::PaintEvent& e) override;

  private:
    // The six editable shortcuts take their keys from the settings; F1 stays.
    void applyShortcuts();
    // Where the start dialog runs when the program starts without a user project.
    void runStartDialog();
    // Shows the page choosePage picks and runs the start dialog modally, unless it is already
    // showing or there is none.
    void execStartDialog(const std::function<void(NewFileDialog&)>& choosePage);

    // Declared first: it outlives everything else of the view.
    std::unique_ptr<NewFileDialog>                           newFileDialog;
    Workspace&                                               workspace;
    Settings&                                                settings;
    WindowLook                                               look;
    std::array<std::unique_ptr<Tempest::Shortcut>, KeyCount> keys;
    EditorArea*                                              area            = nullptr;
    bool                                                     startDialogOpen = false;
    Tempest::ScopedConnection                                shortcutsConnection, loadedConnection;
};
