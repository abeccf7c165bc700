#version 450
#extension GL_GOOGLE_include_directive : require
// Merges a UV-projected layer onto the target as it is; the blend state combines them.
#include "mergeuv.glsl"
