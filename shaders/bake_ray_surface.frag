#version 450
#extension GL_GOOGLE_include_directive : require
// Where the rays of a traced bake start, per texel: the object-space position with the tree
// triangle it lies on (which its rays must not hit), and the interpolated normal. The rays
// are then traced by a pass over whole blocks of texels: traced in this pass, texels on the
// edges of small triangles ran their rays in nearly empty groups of the rasteriser.
#include "bakeray.glsl"

layout(std430, binding = 0) readonly buffer Places {
  uint places[];
};

layout(location = 0) in vec3 objPos;
layout(location = 1) in vec3 objNormal;

layout(location = 0) out vec4 outPosition;
layout(location = 1) out vec4 outNormal;

void main() {
  uint tri = places[ubo.triBase + uint(gl_PrimitiveID)];
  // The triangle number split in two halves, each exact as a float; a covered texel's
  // position has a w of at least 1, the cleared ones 0.
  outPosition = vec4(objPos, float(tri & 0xffffu) + 1.0);
  outNormal   = vec4(objNormal, float(tri >> 16u));
}
