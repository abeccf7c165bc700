#version 450
#extension GL_GOOGLE_include_directive : require
// A tile-sampler cell with 3 pattern input(s).
#define TILING_SOURCES 3
#include "tilingsource.glsl"
