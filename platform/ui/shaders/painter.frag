#version 450

layout(binding = 0) uniform sampler2D tex;

layout(location = 0) in vec2 inUV;
layout(location = 1) in vec4 inColor;

layout(location = 0) out vec4 outColor;

void main() {
  // Colour-only quads carry a negative u: they join batches of any texture without reading it.
  vec4 texel = texture(tex, inUV);
  if(inUV.x < -0.5)
    texel = vec4(1.0);
  outColor = texel * inColor;
}
