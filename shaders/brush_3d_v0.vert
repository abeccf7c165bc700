#version 450
#extension GL_GOOGLE_include_directive : require
// The segment brush on the mesh. The block has no field of its own for the UV tile: it rides
// in the unused fourth components of the two normals.
#include "brushv0.glsl"
#include "brushmesh.glsl"

void main() {
  meshMain(vec2(ubo.norm[0].w, ubo.norm[1].w));
}
