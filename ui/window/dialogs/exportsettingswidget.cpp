/*
 * Builds a form over the settings of a user project and turns its edits into commands. The path,
 * preset and slot signals all lead to apply, which pushes the command on the undo stack, saves the
 * project file and then emits onSettingsChanged. The path and preset controls are filled before
 * their signals are connected, so building the form applies no command.
 */
#include "ui/window/dialogs/exportsettingswidget.h"

#include "app/foundation/projectcommands.h"
#include "app/foundation/projectstorage.h"
#include "app/shellservices.h"
#include "app/workspace.h"
#include "platform/ui/button.h"
#include "platform/ui/combobox.h"
#include "platform/ui/label.h"
#include "platform/ui/lineedit.h"
#include "ui/widgets/sizehintfromlayout.h"
#include "ui/widgets/widgetheader.h"
#include "ui/window/browser/pathedit.h"
#include "ui/window/questionbox.h"

#include <system_error>

using namespace Tempest;

namespace {

Label* caption(const char* text) {
  auto* l = new Label(text);
  l->setMinimumSize(100, 0);
  l->setSizePolicy(Fixed, Preferred);
  return l;
}

Widget* row() {
  auto* r = new Widget();
  r->setLayout(Horizontal);
  r->setSizePolicy(Preferred, Fixed);
  return r;
}

// Adds the margins to the stacked size of the children: 80 by 27 inside margins totalling 100 by 0
// gives a minimum of 180 by 27.
void minimumFromLayout(Widget& w) {
  const Size   inner = stackedChildrenSize(w);
  const Margin m     = w.margins();
  w.setMinimumSize(inner.w + m.xMargin(), inner.h + m.yMargin());
}

}

ExportSettingsWidget::ExportSettingsWidget() {
  // The loop runs to its end, so of several user projects the last one is edited.
  if(const Workspace* ws = Workspace::instance())
    for(const ProjectRef& p : ws->projects())
      if(p.isUserProject())
        edited = p.rootItem();
  const Proj::ProjectSettings* s = settings();
  // Leaves path, preset, explorer and slots null; slotCount and updateSizes allow for that,
  // slotRow does not.
  if(s == nullptr)
    return;

  auto& dir = addWidget(row());
  dir.addWidget(caption("Export directory:"));
  path = &dir.addWidget(new PathEdit());
  path->lineEdit().setObjectName("export-directory");
  path->setMode(PathEdit::Folder);
  path->setPath(s->exportDir);
  minimumFromLayout(dir);

  auto& presets = addWidget(row());
  presets.setMinimumSize(0, 27);
  presets.setMargins(0);
  presets.addWidget(caption("Export preset:"));
  preset = &presets.addWidget(new ComboBox());
  preset->setObjectName("export-preset");
  // The entry's index is itself the stored exportPreset, 0 for Custom and 1 for Unity, so
  // reordering the entries would change what saved projects mean.
  preset->setItems({"Custom", "Unity"});
  preset->setCurrentIndex(s->exportPreset);

  auto& shell = addWidget(row());
  shell.setMargins(Margin(100, 0, 0, 0));
  explorer = &shell.addWidget(new Button("Show in explorer"));
  explorer->setButtonType(WidgetState::T_FlatButton);
  explorer->setSizePolicy(Fixed, Fixed);
  shell.addWidget(new Widget());
  minimumFromLayout(shell);

  slots = &addWidget(new Widget());
  slots->setLayout(Vertical);
  slots->setSizePolicy(Preferred, Fixed);
  slots->setMargins(0);
  // The index given to a row comes back through onChanged and tells the command which slot to set,
  // so it must be the position in exportMap.
  for(size_t i = 0; i < s->exportMap.size(); ++i) {
    auto& r = slots->addWidget(new ExportSlot(s->exportMap[i], i));
    r.onChanged.connect([this](const Proj::ExportSlot& slot, uint64_t index) {
      apply(std::make_unique<Proj::CmdSetExportSlot>(slot, size_t(index)));
    });
    r.onResized.connect([this] { updateSizes(); });
  }
  addWidget(new Widget());

  path->onPathChanged.connect(
      [this](const std::filesystem::path& p) { apply(std::make_unique<Proj::CmdSetExportDir>(p)); });
  preset->onSelectionChanged.connect(
      [this](size_t k) { apply(std::make_unique<Proj::CmdSetExportPreset>(uint8_t(k))); });
  explorer->onClick.connect([this] { showInExplorer(); });

  setLayout(Vertical);
  setSizePolicy(Preferred, Fixed);
  updateSizes();
}

