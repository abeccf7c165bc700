#version 450
#extension GL_GOOGLE_include_directive : require
// A tile-sampler cell with 4 pattern input(s).
#define TILING_SOURCES 4
#include "tilingsource.glsl"
