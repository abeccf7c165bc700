#version 450
#extension GL_GOOGLE_include_directive : require
// Merges a painted layer onto the target as it is; the blend state combines them.
#include "mergepaint.glsl"
