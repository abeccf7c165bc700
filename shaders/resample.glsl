// The interface of the resampling programs: "src" read at a coordinate computed per pixel.
layout(binding = 0) uniform sampler2D src;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

const float Pi = 3.14159265;
