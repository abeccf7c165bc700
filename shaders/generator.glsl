// The interface of the procedural generators: the pixel's texture coordinate in, one colour out.
layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;
