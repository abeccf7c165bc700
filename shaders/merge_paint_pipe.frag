#version 450
#extension GL_GOOGLE_include_directive : require
// Merges a painted layer over the layer below by its blend mode, into a cleared target.
#define SHADER_BLENDED
#include "mergepaint.glsl"
