/*
 * Hosts a node graph canvas, the dock rows that edit the graph, and the views that show its
 * rendered result. A change marks the graph dirty and asks for a preview job; while a job runs no
 * other is posted, so changes made meanwhile gather into the next one. When results arrive, the
 * views and the canvas take the textures together with the job that delivered them, and a graph
 * still dirty is posted again. The selection decides which of three dock lists is visible and
 * which node is previewed. Nodes are remembered by bare address, so they are looked up in the
 * graph again before use.
 */
#include "editors/nodes/materialnodeeditor.h"

#include "app/foundation/contenttypeid.h"
#include "app/foundation/itemregistry.h"
#include "designer/argument.h"
#include "designer/frame.h"
#include "designer/node.h"
#include "designer/nodegraph.h"
#include "designer/type.h"
#include "editors/nodes/argumentsdelegate.h"
#include "editors/nodes/nodeeditor.h"
#include "editors/nodes/parametersdelegate.h"
#include "gpu/channelset.h"
#include "gpu/previewset.h"
#include "jobs/paintworker.h"
#include "platform/ui/listview.h"
#include "platform/ui/menu.h"
#include "ui/widgets/droppeditem.h"
#include "ui/window/dialogs/exportdialog.h"
#include "ui/window/namewidget.h"
#include "ui/window/toolwindow.h"

#include <algorithm>

using namespace Tempest;

namespace {

// The channels of a finished job; null when it produced none (it failed or was discarded).
// Channels left empty by the graph are shown with the fallback textures.
const ChannelSet* channelsOf(BaseWorker::Job& job) {
  // The cast relies on the lookup using the id of the same type.
  const auto* set = static_cast<const ChannelSet*>(job.outputFor(contentTypeId<ChannelSet>()));
  return set != nullptr && set->size() > 0 ? set : nullptr;
}

// The node previews of a finished job; null when the job produced neither previews nor channels.
const PreviewSet* previewsOf(BaseWorker::Job& job) {
  const auto* set = static_cast<const PreviewSet*>(job.outputFor(contentTypeId<PreviewSet>()));
  // An empty preview set still counts when the job has channels: onResultsDelivered then takes the
  // job and gives the canvas a set without thumbnails.
  if(set == nullptr || (set->size() == 0 && channelsOf(job) == nullptr))
    return nullptr;
  return set;
}

// Textures that frames in flight may still sample are about to go.
void texturesReplacing() {
  // Has to run before a job handle is overwritten or reset, since that may release the job's
  // textures.
  if(ItemRegistry* registry = ItemRegistry::instance())
    registry->onTexturesReplacing();
}

}

// ---- the Parameters dock's delegates ----

class MaterialNodeEditor::ArgsDelegate : public ArgumentsDelegate {
  public:
    explicit ArgsDelegate(MaterialNodeEditor& owner) : owner(owner) {}

    // Two fixed rows precede the arguments, so a graph with 3 arguments has 5 rows. Without a
    // graph the list is empty.
    size_t size() const override { return owner.content == nullptr ? 0 : owner.content->arguments.size() + 2; }

    Widget* createView(size_t i) override {
      if(i == 0)
        return createAttributesTitle();
      if(i == 1)
        return createDisplayNameRow(owner.content->displayName());
      // The widget gets the argument's own index, not the row's: row 4 edits argument 2.
      return createArgWidget(owner.content->arguments.at(i - 2), i - 2);
    }

    void addArgument() override {
      Designer::Argument a;
      a.type = &Designer::Types::texture;
      owner.editor->addArgument(a);
      owner.changed();
      rebuildRows();
    }
    void removeArgument(size_t i) override {
      if(!exists(i))
        return;
      owner.editor->removeArgument(i);
      owner.changed();
      rebuildRows();
    }
    void setDisplayName(const std::string& text, bool final) override {
      if(owner.content == nullptr)
        return;
      owner.editor->setGraphDisplayName(text, final);
      owner.changed();
    }
    void setArgumentName(size_t i, const std::string& text) override {
      if(exists(i))
        apply([&] { owner.editor->setArgumentName(i, text); });
    }
    void setArgumentType(size_t i, const Designer::Type* type) override {
      if(exists(i) && type != nullptr)
        apply([&] { owner.editor->setArgumentType(i, type); });
    }
    void setArgumentDefault(size_t i, const Variant& value) override {
      if(exists(i))
        apply([&] { owner.editor->setArgumentDefault(i, value); });
    }
    void setArgumentRange(size_t i, const Vec4& min, const Vec4& max) override {
      if(exists(i))
        apply([&] { owner.editor->setArgumentRange(i, min, max); });
    }
    void setArgumentEnumList(size_t i, const std::vector<std::string>& items) override {
      if(exists(i))
        apply([&] { owner.editor->setArgumentEnumList(i, items); });
    }

