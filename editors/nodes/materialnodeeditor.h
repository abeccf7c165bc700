#pragma once

#include "app/foundation/projectitem.h"
#include "editors/nodes/materialview.h"
#include "jobs/baseworker.h"
#include "platform/core/signal.h"
#include "ui/widgets/dragdrop.h"
#include "ui/window/baseeditor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NodeEditor;

namespace Designer {
class NodeGraph;
class Node;
struct Frame;
}
namespace Tempest {
class ListView;
}

// The editor of a node material, mask or function (".nmat", ".nmsk", ".nfn"): its tab holds
// one node editor in which the graph is built. Items dragged from the asset browser and
// dropped on it become nodes. Its docks show the material on a preview mesh ("3D view"), the
// output of the chosen node ("Node view") and the graph's arguments, the selected node's
// properties or the selected frame's title ("Parameters"). Every edit there is one command on
// the node editor's history. At most one preview job of the editor runs at a time; edits made
// meanwhile are rendered by one further job once it is done.
class MaterialNodeEditor : public BaseEditor, public DropReciver {
  public:
    class ResultView;
    using JobPtr = std::shared_ptr<BaseWorker::Job>;

    MaterialNodeEditor();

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
    void                      exportItem() override;

    void dragOver(DropOverEvent& e) override;
    void dropEvent(DropOverEvent& e) override;

    NodeEditor&          nodeEditor() const { return *editor; }
    const ProjectItem&   item() const { return edited; }
    Designer::NodeGraph* graph() const { return content; }

    // The preview views made by createTool, in creation order; null for one already destroyed.
    ResultView* resultView(size_t i) const;
    // The lists of the Parameters dock; null before it is made or after it is destroyed.
    Tempest::ListView* argumentList() const;
    Tempest::ListView* propertyList() const;
    Tempest::ListView* frameList() const;

    Designer::Node*  selectedNode() const { return selected; }
    Designer::Node*  previewNode() const { return preview; }
    Designer::Frame* selectedFrame() const;
    const JobPtr&    pendingJob() const { return pending; }
    const JobPtr&    shownJob() const { return shown; }

  protected:
    // Queues the preview job of the graph with the chosen node (the worker answers a queued
    // equal job instead of a new one).
    virtual JobPtr postPreview(const ProjectItem& item, const void* nodeKey);

  private:
    class ArgsDelegate;
    class PropDelegate;
    class FrameDelegate;

    void onGraphChanged();
    // The item's graph was replaced by the one read from its file.
    void followGraph();
    void updateSelection();
    void onResultsDelivered();
    // Posts the next preview job when the graph changed and no earlier job is still running.
    void rebuildPreview();
    // The node when it is still one of the graph's nodes, else null.
    Designer::Node* liveNode(Designer::Node* node) const;

    ProjectItem          edited;
    Designer::NodeGraph* content    = nullptr;
    bool                 graphDirty = false;
    JobPtr               pending;
    JobPtr               shown;
    // Owned by the docks, which may destroy them first.
    std::vector<Tempest::WidgetRef> resultViews;
    NodeEditor*                     editor   = nullptr;
    Designer::Node*                 selected = nullptr;
    Designer::Node*                 preview  = nullptr;
    // An index into the graph's frames; -1 for none.
    int64_t            frame = -1;
    Tempest::WidgetRef arguments, properties, frames;

    // Last, so that it ends before the rest of the editor goes.
    Tempest::ScopedConnection deliveredConnection, replacedConnection;
};

// A preview view of the editor's docks: the 3D view shows the whole material on the shader
// ball, the 2D view the output of one node flat. Its context menu chooses the shape.
class MaterialNodeEditor::ResultView : public MaterialView {
  public:
    explicit ResultView(bool is2d);

    // The job whose output the view shows next, for that node; the output node of a material
    // or function stands for the whole material (null).
    void setJob(JobPtr job, Designer::Node* node);
    // Makes the pending job the shown one and shows its channels.
    void showPending(const ChannelSet* channels);
    void clearNode() { shownNode = nullptr; }

    bool            is2d() const { return flat; }
    Designer::Node* node() const { return shownNode; }
    const JobPtr&   pendingJob() const { return pending; }
    const JobPtr&   shownJob() const { return shown; }

  protected:
    void contextMenu(Tempest::MouseEvent& e) override;

  private:
    const bool      flat;
    Designer::Node* shownNode = nullptr;
    JobPtr          pending;
    JobPtr          shown;
};
