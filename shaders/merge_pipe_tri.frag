#version 450
#extension GL_GOOGLE_include_directive : require
// Merges a tri-planar projected layer over the layer below by its blend mode.
#define SHADER_BLENDED
#include "mergetri.glsl"
