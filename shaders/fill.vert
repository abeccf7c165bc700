#version 450
#extension GL_GOOGLE_include_directive : require
// The fill tool: triangles of the mesh laid out in the UV tile.
#include "vertex.glsl"
#include "meshtile.glsl"

layout(push_constant) uniform UboFill {
  vec2 tile;
} ubo;

void main() {
  gl_Position = tilePosition(inUV, ubo.tile);
}
