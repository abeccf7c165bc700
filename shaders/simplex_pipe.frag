#version 450
#extension GL_GOOGLE_include_directive : require
// Simplex-style noise over the square lattice, each cell cut into two triangles.
#include "generator.glsl"
#include "procedural.glsl"

layout(push_constant) uniform Ubo {
  vec2  scale;
  float disorder;
} ubo;

void main() {
  vec2 p  = texcoord * ubo.scale;
  vec2 i  = floor(p);
  vec2 f  = fract(p);
  vec2 bx = f.y < f.x ? vec2(1.0, 0.0) : vec2(0.0, 1.0);
  vec2 a  = f;
  vec2 b  = f - bx;
  vec2 c  = f - vec2(1.0);
  vec3 h  = max(0.5 - vec3(dot(a, a), dot(b, b), dot(c, c)), 0.0);
  vec3 n  = vec3(dot(a, hash2(i, ubo.scale, ubo.disorder)), dot(b, hash2(i + bx, ubo.scale, ubo.disorder)),
                 dot(c, hash2(i + vec2(1.0), ubo.scale, ubo.disorder)));
  vec3 h4 = h * h * h * h;
  outColor = vec4(0.5 + 0.5 * dot(h4 * n, vec3(70.0)));
}
