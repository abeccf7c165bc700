#pragma once

#include "designer/filenode.h"

namespace Designer {

// An image file of the project; the box shows the image itself.
class TextureNode : public FileNode {
  public:
    TextureNode();
    explicit TextureNode(const ProjectItem& image);

    std::string title() const override;
    PortSpan    outputs() const override;
    PortSpan    properties() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    NodeKind    kind() const override { return NodeKind::Texture; }
    Size        size() const override { return Size{100, 122}; }
    Rect        outputLabelRect(size_t i) const override;
    Rect        outputPinRect(size_t i) const override;
    ValueId     emit(Builder& b, CompiledNode& self) const override;
    // The image itself, once it is loaded; the evaluated previews are not used.
    void paintPreview(Tempest::Painter& p, const PreviewSet& previews) const override;
};

}
