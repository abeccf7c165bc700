#include "editors/nodes/materialnodeeditor.h"

#include "designer/nodegraph.h"
#include "editors/nodes/nodeeditor.h"
#include "ui/widgets/droppeditem.h"

using namespace Tempest;

MaterialNodeEditor::MaterialNodeEditor() {
  setLayout(Horizontal);
  // The graph canvas fills the whole tab.
  setMargins(0);
  editor = &addWidget(new NodeEditor());
  editor->graphChanged.connect([this] { onGraphChanged(); });
}

MaterialNodeEditor::~MaterialNodeEditor() = default;

std::string MaterialNodeEditor::title() const { return edited.name(); }

std::unique_ptr<BaseEditor::BaseTool> MaterialNodeEditor::createTool(uint8_t) { return nullptr; }

void* MaterialNodeEditor::requestContent(const ProjectItem& it) { return it.content<Designer::NodeGraph>(); }

bool MaterialNodeEditor::open(const ProjectItem& it) {
  Designer::NodeGraph* g = it.content<Designer::NodeGraph>();
  if(g == nullptr)
    return false;
  content = g;
  edited  = it;
  editor->setGraph(edited, nullptr);
  editor->setSaved();
  changed();
  return true;
}

void MaterialNodeEditor::save() {
  // A write that failed leaves the document unsaved, so that closing still asks.
  if(edited.saveSafe())
    editor->setSaved();
  changed();
}

bool MaterialNodeEditor::isModified() const { return editor->isModified(); }

bool MaterialNodeEditor::canUndo() const { return editor->canUndo(); }

bool MaterialNodeEditor::canRedo() const { return editor->canRedo(); }

void MaterialNodeEditor::undo() { editor->undo(); }

void MaterialNodeEditor::redo() { editor->redo(); }

void MaterialNodeEditor::onGraphChanged() { changed(); }

void MaterialNodeEditor::dragOver(DropOverEvent& e) { acceptProjectItems(e); }

void MaterialNodeEditor::dropEvent(DropOverEvent& e) {
  const std::optional<ProjectItem> dropped = droppedItem(e.widget());
  if(!dropped) {
    e.ignore();
    return;
  }
  editor->addImageNodeAt(*dropped, editor->mapFromRoot(mapToRoot(e.pos())));
  e.accept();
}