  private:
    // A row built before the arguments changed under it edits nothing.
    bool exists(size_t i) const { return owner.content != nullptr && i < owner.content->arguments.size(); }
    template <class F>
    void apply(F&& edit) {
      edit();
      owner.changed();
    }
    // Needed after adding or removing, because rows keep the index they were built with: once
    // argument 1 is removed, the former argument 2 answers to 1. Other edits leave the rows
    // standing.
    void rebuildRows() {
      if(ListView* list = owner.argumentList())
        list->updateView();
    }

    MaterialNodeEditor& owner;
};

// Rows for the properties of the selected node. Each call looks the node up through liveNode,
// because the remembered pointer may outlast the node.
class MaterialNodeEditor::PropDelegate : public ParametersDelegate {
  public:
    explicit PropDelegate(MaterialNodeEditor& owner) : owner(owner) {}

    size_t size() const override {
      const Designer::Node* node = owner.liveNode(owner.selected);
      return node == nullptr ? 0 : node->properties().size();
    }

    Widget* createView(size_t i) override {
      const Designer::Node* node = owner.liveNode(owner.selected);
      if(node == nullptr || i >= node->properties().size())
        return new Widget();
      return ParametersDelegate::createView(node->properties()[i], node->property(i), i);
    }

    void setValue(size_t i, const Variant& value, bool final) override {
      Designer::Node* node = owner.liveNode(owner.selected);
      if(node == nullptr || i >= node->properties().size())
        return;
      owner.editor->setNodeProperty(node, value, i, final);
      owner.changed();
      // Done for unfinished edits too, so a drag is previewed as it moves. Values that come while
      // a job runs are skipped over, and the next job renders the latest.
      owner.graphDirty = true;
      owner.rebuildPreview();
    }

  private:
    MaterialNodeEditor& owner;
};

class MaterialNodeEditor::FrameDelegate : public ListDelegate {
  public:
    explicit FrameDelegate(MaterialNodeEditor& owner) : owner(owner) {}

    size_t size() const override { return owner.selectedFrame() != nullptr ? 1 : 0; }

    Widget* createView(size_t) override {
      auto* row = new NameWidget("Title");
      if(const Designer::Frame* f = owner.selectedFrame())
        row->setText(f->name);
      row->onEdited.connect([this](const std::string& text, bool final) {
        // This also guards the cast below: selectedFrame is null for a negative index or one past
        // the end.
        if(owner.selectedFrame() == nullptr)
          return;
        owner.editor->setFrameName(size_t(owner.frame), text, final);
      });
      return row;
    }

  private:
    MaterialNodeEditor& owner;
};

// ---- the preview views ----

MaterialNodeEditor::ResultView::ResultView(bool is2d) : flat(is2d) {
  setClearColor({0, 0, 0, 0});
  setPreviewShape(flat ? Image2d : ShaderBall);
  setDrawingMode(flat ? SingleTexture : Material);
}

// Sets what the view waits for; the picture stays until showPending. A null node means the result
// of the whole graph, and the two output kinds are reduced to it, so that onResultsDelivered reads
// the job's channels instead of a node preview.
void MaterialNodeEditor::ResultView::setJob(JobPtr job, Designer::Node* node) {
  if(node != nullptr && (node->kind() == Designer::NodeKind::PbrOut || node->kind() == Designer::NodeKind::Return))
    node = nullptr;
  shownNode = node;
  pending   = std::move(job);
}

