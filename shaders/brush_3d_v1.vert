#version 450
#extension GL_GOOGLE_include_directive : require
// The dab brush on the mesh.
#include "brushv1block.glsl"
#include "brushmesh.glsl"

void main() {
  meshMain(ubo.tile);
}
