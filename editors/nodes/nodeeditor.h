#pragma once

#include "app/foundation/projectitem.h"
#include "app/foundation/variant.h"
#include "app/foundation/vec.h"
#include "designer/argument.h"
#include "designer/frame.h"
#include "editors/nodes/nodeview.h"
#include "platform/core/signal.h"
#include "platform/ui/shortcut.h"
#include "ui/window/undostack.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Designer {
class Type;
}
class MiniShelf;

// The editing surface of a node graph: the view bound to the graph's item, the graph's undo
// history and the gestures that become commands. Every edit is one command pushed inside a
// write visit that advances the item's revision; selection, the current node and the live
// position of a dragged node or frame change in visits that leave the revision alone.
class NodeEditor : public NodeView {
  public:
    enum Mode : int32_t {
      Idle          = 0,
      LeftPressed   = 1, // nothing to move or wire under a left press
      MiddlePressed = 2,
      RightPressed  = 3,
      DoublePress   = 4,
      Panning       = 5,
      RubberBand    = 6,
      Moving        = 7, // selected nodes, or a frame moved or resized
      Wiring        = 8,
    };

    // Presses on the same node closer than this make it the current node.
    static constexpr uint64_t DoublePressMs = 1000;
    static constexpr int32_t  NewFrameSize  = 200;

    NodeEditor();
    ~NodeEditor() override;

    // Binds the item's graph (null while it is not loaded) with the thumbnails to show.
    void setGraph(const ProjectItem& item, const PreviewSet* previews);
    // The item's graph was replaced by the one read from its file: binds that one, with a
    // history of its own and no gesture or thumbnail of the graph before.
    void                 followGraph();
    const ProjectItem&   boundItem() const { return item; }
    Designer::NodeGraph* graph() const { return bound; }

    void undo();
    void redo();
    void setSaved();
    bool isModified() const;
    bool canUndo() const { return history.canUndo(); }
    bool canRedo() const { return history.canRedo(); }
    Mode mode() const { return gesture; }

    // The Delete key: removes the selected nodes with their links and the selected frames.
    void deleteSelection();

    void addArgument(const Designer::Argument& argument);
    void removeArgument(size_t i);
    void setArgumentName(size_t i, const std::string& name);
    void setArgumentType(size_t i, const Designer::Type* type);
    void setArgumentDefault(size_t i, const Variant& value);
    void setArgumentRange(size_t i, const Vec4& min, const Vec4& max);
    void setArgumentEnumList(size_t i, const std::vector<std::string>& items);
    void setGraphDisplayName(const std::string& text, bool barrier);
    void setFrameName(size_t frame, const std::string& text, bool barrier);
    void setNodeProperty(Designer::Node* node, const Variant& value, size_t property, bool barrier);
    // A dropped item: an image becomes a texture node, a node graph a call of it, at the
    // graph point under p; other kinds add nothing.
    void addImageNodeAt(const ProjectItem& dropped, const Tempest::Point& p);

    // The add-node palette at widget point p; the node it added, or null. The palette closes
    // when the graph is read again from its file while it is shown, and adds nothing then.
    Designer::Node* execAddNodeMenu(const Tempest::Point& p);

    // After every command pushed, and after undo and redo.
    Tempest::Signal<void()> graphChanged;

  protected:
    void mouseDownEvent(Tempest::MouseEvent& e) override;
    void mouseUpEvent(Tempest::MouseEvent& e) override;
    void mouseMoveEvent(Tempest::MouseEvent& e) override;
    void mouseDragEvent(Tempest::MouseEvent& e) override;
    void mouseWheelEvent(Tempest::MouseEvent& e) override;

    void paintGraph(Tempest::Painter& p, Designer::NodeGraph& g) override;
    void applyCommand(std::unique_ptr<Action::Command<Designer::NodeGraph>> command) override;
    void refreshGraph() override;

  private:
    void applyToGraph(std::unique_ptr<Action::Command<Designer::NodeGraph>> command, bool barrier);
    // True when a commit would leave the graph as it is (`same`); ends the open step then.
    bool unchanged(bool same, bool barrier);
    // A write visit that leaves the revision alone; false when the graph was not there.
    template <class F>
    bool quietly(F&& fn);
    void selectNode(const Designer::Node* node);
    // The dragged frame as the drag has changed it so far: the rectangle at the press changed
    // by the whole drag, never narrower or lower than 1; carried nodes follow a title drag.
    void dragFrameTo(Designer::NodeGraph& g, const Designer::Point& total);
    void endDrag();
    // Whether a failed refresh still waits for a source that may yet arrive.
    bool waitsForSources() const;
    // The function nodes whose called graph calls itself through others.
    size_t callsIntoCycles() const;
    void   retryRefresh();

    Mode                         gesture = Idle;
    Designer::Point              pressPoint;
    Designer::Point              lastPoint;
    uint64_t                     lastPressTime = 0;
    Designer::Node*              lastPressNode = nullptr;
    Designer::Point              bandOrigin;
    Designer::Point              bandSize;
    GraphHit                     dragHit;
    std::vector<Designer::Node*> dragCarried;
    Designer::Frame              frameAtPress;
    Designer::Point              frameDragApplied;

    ProjectItem          item;
    Designer::NodeGraph* bound = nullptr;
    // The add-node palette while its loop runs.
    MiniShelf* shownPalette = nullptr;
    // The item's documentLoads when bound was taken.
    uint32_t                               boundLoads = 0;
    Action::UndoStack<Designer::NodeGraph> history;
    Tempest::Shortcut                      deleteKey;

    bool refreshPending = false;
    // callsIntoCycles as last painted.
    size_t shownCallsIntoCycles = 0;
    // Last, so that they end before the rest of the editor goes.
    Tempest::ScopedConnection loadedConnection, deliveredConnection, replacedConnection;
};
