#version 450
#extension GL_GOOGLE_include_directive : require
// Merges a tri-planar projected layer onto the target as it is.
#include "mergetri.glsl"
