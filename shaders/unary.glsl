// The interface of the per-pixel programs of one texture: "targ0" read at the pixel's coordinate.
layout(binding = 0) uniform sampler2D targ0;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;
