#version 450
// Four textures' red components as one colour.
layout(binding = 0) uniform sampler2D targ0;
layout(binding = 1) uniform sampler2D targ1;
layout(binding = 2) uniform sampler2D targ2;
layout(binding = 3) uniform sampler2D targ3;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  outColor = vec4(texture(targ0, texcoord).r, texture(targ1, texcoord).r, texture(targ2, texcoord).r,
                  texture(targ3, texcoord).r);
}
