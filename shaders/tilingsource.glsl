// The fragment program of the tile sampler: one of TILING_SOURCES pattern inputs, chosen by the
// cell's distribution value, tinted by the cell's colour.
layout(location = 0) in vec2 texcoord;
layout(location = 1) flat in vec4 color;
layout(location = 2) flat in float distribution;
layout(location = 0) out vec4 outColor;

layout(binding = 6) uniform sampler2D texSrc0;
#if TILING_SOURCES > 1
layout(binding = 7) uniform sampler2D texSrc1;
#endif
#if TILING_SOURCES > 2
layout(binding = 8) uniform sampler2D texSrc2;
#endif
#if TILING_SOURCES > 3
layout(binding = 9) uniform sampler2D texSrc3;
#endif

vec4 source() {
  float d = distribution;
#if TILING_SOURCES == 1
  return texture(texSrc0, texcoord);
#elif TILING_SOURCES == 2
  return d > 0.5 ? texture(texSrc1, texcoord) : texture(texSrc0, texcoord);
#elif TILING_SOURCES == 3
  return d > 0.66 ? texture(texSrc2, texcoord) : d > 0.33 ? texture(texSrc1, texcoord) : texture(texSrc0, texcoord);
#else
  return d > 0.75   ? texture(texSrc3, texcoord)
         : d > 0.5  ? texture(texSrc2, texcoord)
         : d > 0.25 ? texture(texSrc1, texcoord)
                    : texture(texSrc0, texcoord);
#endif
}

void main() {
  vec4 s   = source();
  outColor = vec4(s.rgb * color.rgb, s.a);
}
