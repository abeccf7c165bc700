#pragma once

#include "app/foundation/projectitem.h"
#include "ui/widgets/dragdrop.h"
#include "ui/window/baseeditor.h"

#include <cstdint>
#include <memory>
#include <string>

class NodeEditor;

namespace Designer {
class NodeGraph;
}

// The editor of a node material, mask or function (".nmat", ".nmsk", ".nfn"): its tab holds
// one node editor in which the graph is built. Items dragged from the asset browser and
// dropped on it become nodes.
class MaterialNodeEditor : public BaseEditor, public DropReciver {
  public:
    MaterialNodeEditor();
    ~MaterialNodeEditor() override;

    std::string               title() const override;
    std::unique_ptr<BaseTool> createTool(uint8_t kind) override;
    void*                     requestContent(const ProjectItem& item) override;
    bool                      open(const ProjectItem& item) override;
    void                      save() override;
    bool                      isModified() const override;
    void                      undo() override;
    void                      redo() override;
    bool                      canUndo() const override;
    bool                      canRedo() const override;

    void dragOver(DropOverEvent& e) override;
    void dropEvent(DropOverEvent& e) override;

    NodeEditor&          nodeEditor() const { return *editor; }
    const ProjectItem&   item() const { return edited; }
    Designer::NodeGraph* graph() const { return content; }

  private:
    void onGraphChanged();

    ProjectItem          edited;
    Designer::NodeGraph* content = nullptr;
    NodeEditor*          editor  = nullptr;
};
