#version 450
// A normal map from a height map with holes: a neighbour without coverage (alpha 0) counts as
// the centre's height, so the edges of covered areas stay flat. Alpha is the centre's.
layout(binding = 0) uniform sampler2D hmap;

layout(push_constant) uniform UboH2N {
  vec2  texSz;
  float intensity;
} ubo;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

float heightAt(vec2 tc, vec4 centre) {
  vec4 s = texture(hmap, tc);
  return s.a < 0.0001 ? centre.r : s.r;
}

void main() {
  vec4  centre = texture(hmap, texcoord);
  vec2  step   = 1.0 / ubo.texSz;
  vec2  corr   = ubo.texSz / 512.0;
  float dX = (heightAt(texcoord - vec2(step.x, 0.0), centre) - heightAt(texcoord + vec2(step.x, 0.0), centre)) * corr.x;
  float dY = (heightAt(texcoord - vec2(0.0, step.y), centre) - heightAt(texcoord + vec2(0.0, step.y), centre)) * corr.y;
  vec3  n  = normalize(vec3(dX * ubo.intensity, dY * ubo.intensity, 1.0));
  outColor = vec4(n * 0.5 + 0.5, centre.a);
}
