// The vertex program of full-screen passes: the quad covers the target and texcoord runs from
// (0, 0) at the first texel.
#include "vertex.glsl"

layout(location = 0) out vec2 texcoord;

void main() {
  texcoord    = inUV;
  gl_Position = vec4(inPos, 1.0);
}
