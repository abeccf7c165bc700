/*
 * Turns menu picks, shortcuts and start-dialog choices into calls on one EditorArea and one
 * Workspace. Construction ends by either restoring the project's tabs or running the start dialog
 * modally, so the area and the shortcuts have to exist before that point. Whichever way a project
 * is picked, openProject then settles unsaved edits, closes the editors and the old project, and
 * opens the new one. execStartDialog holds startDialogOpen for as long as the dialog runs, which
 * keeps a second modal run from starting inside the first.
 */
#include "ui/window/main/rootview.h"

#include "app/filedialog.h"
#include "app/foundation/assetkind.h"
#include "app/settings.h"
#include "app/shellservices.h"
#include "app/workspace.h"
#include "editors/nodes/materialnodeeditor.h"
#include "editors/paint/paintmesheditor.h"
#include "gpu/resources.h"
#include "platform/core/event.h"
#include "platform/core/log.h"
#include "platform/ui/nativewindow.h"
#include "platform/ui/painter.h"
#include "platform/ui/window.h"
#include "ui/window/dialogs/newfiledialog.h"
#include "ui/window/dialogs/settingsdialog.h"
#include "ui/window/dialogs/updateappdialog.h"
#include "ui/window/main/editorarea.h"
#include "ui/window/questionbox.h"

#include <filesystem>
#include <system_error>

using namespace Tempest;

namespace {

// The view constructed last; null before there is one and again once that view is destroyed.
RootView* current = nullptr;

constexpr uint8_t CommandModifier = Event::M_Command;

}

RootView::RootView(Workspace& workspace, Settings& settings, const WindowLook& look)
  : workspace(workspace), settings(settings), look(look) {
  current = this;
  setLayout(Horizontal);
  setSpacing(0);
  setMargins(0);

  area = &addWidget(new EditorArea(*this, workspace, settings, look));

  // Paint meshes.
  area->setEditorFactory(AssetKind::PaintMesh,
                         [&workspace, &settings] { return std::make_unique<PaintMeshEditor>(workspace, settings); });
  // Node materials, masks and functions.
  for(const AssetKind kind : {AssetKind::NodeMaterial, AssetKind::NodeMask, AssetKind::NodeFunction})
    area->setEditorFactory(kind, [] { return std::make_unique<MaterialNodeEditor>(); });

  struct Binding {
      Event::KeyType key;
      uint8_t        modifier;
      void (RootView::*action)();
  };
  // Rows follow the order of ShortcutId, because shortcut(id) indexes keys with that enum: row 2
  // is SaveKey. A row moved here has to move in the enum and in applyShortcuts as well.
  const Binding bindings[KeyCount] = {
      {Event::K_N, CommandModifier, &RootView::newItem},
      {Event::K_O, CommandModifier, &RootView::openProjectDialog},
      {Event::K_S, CommandModifier, &RootView::save},
      {Event::K_Z, CommandModifier, &RootView::undo},
      {Event::K_Y, CommandModifier, &RootView::redo},
      {Event::K_E, CommandModifier, &RootView::exportItem},
      {Event::K_F1, 0, &RootView::showHelp},
  };
  for(size_t i = 0; i < KeyCount; ++i) {
    keys[i]           = std::make_unique<Shortcut>(*this, bindings[i].modifier, bindings[i].key);
    const auto action = bindings[i].action;
    keys[i]->onActivated.connect([this, action] { (this->*action)(); });
  }

  shortcutsConnection = settings.shortcutsChanged.connectScoped([this] { applyShortcuts(); });
  loadedConnection    = workspace.onAssetsLoaded.connectScoped([this] { update(); });

  // Has to stay behind the setup above: the start dialog blocks inside this constructor, and a
  // project picked in it runs openProject, which already uses area.
  if(workspace.hasUserProject())
    area->openProjectFiles();
  else if(!startDialogOpen)
    runStartDialog();

  setFocus(true);
}

RootView::~RootView() {
  // First: nothing reaches a view whose editors are going.
  shortcutsConnection.disconnect();
  loadedConnection.disconnect();
  // The editors go before the shortcuts and the instance pointer.
  removeAllWidgets();
  area = nullptr;
  // A view built later has already put itself here, and its pointer must survive the end of this
  // one.
  if(current == this)
    current = nullptr;
}

RootView* RootView::instance() { return current; }

// The table lists its actions in ShortcutId order and stops before HelpKey, so keys[6] keeps F1. A
// stored binding packs the modifier in the low byte and the key in the high byte: 0x4E02 gives
// modifier 0x02 and key 0x4E.
void RootView::applyShortcuts() {
  const ShortcutAction table[] = {SA_NewItem, SA_OpenProject, SA_SaveItem, SA_Undo, SA_Redo, SA_Export};
  for(size_t i = 0; i < std::size(table); ++i) {
    const uint16_t binding = settings.shortcuts[table[i]];
    keys[i]->setModifier(uint8_t(binding & 0xFF));
    keys[i]->setKey(Event::KeyType(binding >> 8));
  }
}

