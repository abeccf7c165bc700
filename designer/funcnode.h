#pragma once

#include "designer/filenode.h"

#include <vector>

namespace Designer {

class NodeGraph;

// Calls another node graph (usually a node function). Its ports are rebuilt from the
// called graph's arguments by `refresh`; each port keeps an inline value that stands in
// while the port is unconnected. Values are kept by position and survive a function that
// loses arguments.
class FuncNode : public FileNode {
  public:
    FuncNode();
    explicit FuncNode(const ProjectItem& function);
    // Labels of the copy point into the copy's own names.
    FuncNode(const FuncNode& other);
    FuncNode& operator=(const FuncNode&) = delete;

    std::string title() const override;
    PortSpan    inputs() const override { return ports; }
    PortSpan    outputs() const override;
    PortSpan    properties() const override { return ports; }
    // The inline value i when set, else the default of port i, else the empty Variant.
    Variant property(size_t i) const override;
    // Ignored for an index past both the ports and the held values.
    void     setProperty(size_t i, const Variant& v) override;
    void     save(JsonWriter& writer) const override;
    void     load(const JsonNode& node) override;
    NodeKind kind() const override { return NodeKind::Function; }
    ValueId  emit(Builder& b, CompiledNode& self) const override;
    // Rebuilds the ports from the called graph; false (with no ports) while that graph is
    // not loaded, missing or not a graph, and when it is `graph` itself.
    bool refresh(NodeGraph& graph) override;
    void setSource(const Node* original) override { source = original; }

    // Builds one port per argument of the called graph.
    void collectArguments(const NodeGraph& function);

    const std::vector<Variant>& inlineValues() const { return values; }
    const Node*                 sourceNode() const { return source; }

  private:
    void        pointLabelsAtNames();
    static void saveInlineValue(JsonWriter& list, const Variant& v);
    void        loadInlineValues(const JsonNode& list);

    std::vector<PortDesc> ports;
    std::vector<char>     names; // argument names, each followed by a NUL, in port order
    std::vector<Variant>  values;
    const Node*           source = nullptr; // the node this one was copied from, reported as the call's source
};

}
