#pragma once

#include "platform/ui/label.h"
#include "platform/ui/widget.h"
#include "ui/widgets/dragdrop.h"
#include "ui/window/resizablearea.h"

#include <cstddef>
#include <cstdint>
#include <optional>

class ToolWindow;

// A column of tool windows shown one at a time under a header of tab labels. Dragging the header
// moves the group; when it holds more than one window, only the window on show goes, and the
// others stay where the group was, with its size.
class ToolGroup : public Tempest::Widget {
  public:
    class Header;

    // One tab label of the header.
    class Tab : public Tempest::Label {
      public:
        Tab(ToolGroup& group, size_t index);

      protected:
        void mouseDownEvent(Tempest::MouseEvent& e) override;

      private:
        ToolGroup& group;
        size_t     index;
    };

    class Header : public Tempest::Widget {
      public:
        static constexpr int Height = 27;
        // The accent bar under the current tab.
        static constexpr int CurrentBar = 2;

        explicit Header(ToolGroup& group);

      protected:
        void paintEvent(Tempest::PaintEvent& e) override;
        void mouseDownEvent(Tempest::MouseEvent& e) override;
        void mouseDragEvent(Tempest::MouseEvent& e) override;
        void mouseUpEvent(Tempest::MouseEvent& e) override;

      private:
        // Leaves every window but the current one behind, in a new group where this one was.
        void split();

        ToolGroup& group;
        // The group that keeps the windows left behind, once it stands in the old parent.
        Tempest::WidgetRef                    splitGroup;
        Tempest::WidgetRef                    area;
        std::optional<ResizableArea::Weights> areaWeights;
        size_t                                position = 0;
    };

    ToolGroup();
    ~ToolGroup() override;

    // Appends a window (a ToolWindow for every group the dock builds); the group owns it.
    void   addTool(Tempest::Widget* w);
    size_t toolCount() const;
    // The child of the content at i, a ToolWindow for every group the dock builds.
    Widget&     tool(size_t i) const;
    ToolWindow* toolWindow(size_t i) const;
    size_t      current() const { return currentIndex; }
    Header&     header() const { return *head; }
    Widget&     tabLabel(size_t i) const;

    // Among the windows with content: wanted if it is one, else the one current most recently;
    // with none, wanted when it is a position, else 0.
    size_t bestTab(size_t wanted) const;
    void   setCurrent(size_t index);
    void   updateTabs();
    void   rebuildTabs();
    // Moves the other group's current window to the end of this one and makes it current here.
    void takeCurrentFrom(ToolGroup& other);
    // Stores every window's placement (side, this group's position, its activation as the
    // order) in the settings, without saving them.
    void storeLayout(int32_t side, uint64_t position) const;

    // The process-wide count that stamps windows as they become current.
    static uint64_t activationCounter();

  private:
    Header*          head    = nullptr;
    Tempest::Widget* content = nullptr;
    DragDrop         drag;
    size_t           currentIndex = 0;
};
