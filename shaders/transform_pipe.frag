#version 450
// Moves, rotates and scales the source about the texture's centre; with clamp, what falls
// outside the source shows the mate texture instead of repeating the source.
layout(binding = 0) uniform sampler2D src;
layout(binding = 1) uniform sampler2D mate;

layout(push_constant) uniform UboTransform2d {
  vec2  offset;
  vec2  scale;
  float rotate;
  float clamp;
} ubo;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  vec2  p  = texcoord + ubo.offset - 0.5;
  float c  = cos(ubo.rotate);
  float s  = sin(ubo.rotate);
  vec2  tc = vec2(p.x * c - p.y * s, p.x * s + p.y * c) / ubo.scale + 0.5;
  if(ubo.clamp > 0.0 && (any(lessThan(tc, vec2(0.0))) || any(greaterThan(tc, vec2(1.0)))))
    outColor = texture(mate, texcoord);
  else
    outColor = texture(src, tc);
}
