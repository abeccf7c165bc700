// The vertex program of the mesh-map bakes: the mesh laid out in one UV tile (ubo.tile), with
// its object-space position, normal and colour for the fragment programs.
#include "vertex.glsl"
#include "meshtile.glsl"

layout(location = 0) out vec3 objPos;
layout(location = 1) out vec3 objNormal;
layout(location = 2) out vec4 vertexColor;

void main() {
  objPos      = inPos;
  objNormal   = inNormal;
  vertexColor = inColor;
  gl_Position = tilePosition(inUV, ubo.tile);
}
