// The vertex program of the brushes on the mesh: the mesh laid out in the UV tile, with its
// object-space position and normal.
#include "vertex.glsl"
#include "meshtile.glsl"

layout(location = 0) out vec3 objPos;
layout(location = 1) out vec3 objNormal;

void meshMain(vec2 tile) {
  objPos      = inPos;
  objNormal   = inNormal;
  gl_Position = tilePosition(inUV, tile);
}