NewFileDialog* RootView::startDialog() {
  // While the resources are missing nothing is stored, so a later call tries again. The actions
  // may capture this because the view owns the dialog.
  if(newFileDialog == nullptr && Resources::instance() != nullptr) {
    newFileDialog = std::make_unique<NewFileDialog>();
    newFileDialog->setActions({[this] { return openChosenProject(); },
                               [this](const std::filesystem::path& p) { return openProject(p); },
                               [this](const std::filesystem::path& p) { openItem(p); }});
  }
  return newFileDialog.get();
}

void RootView::execStartDialog(const std::function<void(NewFileDialog&)>& choosePage) {
  NewFileDialog* dialog = startDialog();
  if(dialog == nullptr || startDialogOpen)
    return;
  // The page is set before exec, which returns only after the dialog has closed.
  choosePage(*dialog);
  // Raised around the modal loop: newItem, newPaintMeshItem or newMaterialItem called from within
  // it find the flag set and return.
  startDialogOpen = true;
  dialog->exec();
  startDialogOpen = false;
}

void RootView::runStartDialog() {
  // Closing it without a project ends the application before its event loop starts.
  execStartDialog([](NewFileDialog& d) { d.showStart(); });
}

void RootView::newItem() {
  execStartDialog([](NewFileDialog& d) { d.showStart(); });
}

void RootView::newPaintMeshItem() {
  execStartDialog([](NewFileDialog& d) { d.showNewItem(NewItemRequest::PaintMesh); });
}

void RootView::newMaterialItem() {
  execStartDialog([](NewFileDialog& d) { d.showNewItem(NewItemRequest::NodeMaterial); });
}

// Goes past execStartDialog: the dialog object does the import without being run modally here, and
// startDialogOpen is not consulted.
void RootView::importImages() {
  if(NewFileDialog* dialog = startDialog())
    dialog->importImages();
}

void RootView::openProjectDialog() { openChosenProject(); }

bool RootView::openChosenProject() {
  const std::filesystem::path chosen = FileDialog::openProject();
  // An empty path means that nothing was chosen.
  if(chosen.empty())
    return false;
  return openProject(chosen);
}

bool RootView::openProject(const std::filesystem::path& path) {
  if(path.empty())
    return false;
  // With the error_code overload a failed lookup does not throw. A file that is merely missing
  // leaves ec clear and is caught by the exists test below, without a log entry.
  std::error_code ec;
  const bool      exists = std::filesystem::exists(path, ec);
  if(ec) {
    Log::e("unable to open project \"", path.string(), "\": ", ec.message());
    return false;
  }
  if(!exists)
    return false;
  // The open editors close with the old project: their unsaved changes are asked about first.
  // Saves left for later open the project again once they have worked.
  if(area->askSaveChanges([this, path] { openProject(path); }))
    return false;
  // Editors close before the projects their items belong to. From here on the previous project is
  // gone, so a failure to open the new one returns false with the old one closed.
  area->closeAll();
  workspace.closeAll();
  if(!workspace.openProject(path))
    return false;
  area->openProjectFiles();
  // paintEvent depends on whether a user project is open, and that may just have changed.
  update();
  return true;
}

void RootView::openItem(const std::filesystem::path& path) {
  area->openItem(workspace.resolveReference(path.string()));
}

void RootView::save() { area->save(); }

void RootView::undo() {
  // Afterwards the view asks for the keyboard focus, as redo and exportItem do too; save does not.
  area->undo();
  setFocus(true);
}

void RootView::redo() {
  area->redo();
  setFocus(true);
}

bool RootView::canUndo() const {
  const BaseEditor* e = area->currentEditor();
  return e != nullptr && e->canUndo();
}

bool RootView::canRedo() const {
  const BaseEditor* e = area->currentEditor();
  return e != nullptr && e->canRedo();
}

bool RootView::canExport() const { return area->canExport(); }

void RootView::exportItem() {
  area->exportItem();
  setFocus(true);
}

void RootView::showSettings() {
  SettingsDialog dlg(settings, look.back);
  dlg.exec();
}

void RootView::showHelp() { openPageOrTell(HelpUrl); }

bool RootView::askSaveChanges(std::function<void()> then) { return area->askSaveChanges(std::move(then)); }

void RootView::showUpdateDialog(std::string answer) { UpdateAppDialog::showFor(std::move(answer)); }

uint64_t RootView::nativeWindow() const {
  // The cast yields null when the view has no parent or one that is not a Window; both cases, like
  // a window without its native part, answer 0.
  const Window* w = dynamic_cast<const Window*>(owner());
  if(w == nullptr || w->nativeWindow() == nullptr)
    return 0;
  return w->nativeWindow()->nativeHandle();
}

void RootView::paintEvent(PaintEvent& e) {
  if(!workspace.hasUserProject())
    return;
  // With a project open the whole view is filled with the border colour, behind whatever its
  // children draw.
  Painter p(e);
  p.setBrush(Brush(Resources::palette[Resources::Border]));
  p.drawRect(0, 0, w(), h());
}
