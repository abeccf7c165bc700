#version 450
// A texture times a factor; the pipeline adds it to what the target holds.
layout(binding = 0) uniform sampler2D targ1;

layout(push_constant) uniform UboMerge {
  float opacity;
} ubo;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  outColor = texture(targ1, texcoord) * ubo.opacity;
}
