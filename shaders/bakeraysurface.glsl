// The surface point a traced bake's rays start from, read from the surface pass
// (bake_ray_surface) at this texel, and the tree triangle it lies on, which its rays must not
// hit.
#define RT_TRIANGLE_BINDING 0
#define RT_NODE_BINDING 1
#include "raytrace.glsl"

layout(binding = 2) uniform sampler2D surfacePosition;
layout(binding = 3) uniform sampler2D surfaceNormal;

layout(location = 0) out vec4 outColor;

// False for a texel that no triangle covers.
bool rayStart(out vec3 org, out vec3 normal, out uint skip) {
  ivec2 at = ivec2(gl_FragCoord.xy);
  vec4  p  = texelFetch(surfacePosition, at, 0);
  vec4  n  = texelFetch(surfaceNormal, at, 0);
  org      = p.xyz;
  normal   = n.xyz;
  skip     = uint(p.w - 1.0) | (uint(n.w) << 16u);
  return p.w >= 1.0;
}
