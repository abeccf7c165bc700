#pragma once

#include "app/foundation/variant.h"
#include "app/foundation/vec.h"
#include "designer/geometry.h"
#include "designer/materialbytecode.h"
#include "designer/nodekind.h"
#include "designer/portdesc.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

class JsonNode;
class JsonWriter;
class PreviewSet;
class ProjectItem;

namespace Tempest {
class Painter;
}

namespace Designer {

class CompiledNode;
class NodeGraph;

// The base of every node kind: position and view flags, the interface through which the
// graph, the files, the editor and the compiler reach each kind, the node box layout and
// the helpers with which a kind's emission obtains its inputs.
class Node {
  public:
    using Builder = MaterialBytecode::Builder;

    enum Flags : uint8_t {
      Compact      = 1, // no title bar
      PreviewShown = 2, // a 100 x 100 preview inside the box
    };

    // Deeper producer chains than this fail compilation (and catch cycles).
    static constexpr int MaxGraphDepth = 512;

    Node()                       = default;
    Node(const Node&)            = default;
    Node& operator=(const Node&) = delete;
    virtual ~Node()              = default;

    int32_t x        = 0;
    int32_t y        = 0;
    uint8_t selected = 0;
    uint8_t flags    = PreviewShown;

    virtual bool        clampResult() const { return true; }
    virtual std::string title() const = 0;
    virtual PortSpan    inputs() const { return {}; }
    virtual PortSpan    outputs() const { return {}; }
    virtual PortSpan    properties() const { return inputs(); }
    virtual Variant     property(size_t i) const;
    virtual void        setProperty(size_t i, const Variant& v);
    virtual void        save(JsonWriter& writer) const;
    virtual void        load(const JsonNode& node);
    virtual NodeKind    kind() const = 0;

    virtual Size size() const;
    virtual Rect inputLabelRect(size_t i) const;
    virtual Rect outputLabelRect(size_t i) const;
    virtual Rect inputPinRect(size_t i) const;
    virtual Rect outputPinRect(size_t i) const;

    // Output i of the node; kinds with one result compute it in `emit`.
    virtual ValueId emitOutput(Builder& b, CompiledNode& self, size_t i) const;
    virtual ValueId emit(Builder& b, CompiledNode& self) const;
    // False when some producer chain below `self` (seen at `depth`) is deeper than
    // MaxGraphDepth or loops; logs "recursive node-graph detected".
    virtual bool checkRecursion(MaterialBytecode& bytecode, CompiledNode& self, int depth) const;

    // The thumbnail inside the box, in a painter at the node's top-left corner: the node's
    // cell of the evaluated previews, keyed by the node's address.
    virtual void paintPreview(Tempest::Painter& p, const PreviewSet& previews) const;

    virtual bool refresh(NodeGraph& graph);
    virtual bool usesFile(const ProjectItem& item) const;
    virtual void setSource(const Node* original);

    Point topLeft() const;
    Rect  rect() const;
    bool  isCompact() const { return (flags & Compact) != 0; }
    bool  previewShown() const { return (flags & PreviewShown) != 0; }
    void  setFlags(uint8_t f) { flags = f; }
    bool  isOutput() const;
    bool  isProtectedOutput() const;

    // Registry access.
    static std::unique_ptr<Node> create(std::string_view name);
    static std::unique_ptr<Node> createByKind(NodeKind kind);
    static std::unique_ptr<Node> clone(const Node& node);
    static void                  cloneInto(const Node& node, std::unique_ptr<Node>& out);

  protected:
    int titleHeight() const { return isCompact() ? 0 : 22; }

    // The value of input i: its producer's output when connected (emitted once per output
    // and cached in the producer's record).
    static ValueId emitInput(Builder& b, CompiledNode& self, size_t input);
    // Unconnected: the item's image when it is one (Image), else a constant colour (Constant, ColorTexture).
    static ValueId emitTextureInput(Builder& b, CompiledNode& self, size_t input, const ProjectItem& item,
                                    const Vec4& fallback);
    // Unconnected: a fresh, uncached Vector constant.
    static ValueId emitScalarInput(Builder& b, CompiledNode& self, size_t input, float v);
    static ValueId emitVec2Input(Builder& b, CompiledNode& self, size_t input, const Vec2& v);
    static ValueId emitVec4Input(Builder& b, CompiledNode& self, size_t input, const Vec4& v);
    // A list of optional texture inputs from `firstInput` on, one per item: the values of the
    // connected inputs and of the unconnected ones whose item is an image, packed to the front
    // of `out` in input order; the others take no place. Returns how many were emitted.
    static size_t emitPackedTextureInputs(Builder& b, CompiledNode& self, size_t firstInput,
                                          std::span<const ProjectItem> items, std::span<ValueId> out);
    static bool   isConnected(const CompiledNode& self, size_t input);

  private:
    int rowHeight() const;
};

}
