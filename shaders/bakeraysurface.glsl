// The surface point of a ray-traced bake and the tree triangle it lies on, which its rays
// must not hit: the mesh triangle number (the range's first plus the primitive drawn) looked
// up in the table of tree places.
#define RT_TRIANGLE_BINDING 0
#define RT_NODE_BINDING 1
#include "raytrace.glsl"

layout(std430, binding = 2) readonly buffer Places {
  uint places[];
};

layout(location = 0) in vec3 objPos;
layout(location = 1) in vec3 objNormal;

layout(location = 0) out vec4 outColor;

uint startTriangle() {
  return places[ubo.triBase + uint(gl_PrimitiveID)];
}