// The channels belong to the pending job, so it is moved into shown, which keeps them alive while
// they are drawn. The warning comes first because the assignment lets go of the job shown before.
void MaterialNodeEditor::ResultView::showPending(const ChannelSet* channels) {
  texturesReplacing();
  shown = std::move(pending);
  setMaterial(channels);
}

void MaterialNodeEditor::ResultView::contextMenu(MouseEvent& e) {
  Menu menu;
  menu.setMinimumWidth(200);
  menu.addItem("reset transform").onActivated.connect([this] { resetTransform(); });
  const std::pair<const char*, Shape> shapes[] = {
      {"shader ball", ShaderBall}, {"plane", Plane},       {"cube", Cube},
      {"sphere", Sphere},          {"cylinder", Cylinder}, {"2d image", Image2d}};
  for(const auto& [text, shape] : shapes)
    menu.addItem(text).onActivated.connect([this, s = shape] { setPreviewShape(s); });
  menu.exec(*this, Point(e.x, e.y));
}

// ---- the editor ----

MaterialNodeEditor::MaterialNodeEditor() {
  setLayout(Horizontal);
  // The graph canvas fills the whole tab.
  setMargins(0);
  editor = &addWidget(new NodeEditor());
  editor->setObjectName("node-graph");
  editor->graphChanged.connect([this] { onGraphChanged(); });
  editor->selectionChanged.connect([this] { updateSelection(); });
  if(ItemRegistry* registry = ItemRegistry::instance()) {
    deliveredConnection = registry->onResultsDelivered.connectScoped([this] { onResultsDelivered(); });
    // At once: the graph before is gone when the replacement returns.
    replacedConnection = registry->onDocumentReplaced.connectScoped([this](const ProjectItem& item) {
      // The signal names whichever item was replaced; only the one open here matters.
      if(item == edited && content != nullptr)
        followGraph();
    });
  }
}

// Moves the editor onto the graph that replaced the old one under the same item. Addresses into
// the old graph are dropped without being followed, then the steps of open are repeated, except
// that the document is not marked as saved here.
void MaterialNodeEditor::followGraph() {
  editor->followGraph();
  content  = edited.content<Designer::NodeGraph>();
  selected = nullptr;
  preview  = nullptr;
  frame    = -1;
  // The jobs under way render the graph before, keyed by its nodes' addresses; the thumbnails
  // shown may still be drawn by a frame in flight.
  texturesReplacing();
  // With pending cleared, the rebuild below does not wait for a job of the old graph.
  pending.reset();
  shown.reset();
  for(size_t i = 0; i < resultViews.size(); ++i)
    if(ResultView* view = resultView(i))
      view->setJob(nullptr, nullptr);
  // If the item no longer yields a graph, the editor stays empty and its delegates report no rows.
  if(content == nullptr)
    return;
  if(ResultView* view = resultView(0))
    view->setDrawingMode(content->hasFuncReturn() ? MaterialView::SingleTexture : MaterialView::Material);
  updateSelection();
  graphDirty = true;
  rebuildPreview();
  changed();
}

std::string MaterialNodeEditor::title() const { return edited.name(); }

std::unique_ptr<BaseEditor::BaseTool> MaterialNodeEditor::createTool(uint8_t kind) {
  switch(kind) {
  case ToolWindow::ResultView3d:
  case ToolWindow::ResultView2d: {
    auto tool = std::make_unique<BaseTool>();
    tool->setLayout(Vertical);
    ResultView& view = tool->addWidget(new ResultView(kind == ToolWindow::ResultView2d));
    view.setObjectName(kind == ToolWindow::ResultView2d ? "result-view-2d" : "result-view-3d");
    // The order of creation sets the role: rebuildPreview gives entry 0 the whole graph and entry
    // 1 the previewed node. The kind only sets the look.
    resultViews.emplace_back(&view);
    return tool;
  }
  case ToolWindow::Parameters: {
    auto tool = std::make_unique<BaseTool>();
    tool->setLayout(Vertical);
    ListView* lists[3];
    for(ListView*& list : lists) {
      list = &tool->addWidget(new ListView(Vertical));
      // Hidden until updateSelection picks the one to show.
      list->setVisible(false);
      list->setMargins(Margin(4, 4, 0, 0));
    }
    lists[0]->setDelegate(new ArgsDelegate(*this));
    lists[1]->setDelegate(new PropDelegate(*this));
    lists[2]->setDelegate(new FrameDelegate(*this));
    lists[0]->centralWidget().setSpacing(8);
    // updateSelection addresses the lists by this same order: 0 arguments, 1 properties, 2 frames.
    arguments  = lists[0];
    properties = lists[1];
    frames     = lists[2];
    return tool;
  }
  default:
    return nullptr;
  }
}

