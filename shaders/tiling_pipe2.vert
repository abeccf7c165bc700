#version 450
#extension GL_GOOGLE_include_directive : require
// A tile-sampler cell with 2 pattern input(s).
#define TILING_SOURCES 2
#include "tilingcell.glsl"
