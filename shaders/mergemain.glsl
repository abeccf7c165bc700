// The per-pixel part of every merge program. The including program defines layerSample()
// (the layer's value, already projected) and the texcoord input; SHADER_BLENDED selects the
// variant that combines with "dst" itself instead of leaving it to the blend state.
layout(binding = 0) uniform sampler2D mask;
layout(binding = 1) uniform sampler2D src;
#ifdef SHADER_BLENDED
layout(binding = 2) uniform sampler2D dst;
#endif

layout(location = 0) out vec4 outColor;

vec4 layerSample();

void mergeMain(vec2 tc) {
  vec4  s = layerSample();
  float a = s.a * clamp(texture(mask, tc).r, 0.0, 1.0) * ubo.opacity;
#ifdef SHADER_BLENDED
  vec4 d   = texture(dst, tc);
  outColor = composeOver(blendLayer(s.rgb, d.rgb, ubo.blendMode), a, d, ubo.blendMode);
#else
  outColor = vec4(s.rgb, a);
#endif
}
