#version 450
#extension GL_GOOGLE_include_directive : require
// Anisotropic noise: streaks along u (along v when flipped), each lattice row shifted at random.
#include "generator.glsl"
#include "procedural.glsl"

layout(push_constant) uniform Ubo {
  vec2  scale;
  float disorder;
  int   doFlip;
} ubo;

void main() {
  vec2 tc = ubo.doFlip != 0 ? texcoord.yx : texcoord;
  float off = rand1(floor(tc.y * ubo.scale.y + ubo.disorder));
  vec2  p   = vec2(tc.x + off, tc.y) * ubo.scale;
  vec2  f   = vec2(fract(p.x), 0.0);
  float u   = f.x * f.x * (3.0 - 2.0 * f.x);
  float v   = 0.5 + mix(dot(hash2(p, ubo.scale, ubo.disorder), f),
                        dot(hash2(p + vec2(1.0, 0.0), ubo.scale, ubo.disorder), f - vec2(1.0, 0.0)), u);
  outColor  = vec4(v);
}
