#pragma once

#include "app/foundation/command.h"
#include "app/foundation/variant.h"
#include "app/foundation/vec.h"
#include "designer/argument.h"
#include "designer/connection.h"
#include "designer/frame.h"
#include "designer/nodegraph.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The undoable edits of a node graph. Commands name nodes by address (a node taken out of
// the graph is owned by the command that took it, so the addresses stay valid) and frames
// and arguments by index. Value-setting commands swap their stored value with the graph's,
// so the inherited undo (redo again) restores it.
namespace Designer {

// Every edit clears the graph's unreadable mark: once the user has changed a graph that was
// loaded from a damaged file, saving it is the user's choice.
class GraphCommand : public Action::Command<NodeGraph> {
  public:
    void redo(NodeGraph& g) final;
    void undo(NodeGraph& g) final;

  protected:
    virtual void apply(NodeGraph& g) = 0;
    // By default the edit is a swap, its own inverse.
    virtual void revert(NodeGraph& g) { apply(g); }
};

class CmdAddNode : public GraphCommand {
  public:
    explicit CmdAddNode(std::unique_ptr<Node> node);
    void apply(NodeGraph& g) override;
    void revert(NodeGraph& g) override;

  private:
    std::unique_ptr<Node> node;
    size_t                index = 0;
};

// Removes every selected node except "pbr_out" and "return", with its connections, and
// every selected frame.
class CmdDelNode : public GraphCommand {
  public:
    void apply(NodeGraph& g) override;
    void revert(NodeGraph& g) override;

  private:
    struct RemovedNode {
        std::unique_ptr<Node> node;
        size_t                index;
        size_t                firstConnection;
    };
    struct RemovedFrame {
        Frame  frame;
        size_t index;
    };

    std::vector<RemovedNode>  removedNodes;
    std::vector<Connection>   removedConnections;
    std::vector<RemovedFrame> removedFrames;
};

class CmdAddConn : public GraphCommand {
  public:
    CmdAddConn(const Node* producer, size_t outSlot, const Node* consumer, size_t inSlot);
    void apply(NodeGraph& g) override;
    void revert(NodeGraph& g) override;

  private:
    const Node* producer;
    size_t      outSlot;
    const Node* consumer;
    size_t      inSlot;
    uint32_t    inUniq = 0; // the input's port id when the connection was made
    Connection  replaced;
};

// Removes the connections into an input (inSlot set) or out of an output (outSlot set);
// the other slot is -1.
class CmdDelConn : public GraphCommand {
  public:
    CmdDelConn(const Node* node, int64_t inSlot, int64_t outSlot);
    void apply(NodeGraph& g) override;
    void revert(NodeGraph& g) override;

  private:
    const Node*             node;
    int64_t                 inSlot;
    int64_t                 outSlot;
    std::vector<Connection> removed;
};

class CmdMoveNode : public GraphCommand {
  public:
    CmdMoveNode(int32_t dx, int32_t dy, std::vector<Node*> nodes);
    void apply(NodeGraph& g) override;
    void revert(NodeGraph& g) override;

  private:
    int32_t            dx, dy;
    std::vector<Node*> nodes;
};

class CmdNodeProperty : public GraphCommand {
  public:
    CmdNodeProperty(Node* node, Variant value, size_t index);
    void apply(NodeGraph& g) override;
    bool canMerge(Action::Command<NodeGraph>& next) override;

  private:
    Node*   node;
    Variant value;
    size_t  index;
};

class CmdGraphdisplayName : public GraphCommand {
  public:
    explicit CmdGraphdisplayName(std::string name);
    void apply(NodeGraph& g) override;
    bool canMerge(Action::Command<NodeGraph>& next) override;

  private:
    std::string name;
};

class CmdAddFrame : public GraphCommand {
  public:
    explicit CmdAddFrame(Frame frame);
    void apply(NodeGraph& g) override;
    void revert(NodeGraph& g) override;

  private:
    Frame  frame;
    size_t index = 0;
};

// Moves a frame and the nodes inside it by the same offset.
class CmdMoveFrame : public GraphCommand {
  public:
    CmdMoveFrame(size_t frame, int32_t x, int32_t y, std::vector<Node*> nodes);
    void apply(NodeGraph& g) override;

  private:
    size_t             frame;
    int32_t            x, y;
    std::vector<Node*> nodes;
};

class CmdResizeFrame : public GraphCommand {
  public:
    CmdResizeFrame(size_t frame, int32_t x, int32_t y, int32_t w, int32_t h);
    void apply(NodeGraph& g) override;

  private:
    size_t  frame;
    int32_t x, y, w, h;
};

class CmdNameFrame : public GraphCommand {
  public:
    CmdNameFrame(size_t frame, std::string name);
    void apply(NodeGraph& g) override;
    bool canMerge(Action::Command<NodeGraph>& next) override;

  private:
    size_t      frame;
    std::string name;
};

class CmdAddArgument : public GraphCommand {
  public:
    explicit CmdAddArgument(Argument argument);
    void apply(NodeGraph& g) override;
    void revert(NodeGraph& g) override;

  private:
    Argument argument;
    size_t   index = 0;
};

class CmdDelArgument : public GraphCommand {
  public:
    explicit CmdDelArgument(size_t index);
    void apply(NodeGraph& g) override;
    void revert(NodeGraph& g) override;

  private:
    size_t   index;
    Argument removed;
};

class CmdNameArgument : public GraphCommand {
  public:
    CmdNameArgument(size_t index, std::string name);
    void apply(NodeGraph& g) override;
    bool canMerge(Action::Command<NodeGraph>& next) override;

  private:
    size_t      index;
    std::string name;
};

class CmdTypeArgument : public GraphCommand {
  public:
    CmdTypeArgument(size_t index, const Type* type);
    void apply(NodeGraph& g) override;

  private:
    size_t      index;
    const Type* type;
};

class CmdDefValueArgument : public GraphCommand {
  public:
    CmdDefValueArgument(size_t index, Variant value);
    void apply(NodeGraph& g) override;

  private:
    size_t  index;
    Variant value;
};

// Sets the range to the component-wise minimum and maximum of the two bounds.
class CmdMinMaxArgument : public GraphCommand {
  public:
    CmdMinMaxArgument(size_t index, const Vec4& a, const Vec4& b);
    void apply(NodeGraph& g) override;

  private:
    size_t index;
    Vec4   min, max;
};

class CmdEnumListArgument : public GraphCommand {
  public:
    CmdEnumListArgument(size_t index, std::vector<std::string> items);
    void apply(NodeGraph& g) override;

  private:
    size_t                   index;
    std::vector<std::string> items;
};

}
