#version 450
// Dilation by a few pixels: an uncovered texel takes the colour of the nearest covered one
// (mask alpha at least 0.5) within `size` pixels, searched ring by ring.
layout(binding = 0) uniform sampler2D src;
layout(binding = 1) uniform sampler2D mask;

layout(push_constant) uniform UboDilation {
  vec2 size;
  vec2 texSize;
} ubo;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

float R2;
vec4  v;

void visit(vec2 d) {
  float dd = dot(d, d);
  vec2  at = texcoord + d / ubo.texSize;
  if(dd < R2 && texture(mask, at).a >= 0.5) {
    v  = texture(src, at);
    R2 = dd;
  }
}

void main() {
  v = texture(src, texcoord);
  if(texture(mask, texcoord).a > 0.5) {
    outColor = v;
    return;
  }
  R2       = dot(ubo.texSize, ubo.texSize);
  int rmax = int(max(ubo.size.x, ubo.size.y));
  for(int r = 1; r <= rmax; ++r) {
    for(int dy = -r; dy <= r; ++dy) {
      visit(vec2(r, dy));
      visit(vec2(-r, dy));
    }
    for(int dx = -r + 1; dx <= r - 1; ++dx) {
      visit(vec2(dx, r));
      visit(vec2(dx, -r));
    }
    if(R2 < float(r * r))
      break;
  }
  outColor = v;
}
