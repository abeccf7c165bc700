#pragma once

#include "designer/filterkit.h"
#include "designer/node.h"
#include "designer/storedvalue.h"

#include <span>

namespace Designer {

// The base of the filter and generator kinds: one texture result, and property access and a
// file form that come from the kind's table of stored fields, `Self::fields()`, so that a
// kind states each field once.
template <class Self>
class StoredValueNode : public Node {
  public:
    PortSpan outputs() const override { return FilterKit::textureOutput(); }

    Variant property(size_t i) const override {
      return StoredValues::property(static_cast<const Self&>(*this), Self::fields(), i);
    }

    void setProperty(size_t i, const Variant& v) override {
      StoredValues::setProperty(static_cast<Self&>(*this), Self::fields(), i, v);
    }

    void save(JsonWriter& writer) const override {
      Node::save(writer);
      StoredValues::save(static_cast<const Self&>(*this), Self::fields(), writer);
    }

    void load(const JsonNode& node) override {
      Node::load(node);
      StoredValues::load(static_cast<Self&>(*this), Self::fields(), node);
    }
};

}
