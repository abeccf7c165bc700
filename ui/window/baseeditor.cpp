/*
 * Supplies do-nothing defaults for the optional editor operations and keeps the outcome of the
 * last save, which saveItem() fills from its own write and setSaveOutcome() from one that ran
 * elsewhere.
 */
#include "ui/window/baseeditor.h"

#include "app/foundation/projectitem.h"

BaseEditor::BaseTool::BaseTool() { setMargins(0); }

BaseEditor::BaseEditor() { setMargins(0); }

BaseEditor::~BaseEditor() = default;

void BaseEditor::save() {}

bool BaseEditor::saveWhenReady() {
  // The call is virtual, so an editor that overrides only save() is still saved here.
  save();
  return false;
}

bool BaseEditor::isModified() const { return false; }

void BaseEditor::undo() {}

void BaseEditor::redo() {}

bool BaseEditor::canUndo() const { return false; }

bool BaseEditor::canRedo() const { return false; }

void BaseEditor::exportItem() {}

void BaseEditor::broughtToFront() {}

bool BaseEditor::isSaveRunning() const { return false; }

bool BaseEditor::saveItem(const ProjectItem& item) {
  lastSaveWritten = item.saveSafe(&lastSave);
  return lastSaveWritten;
}

void BaseEditor::setSaveOutcome(bool written, ProjectItem::SaveReport report) {
  lastSaveWritten = written;
  lastSave        = std::move(report);
}
