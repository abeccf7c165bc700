#pragma once

#include "app/foundation/projectitem.h"
#include "designer/nodekind.h"
#include "platform/core/signal.h"
#include "platform/ui/button.h"
#include "platform/ui/geometry.h"
#include "platform/ui/listdelegate.h"
#include "platform/ui/panel.h"
#include "platform/ui/uioverlay.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Designer {
class NodeGraph;
}

namespace Tempest {
class LineEdit;
class ListView;
class ModalLoop;
}

// The add-node palette: a search box over the rows of everything that can be added to a graph
// (node kinds, preset graphs called as functions, the graph's arguments, a frame), grouped under
// collapsible category headers; a search ranks and lists matching rows of every category.
class MiniShelf : public Tempest::Panel {
  public:
    // What a row adds: a frame, an argument node, a preset call, else a node of that kind.
    static constexpr uint16_t FrameOp    = uint16_t(Designer::NodeKind::Invalid);
    static constexpr uint16_t ArgumentOp = uint16_t(Designer::NodeKind::Argument);
    static constexpr uint16_t PresetOp   = uint16_t(Designer::NodeKind::Function);
    // The argument of the rows that are neither calls nor arguments, and of category headers.
    static constexpr uint64_t NoArgument = 1;
    // The argument of the "Frame" row, which tells it from a category header: both stand on
    // FrameOp. Any value but NoArgument would do; rows have always carried this one.
    static constexpr uint64_t FrameArgument = 12;

    struct Row {
        std::string category;
        std::string title;
        uint16_t    op       = 0;
        uint64_t    argument = NoArgument;
    };
    // A header has no title.
    struct VisibleRow {
        std::string category;
        std::string title;
        uint16_t    op       = 0;
        uint64_t    argument = NoArgument;
        uint16_t    rank     = 0;
        bool        isHeader() const { return title.empty(); }
    };

    class Btn : public Tempest::Button {
      public:
        explicit Btn(size_t row);
        void                          emitClick() { clicked(index); }
        size_t                        row() const { return index; }
        Tempest::Signal<void(size_t)> clicked;

      private:
        size_t index;
    };

    class Delegate : public Tempest::ListDelegate {
      public:
        Delegate();
        size_t           size() const override { return visible.size(); }
        Tempest::Widget* createView(size_t position) override;

        // The names of the graph's arguments, listed first under "Attributes". A copy: the graph
        // may be read again from its file while the palette is shown.
        void setArguments(std::vector<std::string> names) { arguments = std::move(names); }
        void setFilter(std::string_view text);
        void rebuildRows();
        // A click on visible row i.
        void activate(size_t i);

        const std::vector<Row>&        allRows() const { return rows; }
        const std::vector<VisibleRow>& visibleRows() const { return visible; }
        const std::set<std::string>&   expandedCategories() const { return expanded; }

        Tempest::Signal<void(uint16_t)>           onKindChosen;
        Tempest::Signal<void(const ProjectItem&)> onItemChosen;
        Tempest::Signal<void(uint64_t)>           onArgumentChosen;
        Tempest::Signal<void()>                   onFrameChosen;

      private:
        // Visible (and with what rank) under the current filter.
        bool matchScore(std::string_view category, std::string_view title, uint16_t& rank) const;
        void add(const Row& r, std::string& previous, bool header);

        std::vector<Row>         rows;
        std::vector<VisibleRow>  visible;
        std::string              filter;
        std::vector<std::string> arguments;
        std::set<std::string>    expanded;
    };

    class Overlay : public Tempest::UiOverlay {
      public:
        explicit Overlay(MiniShelf& shelf) : shelf(shelf) {}

      protected:
        void mouseDownEvent(Tempest::MouseEvent& e) override;

      private:
        MiniShelf& shelf;
    };

    MiniShelf();
    ~MiniShelf() override;

    // Shows the palette with its top-left corner at p (root coordinates) and returns once a row
    // was chosen, the user pressed outside or dismiss() was called. Lists the graph's arguments
    // as they are when it opens; the graph is not read afterwards. Does nothing while the
    // palette is shown.
    void exec(const Designer::NodeGraph* graph, const Tempest::Point& p);
    bool isShown() const { return overlay != nullptr; }
    // Closes the palette with nothing chosen.
    void dismiss() { close(); }

    uint16_t           resultCode() const { return result; }
    const ProjectItem& chosenItem() const { return item; }
    uint64_t           chosenArgument() const { return argument; }
    bool               frameChosen() const { return frame; }

    Tempest::LineEdit& searchBox() const { return *search; }
    Tempest::ListView& list() const { return *rowList; }
    Delegate&          delegate() const { return *del; }

    // Enter in the search box: the first visible row.
    void activateFirst();

    // The item of a preset graph (the argument of a call row) in the standard library; the null
    // item when it is not there.
    static ProjectItem presetItem(uint64_t argument);
    // The file of a preset graph, empty for an argument without one.
    static std::string_view presetPath(uint64_t argument);

  private:
    void onSearchChanged(const std::string& text);
    void chooseKind(uint16_t kind);
    void chooseItem(const ProjectItem& chosen);
    void chooseArgument(uint64_t index);
    void chooseFrame();
    void close();

    uint16_t            result = 0;
    ProjectItem         item;
    uint64_t            argument = 0;
    bool                frame    = false;
    Tempest::LineEdit*  search   = nullptr;
    Tempest::ListView*  rowList  = nullptr;
    Delegate*           del      = nullptr;
    Overlay*            overlay  = nullptr;
    Tempest::ModalLoop* loop     = nullptr;

    friend class Overlay;
};