MaterialNodeEditor::ResultView* MaterialNodeEditor::resultView(size_t i) const {
  return i < resultViews.size() ? static_cast<ResultView*>(resultViews[i].get()) : nullptr;
}

ListView* MaterialNodeEditor::argumentList() const { return static_cast<ListView*>(arguments.get()); }
ListView* MaterialNodeEditor::propertyList() const { return static_cast<ListView*>(properties.get()); }
ListView* MaterialNodeEditor::frameList() const { return static_cast<ListView*>(frames.get()); }

// The index may be stale after frames were removed: 2 with only two frames left gives null. The
// pointer leads into the graph's own container, so fetch it afresh rather than keep it.
Designer::Frame* MaterialNodeEditor::selectedFrame() const {
  if(content == nullptr || frame < 0 || size_t(frame) >= content->frames.size())
    return nullptr;
  return &content->frames[size_t(frame)];
}

void* MaterialNodeEditor::requestContent(const ProjectItem& it) { return it.content<Designer::NodeGraph>(); }

bool MaterialNodeEditor::open(const ProjectItem& it) {
  // Checked before any member is touched, so a failed open leaves the editor as it was.
  Designer::NodeGraph* g = it.content<Designer::NodeGraph>();
  if(g == nullptr)
    return false;
  content = g;
  edited  = it;
  editor->setGraph(edited, nullptr);
  if(ResultView* view = resultView(0))
    view->setDrawingMode(content->hasFuncReturn() ? MaterialView::SingleTexture : MaterialView::Material);
  updateSelection();
  graphDirty = true;
  rebuildPreview();
  editor->setSaved();
  changed();
  return true;
}

void MaterialNodeEditor::save() {
  // A write that failed leaves the document unsaved, so that closing still asks.
  if(saveItem(edited))
    editor->setSaved();
  changed();
}

bool MaterialNodeEditor::isModified() const { return editor->isModified(); }

bool MaterialNodeEditor::canUndo() const { return editor->canUndo(); }

bool MaterialNodeEditor::canRedo() const { return editor->canRedo(); }

void MaterialNodeEditor::undo() { editor->undo(); }

void MaterialNodeEditor::redo() { editor->redo(); }

void MaterialNodeEditor::exportItem() {
  const Proj::ProjectSettings* settings = edited.projectSettings();
  if(settings != nullptr)
    ExportDialog::execModal(edited, *settings);
}

MaterialNodeEditor::JobPtr MaterialNodeEditor::postPreview(const ProjectItem& it, const void* nodeKey) {
  return PaintWorker::postMaterial(it, nodeKey);
}

Designer::Node* MaterialNodeEditor::liveNode(Designer::Node* node) const {
  if(node == nullptr || content == nullptr)
    return nullptr;
  // Compared by address only: a node that left the graph may already be destroyed (an undone
  // add is dropped with the redo history at the next push).
  for(const auto& n : content->nodes)
    if(n.get() == node)
      return node;
  return nullptr;
}

// Can be called after any change: it returns unless the graph is dirty and no job is under way.
// Five edits during one job therefore lead to one further job, posted from onResultsDelivered.
void MaterialNodeEditor::rebuildPreview() {
  if(content == nullptr || !graphDirty || !BaseWorker::Job::isDone(pending))
    return;
  // The worker keys the output by address, which a new node may reuse: never post a node
  // that left the graph.
  preview = liveNode(preview);
  // Both views share this one job: the first reads its channels, the second the preview of one
  // node, or the channels too when that node is null.
  pending = postPreview(edited, preview);
  if(ResultView* view = resultView(0))
    view->setJob(pending, nullptr);
  if(ResultView* view = resultView(1))
    view->setJob(pending, preview);
  // Cleared only once a job is posted; the early return above leaves it set, so the change is not
  // lost.
  graphDirty = false;
}

