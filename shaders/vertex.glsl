// The mesh vertex record every vertex program reads (72 bytes, in this order).
layout(location = 0) in vec3 inPos;
layout(location = 1) in vec2 inUV;
layout(location = 2) in vec3 inNormal;
layout(location = 3) in vec3 inBNormal;
layout(location = 4) in vec3 inTNormal;
layout(location = 5) in vec4 inColor;
