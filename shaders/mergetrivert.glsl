// The vertex program of the tri-planar merges: the mesh laid out in the UV tile, with its
// object-space position and normal for the projection.
#include "vertex.glsl"
#include "mergeparams.glsl"
#include "meshtile.glsl"

layout(location = 0) out vec3 objPos;
layout(location = 1) out vec3 objNormal;
layout(location = 2) out vec2 texcoord;

void main() {
  objPos      = inPos;
  objNormal   = inNormal;
  // The target's texture coordinate of this place, for the mask and the layer below.
  texcoord    = vec2(inUV.x - ubo.tile.x, 1.0 - (inUV.y - ubo.tile.y));
  gl_Position = tilePosition(inUV, ubo.tile);
}
