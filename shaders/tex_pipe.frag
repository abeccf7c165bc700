#version 450
// Copies a texture into the target.
layout(binding = 0) uniform sampler2D targ0;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  outColor = texture(targ0, texcoord);
}