ExportSettingsWidget::~ExportSettingsWidget() = default;

Proj::ProjectSettings* ExportSettingsWidget::settings() const { return edited.content<Proj::ProjectSettings>(); }

size_t ExportSettingsWidget::slotCount() const { return slots != nullptr ? slots->widgetsCount() : 0; }

// The cast holds because the constructor adds nothing but ExportSlot rows to this container; i
// must be below slotCount().
ExportSettingsWidget::ExportSlot& ExportSettingsWidget::slotRow(size_t i) const {
  return static_cast<ExportSlot&>(slots->widget(i));
}

void ExportSettingsWidget::updateSizes() {
  if(slots == nullptr)
    return;
  // The container goes first, since the form's own hint is worked out from its children.
  minimumFromLayout(*slots);
  updateSizeHintFromLayout(*this);
}

void ExportSettingsWidget::apply(std::unique_ptr<Proj::SettingsCommand> c) {
  const int32_t r = edited.visit<Proj::ProjectSettings>(
      [this, &c](Proj::ProjectSettings& s) { stack.push(s, std::move(c), true); }, ProjectItem::Write);
  // Not pushed while the settings are not loaded: the command goes with c.
  if(r != ProjectItem::Visited)
    return;
  ProjectItem::SaveReport report;
  if(edited.saveSafe(&report)) {
    stack.markSaved();
    // Forgetting the reason lets the same failure be told again: two failed saves alike, a good
    // one and a third failure show two boxes.
    toldUnsaved.reset();
  } else if(report.reason != toldUnsaved) {
    // Said where the setting was changed, once for each reason: the settings tab's mark alone is
    // behind the dialog.
    toldUnsaved = report.reason;
    QuestionBox::ask("Unable to save \"" + edited.name() + "\"\n" +
                         (report.reason.empty() ? std::string("the file was not written") : report.reason) +
                         "\nThe export uses the new setting; the project stays unsaved",
                     QuestionBox::Ok);
  }
  // Emitted even when the save failed, because the setting in memory has already changed.
  onSettingsChanged();
}

void ExportSettingsWidget::showInExplorer() {
  const Proj::ProjectSettings* s = settings();
  if(s == nullptr || s->exportDir.empty())
    return;
  // A relative export directory is resolved against the folder that holds the project file.
  const std::filesystem::path dir = s->exportFolder(edited.path().parent_path());
  std::error_code             ec;
  // With the error code overload, a folder that cannot be examined counts as missing and is
  // reported instead of throwing.
  if(!std::filesystem::is_directory(dir, ec)) {
    QuestionBox::ask("Export directory does not exist: " + dir.string(), QuestionBox::Ok);
    return;
  }
  shellOpen(dir);
}

// The header handed to the base here is a WidgetHeader, which is what makes the casts of header()
// below and in isExpanded valid.
ExportSettingsWidget::ExportSlot::ExportSlot(const Proj::ExportSlot& slot, size_t index)
  : ExportSlotRow(slot, index, {"PNG", "JPEG", "TGA"}, new WidgetHeader()) {
  auto& h = static_cast<WidgetHeader&>(header());
  h.setText(slot.name);
  h.setColorVisible(false);
}

bool ExportSettingsWidget::ExportSlot::isExpanded() const {
  return !static_cast<const WidgetHeader&>(header()).isCollapsed();
}
