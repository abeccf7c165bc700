#version 450
// What the layers above a point of a layer stack make of the stack value there, from what they
// made of black and of white. Per component the result is below * (white - black) + black for
// the colour premultiplied by its coverage: exact for normal blends at any coverage of the value
// below, and for the blends whose result is affine in an opaque value below. The coverage the
// layers above leave takes the same factor.
layout(binding = 0) uniform sampler2D below;
layout(binding = 1) uniform sampler2D overBlack;
layout(binding = 2) uniform sampler2D overWhite;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  vec4  d     = texture(below, texcoord);
  vec4  b     = texture(overBlack, texcoord);
  vec3  k     = texture(overWhite, texcoord).rgb - b.rgb;
  float alpha = b.a - (k.r + k.g + k.b) / 3.0 * (1.0 - d.a);
  if(alpha <= 0.0) {
    outColor = vec4(0.0);
    return;
  }
  outColor = vec4((d.rgb * d.a * k + b.rgb) / alpha, alpha);
}
