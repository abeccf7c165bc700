#include "designer/dirwarpnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
// "intensity" holds the intensity map here, while the warp keeps a number under it. Files
// without the global intensity or the multiplier keep the constructor's values.
constexpr StoredField<DirWarpNode> Fields[] = {
    {&DirWarpNode::source, 0, "src"},
    {&DirWarpNode::intensityMap, 1, "intensity"},
    {&DirWarpNode::globalIntensity, 2, "gintensity", StoredValue::Form::KeepWhenMissing},
    {&DirWarpNode::rotation, 3, "angle"},
    {&DirWarpNode::rotationMultiplier, 4, "angleMul", StoredValue::Form::KeepWhenMissing},
};
}

PortSpan DirWarpNode::inputs() const {
  static const PortDesc ports[] = {
      {&Types::texture, "Source"},   {&Types::texture, "Intensity"},      {&Types::vec1, "Global intensity"},
      {&Types::generic, "Rotation"}, {&Types::vec1, "Rotation multiply"},
  };
  return ports;
}

PortSpan DirWarpNode::properties() const {
  static const PortDesc ports[] = {
      {&Types::texture, "Source"}, {&Types::texture, "Intensity"},      {&Types::vec1, "Global intensity"},
      {&Types::angle, "Rotation"}, {&Types::vec1, "Rotation multiply"},
  };
  return ports;
}

std::span<const StoredField<DirWarpNode>> DirWarpNode::fields() { return Fields; }

ValueId DirWarpNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(ValueClass::Texture);
  const float   r      = rotation;
  return FilterKit::append(b, Opcode::DirectionalWarp, *this, result,
                           {
                               emitTextureInput(b, self, 0, source, Vec4{0, 0, 0, 0}),
                               emitTextureInput(b, self, 1, intensityMap, Vec4{0, 0, 0, 0}),
                               emitScalarInput(b, self, 2, globalIntensity),
                               // Unconnected, one angle as a colour constant; connected, the
                               // producer's value, which may be a rotation per pixel.
                               emitTextureInput(b, self, 3, ProjectItem(), Vec4{r, r, r, r}),
                               emitScalarInput(b, self, 4, rotationMultiplier),
                           });
}

}
