#pragma once

#include "app/foundation/command.h"
#include "designer/geometry.h"
#include "designer/nodegraph.h"
#include "platform/core/signal.h"
#include "platform/ui/font.h"
#include "platform/ui/shortcut.h"
#include "platform/ui/sizepolicy.h"
#include "platform/ui/widget.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class PreviewSet;

namespace Tempest {
class Painter;
}

// Draws one node graph: the background grid, frames, links, node shadows, nodes with their
// thumbnails, titles and port labels, pins, and the caption naming the kind of graph. Holds
// the view state every drawing depends on (pan, zoom, the element hovered and the one dragged)
// and edits nothing: the editor built on it turns gestures into commands.
class NodeView : public Tempest::Widget {
  public:
    using GraphHit = Designer::NodeGraph::Hit;

    static constexpr int32_t MaxZoomStep = 10;
    // Graph units around the visible area in which nodes are still drawn.
    static constexpr int32_t CullMargin = 10;

    NodeView();
    ~NodeView() override;

    // Either may be null; nothing but the grid is drawn without a graph.
    void                 setGraph(Designer::NodeGraph* graph, const PreviewSet* previews);
    Designer::NodeGraph* shownGraph() const { return graph; }

    void                  setPan(const Tempest::Point& p);
    const Tempest::Point& pan() const { return offset; }
    // Zooms to 1.1^step (step clamped to -10..10) keeping the graph point under p in place.
    void  zoomAt(int32_t step, const Tempest::Point& p);
    void  resetZoom();
    int   zoomStep() const { return step; }
    float zoom() const { return scale; }

    // The graph point under a widget point.
    Designer::Point mapToGraph(const Tempest::Point& p) const;
    // The graph area drawn now, with the culling margin around it.
    Designer::Rect visibleRect() const;

    void                                setHover(const GraphHit& hit);
    const GraphHit&                     hovered() const { return hover; }
    void                                setDragState(const GraphHit& hit, std::vector<Designer::Node*> carried);
    const GraphHit&                     dragged() const { return drag; }
    const std::vector<Designer::Node*>& carriedNodes() const { return carried; }

    // The caption for a graph: "MASK", "FUNCTION" or "MATERIAL"; empty without one.
    static std::string_view caption(const Designer::NodeGraph* graph);
    // Whether two rectangles overlap with a positive width and height.
    static bool overlaps(const Designer::Rect& a, const Designer::Rect& b);
    // The cursor for a hit or drag kind.
    static Tempest::CursorShape cursorFor(uint8_t kind);
    // The corner size of a nine-slice panel of w x h cut from an image of iw x ih.
    static int nineSliceCorner(int w, int h, int iw, int ih);
    // The title as a node box of width w shows it, measured with the bold font: whole when it
    // fits; else cut three glyphs before the last that fits and ended with "..."; with three
    // or fewer fitting glyphs whole, to be cut at the edge while drawing.
    static std::string shortTitle(std::string_view title, const Tempest::Font& bold, int w);

    // Emitted by the editor when the selection or the current node changed.
    Tempest::Signal<void()> selectionChanged;

  protected:
    void paintEvent(Tempest::PaintEvent& e) override;

    // In graph coordinates: frames, links, shadows, nodes and pins.
    virtual void paintGraph(Tempest::Painter& p, Designer::NodeGraph& g);
    // The bare view edits nothing: the command is dropped.
    virtual void applyCommand(std::unique_ptr<Action::Command<Designer::NodeGraph>> command);
    // Called right before each paintGraph.
    virtual void refreshGraph();

    // Where a link into or out of a pin ends, in graph coordinates.
    static Designer::Point inputAnchor(const Designer::Node& n, size_t i);
    static Designer::Point outputAnchor(const Designer::Node& n, size_t i);

  private:
    void paintFrame(Tempest::Painter& p, const Designer::Frame& f) const;
    void paintNode(Tempest::Painter& p, const Designer::Node& n) const;
    void paintTitle(Tempest::Painter& p, const Designer::Node& n, int w) const;
    void paintLabels(Tempest::Painter& p, const Designer::Node& n) const;
    void paintPins(Tempest::Painter& p, const Designer::Node& n) const;
    void updateCursor();

    Designer::NodeGraph*         graph    = nullptr;
    const PreviewSet*            previews = nullptr;
    Tempest::Point               offset;
    GraphHit                     hover;
    GraphHit                     drag;
    std::vector<Designer::Node*> carried;
    int32_t                      step  = 0;
    float                        scale = 1.f;
    Tempest::Shortcut            resetKey;
};

// Draws a nine-slice panel of w x h at (x, y) from the painter's current image brush.
void paintNineSlice(Tempest::Painter& p, int x, int y, int w, int h);