void MaterialNodeEditor::onGraphChanged() {
  graphDirty = true;
  rebuildPreview();
  changed();
}

// Derives the selected node, the selected frame and the previewed node from the flags in the
// graph. One selected node wins over any frames, one frame alone shows its title, and everything
// else shows the arguments.
void MaterialNodeEditor::updateSelection() {
  if(content == nullptr)
    return;
  size_t nodeCount = 0;
  for(const auto& n : content->nodes)
    if(n->selected != 0) {
      ++nodeCount;
      selected = n.get();
    }
  size_t frameCount = 0;
  for(size_t i = 0; i < content->frames.size(); ++i)
    if(content->frames[i].selected != 0) {
      ++frameCount;
      frame = int64_t(i);
    }
  selected = liveNode(selected);
  // Runs before selected is cleared below. With two nodes selected and no current one, the last in
  // graph order becomes the preview; a node just deselected also stays the preview through this
  // call.
  preview  = liveNode(content->current != nullptr ? content->current : selected);

  ListView*  lists[3] = {argumentList(), propertyList(), frameList()};
  const auto showOnly = [&](size_t shown) {
    for(size_t i = 0; i < 3; ++i)
      if(lists[i] != nullptr)
        lists[i]->setVisible(i == shown);
  };
  if(nodeCount == 1) {
    frame = -1;
    showOnly(1);
    // The graph itself has not changed, but a job is posted for one particular node, so a new
    // choice needs a new render.
    graphDirty = true;
    rebuildPreview();
  } else {
    selected = nullptr;
    if(frameCount == 1) {
      showOnly(2);
    } else {
      frame = -1;
      showOnly(0);
    }
  }
  // Views waiting on a node that left the graph let go of it, again by comparing addresses only.
  for(size_t i = 0; i < resultViews.size(); ++i)
    if(ResultView* view = resultView(i); view != nullptr && liveNode(view->node()) == nullptr)
      view->clearNode();
  // Hidden lists are included, as their rows may still belong to the former selection.
  for(ListView* list : lists)
    if(list != nullptr)
      list->invalidateView();
}

// The signal does not say whose results came, so each waiting job is asked whether it is done. The
// views go first, using their own handles to the job, then the canvas takes the editor's handle.
void MaterialNodeEditor::onResultsDelivered() {
  for(size_t i = 0; i < resultViews.size(); ++i) {
    ResultView* view = resultView(i);
    if(view == nullptr || view->pendingJob() == nullptr || !BaseWorker::Job::isDone(view->pendingJob()))
      continue;
    BaseWorker::Job&  job      = *view->pendingJob();
    const ChannelSet* channels = nullptr;
    if(view->node() != nullptr) {
      const PreviewSet* previews = previewsOf(job);
      channels                   = previews != nullptr ? previews->output(PreviewSet::keyOf(view->node())) : nullptr;
    } else {
      channels = channelsOf(job);
    }
    // A failed job offers nothing: the view keeps its picture until a newer job delivers.
    if(channels != nullptr)
      view->showPending(channels);
  }
  if(pending != nullptr && BaseWorker::Job::isDone(pending)) {
    if(const PreviewSet* previews = previewsOf(*pending)) {
      texturesReplacing();
      // The job is kept before its previews are handed to the canvas, since they live inside it. A
      // job without usable results stays in pending, where being done it does not hold up the next
      // one.
      shown = std::move(pending);
      editor->setGraph(edited, previews);
    }
  }
  // Picks up the changes made while the job was running.
  rebuildPreview();
}

void MaterialNodeEditor::dragOver(DropOverEvent& e) { acceptProjectItems(e); }

void MaterialNodeEditor::dropEvent(DropOverEvent& e) {
  const std::optional<ProjectItem> dropped = droppedItem(e.widget());
  if(!dropped) {
    e.ignore();
    return;
  }
  // The drop position is relative to this widget and goes through the root to the canvas: with the
  // canvas at (10, 0), a drop at (50, 40) lands at (40, 40).
  editor->addImageNodeAt(*dropped, editor->mapFromRoot(mapToRoot(e.pos())));
  e.accept();
}
