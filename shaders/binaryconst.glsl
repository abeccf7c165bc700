// The interface of the per-pixel programs of a texture and a constant: "targ0" and `val`.
layout(binding = 0) uniform sampler2D targ0;

layout(push_constant) uniform UboVal {
  vec4 val;
} ubo;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;
