#pragma once

#include "platform/core/signal.h"
#include "platform/ui/widget.h"
#include "ui/widgets/dragdrop.h"

#include <cstdint>
#include <string>
#include <string_view>

class ProjectItem;

// The tile or row that shows one item of the open projects (icon and name) and can be dragged
// onto drop targets, which recognise it by its class and read its item id. A click on an item of
// a user project is reported; items of the standard library can only be dragged.
class ProjectItemView : public Tempest::Widget {
  public:
    // id: the item's position in the workspace's item list.
    explicit ProjectItemView(uint64_t id);
    ~ProjectItemView() override;

    uint64_t           itemId() const { return id; }
    void               setName(std::string_view name);
    const std::string& name() const { return title; }
    void               setDepth(int32_t depth);
    int32_t            depth() const { return level; }
    void               setCollapsed(bool c);
    bool               isCollapsed() const { return collapsed; }
    // The workspace's item at a global id, or null past the end of its list (a stale id).
    static const ProjectItem* itemAt(uint64_t id);

    // Lifted into the drag overlay.
    bool isDragged() const { return drag.isLifted(); }
    // Pressed, or lifted into the drag overlay: the view takes part in a gesture.
    bool isHeld() const { return drag.isHeld(); }
    // Shows another item, as a list that recycles its views does: the name, depth, tooltip and
    // focus policy start over. Only for a view that is not held.
    void reuseFor(uint64_t id);

    Tempest::Signal<void(ProjectItemView*, uint64_t)> onClick;

  protected:
    void paintEvent(Tempest::PaintEvent& e) override;
    void mouseDownEvent(Tempest::MouseEvent& e) override;
    void mouseDragEvent(Tempest::MouseEvent& e) override;
    void mouseUpEvent(Tempest::MouseEvent& e) override;
    void mouseMoveEvent(Tempest::MouseEvent& e) override;
    void mouseEnterEvent(Tempest::MouseEvent& e) override;
    void mouseLeaveEvent(Tempest::MouseEvent& e) override;

  private:
    // The item at the id, or null when the id is past the workspace's list (a stale view).
    const ProjectItem* item() const;

    uint64_t    id;
    std::string title;
    DragDrop    drag;
    int32_t     level     = 0;
    bool        collapsed = true;
};
