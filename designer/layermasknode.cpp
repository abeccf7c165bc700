/*
 * Exposes an implicit input of the program as a node output.
 */
#include "designer/layermasknode.h"

#include "designer/filterkit.h"

namespace Designer {

LayerMaskNode::LayerMaskNode() { setFlags(Compact); }

PortSpan LayerMaskNode::outputs() const { return FilterKit::textureOutput(); }

// Names input 0 directly, so no register is claimed.
ValueId LayerMaskNode::emit(Builder&, CompiledNode&) const { return ValueId{ValueClass::Input, 0, 0}; }

}
