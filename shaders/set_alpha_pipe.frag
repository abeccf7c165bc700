#version 450
// Copies a texture into the target with opaque alpha.
layout(binding = 0) uniform sampler2D targ0;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  outColor = vec4(texture(targ0, texcoord).rgb, 1.0);
}
