#version 450
// Curvature from a normal map: how much the covered neighbours' normals turn towards (convex,
// brighter) or away from (concave, darker) this texel. Uncovered texels are mid grey.
layout(binding = 0) uniform sampler2D src;
layout(binding = 1) uniform sampler2D mask;

layout(push_constant) uniform UboCurvature {
  vec2  texSize;
  float intensity;
} ubo;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  float cover = texture(mask, texcoord).a;
  if(cover < 0.5) {
    outColor = vec4(0.5, 0.5, 0.5, cover);
    return;
  }
  vec3  nz  = texture(src, texcoord).rgb * 2.0 - 1.0;
  vec3  nx  = cross(nz, vec3(0.0, 1.0, 0.0));
  vec3  ny  = cross(nx, nz);
  float val = 0.0;
  for(int i = 0; i < 4; ++i) {
    float a  = 6.28318531 * float(i) / 4.0;
    vec2  d  = vec2(cos(a), sin(a));
    vec2  at = texcoord - d / ubo.texSize;
    if(texture(mask, at).a < 0.5)
      continue;
    vec3  n = texture(src, at).rgb * 2.0 - 1.0;
    float c = dot(d.x * nx - d.y * ny, n);
    val += nz.z > 0.0 ? c : -c;
  }
  outColor = vec4(vec3(0.5 + val * ubo.intensity), cover);
}
