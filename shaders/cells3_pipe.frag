#version 450
#extension GL_GOOGLE_include_directive : require
// One random grey per cell, named by its feature point: its lattice cell plus its jitter.
#include "generator.glsl"
#include "procedural.glsl"
#include "cellular.glsl"

layout(push_constant) uniform Ubo {
  vec2  scale;
  float disorder;
} ubo;

void main() {
  Cells c = featurePoints(texcoord, ubo.scale, ubo.disorder);
  int   n = nearestFour(c).x;
  // The lattice cell wraps at the scale, like the jitter, so a cell across the texture's border
  // keeps one grey; and it is added before the jitter, so that every pixel of the cell computes
  // the same float whichever neighbouring lattice cell the pixel lies in.
  vec2 cell   = wrapLattice(c.cell[n] + floor(texcoord * ubo.scale), ubo.scale) + 1.0;
  vec2 id     = cell + c.jitter[n];
  uint h      = hash(floatBitsToUint(id.x));
  h           = hash(floatBitsToUint(id.y) ^ h);
  outColor    = vec4(floatConstruct(h));
}
