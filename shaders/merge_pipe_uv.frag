#version 450
#extension GL_GOOGLE_include_directive : require
// Merges a UV-projected layer over the layer below by its blend mode, into a cleared target.
#define SHADER_BLENDED
#include "mergeuv.glsl"
