// The vertex program of the tile sampler: places one scaled, rotated, displaced and tinted copy
// of the quad in the cell `id` of a tiling.x x tiling.y grid. Every map is read once, at the
// cell's centre. TILING_SOURCES is the number of pattern inputs; with one there is nothing to
// distribute.
#include "vertex.glsl"

layout(binding = 0) uniform sampler2D texScale;
layout(binding = 1) uniform sampler2D texDisp;
layout(binding = 2) uniform sampler2D texRot;
layout(binding = 3) uniform sampler2D texColor;
layout(binding = 4) uniform sampler2D texMask;
layout(binding = 5) uniform sampler2D texDistrib;

layout(push_constant) uniform UboTiling {
  vec2  tiling;
  vec2  id;
  float scaleMax;
} ubo;

layout(location = 0) out vec2 texcoord;
layout(location = 1) flat out vec4 color;
layout(location = 2) flat out float distribution;

void main() {
  vec2  tileSize = 1.0 / ubo.tiling;
  vec2  centre   = ubo.id / ubo.tiling + tileSize * 0.5;
  float scale    = textureLod(texScale, centre, 0.0).r * ubo.scaleMax;
  vec2  disp     = textureLod(texDisp, centre, 0.0).rg * 2.0 - 1.0;
  float angle    = textureLod(texRot, centre, 0.0).r * 2.0 * 3.14159;
  float mask     = textureLod(texMask, centre, 0.0).r <= 0.0 ? 0.0 : 1.0;
  color          = textureLod(texColor, centre, 0.0);
#if TILING_SOURCES > 1
  distribution = textureLod(texDistrib, centre, 0.0).r;
#else
  distribution = 0.0;
#endif
  scale = max(0.0, scale * mask);

  vec2  pos = inPos.xy * scale;
  float c   = cos(angle);
  float s   = sin(angle);
  pos       = vec2(pos.x * c - pos.y * s, pos.x * s + pos.y * c);
  pos       = (1.0 + pos) * 0.5;
  pos       = pos * tileSize + ubo.id * tileSize + disp * tileSize;
  gl_Position = vec4(pos * 2.0 - 1.0, 0.0, 1.0);
  texcoord    = inUV;
}
