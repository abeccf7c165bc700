#version 450
// Every pixel reads the texture at one coordinate.
layout(binding = 0) uniform sampler2D tex;
layout(location = 0) out vec4 outColor;
layout(push_constant) uniform Push {
  vec2 at;
} push;

void main() {
  outColor = texture(tex, push.at);
}
