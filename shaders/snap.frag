#version 450
// Unit cells and cells five times larger, from the alpha of one grid picture.
layout(binding = 1) uniform sampler2D tex;

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outColor;

void main() {
  float a  = texture(tex, uv).a + texture(tex, uv / 5.0).a;
  outColor = vec4(1.0, 1.0, 1.0, a);
}
