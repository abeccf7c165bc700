#pragma once

#include "designer/argument.h"
#include "designer/connection.h"
#include "designer/frame.h"
#include "designer/geometry.h"
#include "designer/node.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ProjectItem;

namespace Tempest {
class IDevice;
class ODevice;
}

namespace Designer {

// A node material, mask or function: nodes, the connections between their ports, frames,
// arguments, a display name and the size of exported images. A node's index in `nodes` is
// its identity in connections; later nodes are drawn above earlier ones.
class NodeGraph {
  public:
    static constexpr int32_t DefaultExportSize = 512;
    static constexpr int32_t MaxExportSize     = 16384;

    // What lies under a point of the graph view.
    struct Hit {
        enum Part : uint8_t {
          Nothing     = 0,
          Title       = 1,
          Left        = 2,
          Right       = 3,
          Top         = 4,
          Bottom      = 5,
          TopLeft     = 6,
          TopRight    = 7,
          BottomLeft  = 8,
          BottomRight = 9,
        };

        Node*   node   = nullptr;
        int64_t input  = -1;
        int64_t output = -1;
        Frame*  frame  = nullptr;
        uint8_t part   = Nothing;
    };

    // One "pbr_out" node and nothing else.
    NodeGraph();
    // Reads a node-graph file. Never throws for bad content: what cannot be read keeps its
    // default, and a text that is not JSON gives the default graph with `unreadable` set.
    explicit NodeGraph(Tempest::IDevice& in);
    NodeGraph(const NodeGraph&)            = delete;
    NodeGraph& operator=(const NodeGraph&) = delete;
    ~NodeGraph();

    std::string                        displayedName; // shown instead of the file name when not empty
    int32_t                            exportWidth  = DefaultExportSize;
    int32_t                            exportHeight = DefaultExportSize;
    uint8_t                            exportBits   = 8;
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<Connection>            connections;
    std::vector<Frame>                 frames;
    std::vector<Argument>              arguments;
    Node*                              current = nullptr;
    // The file this graph was read from did not parse. Saving the default graph over it
    // would destroy the user's file, so `save` refuses until an edit clears the mark.
    bool unreadable = false;

    const std::string& displayName() const { return displayedName; }
    // Throws "unable to write file" while the graph is marked unreadable.
    void save(Tempest::ODevice& out) const;

    size_t addNode(std::unique_ptr<Node> node);
    // Takes node i out with its connections; later nodes and their connections move down.
    std::unique_ptr<Node>   takeNode(size_t i);
    void                    takeConnectionsOf(size_t i, std::vector<Connection>& out);
    std::vector<Connection> takeConnections(const Node& node, size_t slot, bool asConsumer);
    // Connects an output to an input, replacing the input's previous connection. Invalid
    // nodes or slots change nothing and give false.
    bool addConnection(const Node* producer, size_t outSlot, const Node* consumer, size_t inSlot);
    // Refreshes every node, then re-binds connections by port id. A connection whose port
    // is gone (a called function lost an argument) stays, to be re-bound once the port is
    // back; only connections naming nodes that do not exist are dropped.
    bool refresh();
    // Whether c goes into input `slot` of node `consumer` whose port id is `uniq`: a
    // connection left over from a port that is gone keeps the slot but not the id. An id of
    // 0 on either side matches any.
    static bool goesInto(const Connection& c, uint64_t consumer, uint64_t slot, uint32_t uniq);
    bool        usesFile(const ProjectItem& item) const;
    bool        hasFuncReturn() const;
    bool        hasMaskOutput() const;
    bool        setCurrent(Node* node);
    // Index of the node in `nodes`, or -1.
    int64_t indexOf(const Node* node) const;

    bool               selectNode(const Node* node);
    bool               deselectNodes();
    bool               deselectFrames();
    bool               selectFrame(const Frame* frame);
    bool               selectInRect(const Rect& r);
    std::vector<Node*> selectedNodes() const;
    void               moveSelection(int32_t dx, int32_t dy);
    Hit                hitTest(const Point& p);

    int64_t  frameIndex(const Frame* frame) const;
    void     setFrame(size_t i, const Frame& frame);
    void     removeFrame(size_t i);
    Argument removeArgument(size_t i);
    void     setExportSize(int32_t w, int32_t h);

    // An id for an argument entering the list: `start`, or a random number 0..32767 when
    // `start` is 0, raised past every id in use; never 0.
    uint32_t        uniqueArgumentId(uint32_t start) const;
    static uint32_t uniqueArgumentId(const std::vector<Argument>& args, uint32_t start, uint32_t random);

  private:
    // Removes the connection at i by moving the last one into its place.
    void eraseConnectionAt(size_t i);
    // The start an argument without an id gets: a random number 0..32767.
    static uint32_t randomArgumentStart();
    void            removeConnectionsInto(uint64_t consumer, uint64_t slot, uint32_t uniq);
    void            read(Tempest::IDevice& in);
};

}
