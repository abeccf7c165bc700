// The interface of the per-pixel programs of two textures, "targ0" and "targ1".
layout(binding = 0) uniform sampler2D targ0;
layout(binding = 1) uniform sampler2D targ1;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;
